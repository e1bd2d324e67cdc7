// The delivered pictures with words have a twin for every catalogue in po/,
// in img/<language>/, the same size as the Japanese picture (the game places
// and hit-tests them alike) and drawn anew, not copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> PictureNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png") names.insert(entry.path().filename());
  }
  return names;
}

TEST(Twins, EveryCatalogueHasTheSameTwinsOfTheJapanesePictures) {
  std::vector<std::string> languages;
  for (const fs::directory_entry& entry : fs::directory_iterator(SourcePath("po"))) {
    if (entry.path().extension() == ".po") languages.push_back(entry.path().stem());
  }
  ASSERT_FALSE(languages.empty());
  std::set<std::string> first;
  for (const std::string& language : languages) {
    const fs::path folder = SourcePath("assets/img") / language;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> names = PictureNames(folder);
    ASSERT_FALSE(names.empty()) << folder;
    if (first.empty()) first = names;
    EXPECT_EQ(names, first) << language << " has other twins than " << languages[0];
    for (const std::string& name : names) {
      int width = 0, height = 0, twinWidth = 0, twinHeight = 0;
      std::vector<uint32_t> pixels, twin;
      ASSERT_TRUE(ReadArgbPng(SourcePath("assets/img") / name, width, height, pixels)) << name;
      ASSERT_TRUE(ReadArgbPng(folder / name, twinWidth, twinHeight, twin)) << language << "/" << name;
      EXPECT_EQ(twinWidth, width) << language << "/" << name;
      EXPECT_EQ(twinHeight, height) << language << "/" << name;
      EXPECT_NE(twin, pixels) << language << "/" << name << " is the Japanese picture";
    }
  }
}

}  // namespace
