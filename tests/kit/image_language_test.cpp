// Images in the player's language: the twin in img/<language>/ when there is
// one, the picture itself when not.
#include <gtest/gtest.h>

#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/win32.h"
#include "support/test_support.h"

namespace {

// A 2 x 2 picture of one colour, which tells which file was loaded.
void WritePicture(const TempPlayerDir& dir, const std::string& relative, uint32_t colour) {
  std::filesystem::create_directories((dir.path() / relative).parent_path());
  ASSERT_TRUE(WriteArgbPng(dir.path() / relative, 2, 2, std::vector<uint32_t>(4, colour)));
}

// The colour of the picture loaded from `path`, drawn at the origin; 0 when
// it did not load.
uint32_t LoadedColour(const char* path, bool async) {
  KitSetAsyncLoading(async ? 1 : 0);
  int32_t handle = KitLoadImage(path, 0);
  if (handle == -1) return 0;
  KitHeadlessWaitForLoads();
  if (KitIsLoadPending(handle) != 0 || KitDrawImage(0, 0, handle, 0) != 0) return 0;
  KitReleaseHandle(handle, 0);
  return KitBackBufferPixels()[0];
}

constexpr uint32_t kJapanese = 0xFF102030u, kEnglish = 0xFF405060u, kPlain = 0xFF708090u;

TEST(ImageLanguage, TheTwinIsLoadedAndAMissingOneFallsBack) {
  TempPlayerDir dir;
  WritePicture(dir, "img/Worded.png", kJapanese);
  WritePicture(dir, "img/en/Worded.png", kEnglish);
  WritePicture(dir, "img/Plain.png", kPlain);
  HeadlessSession session;
  ASSERT_EQ(KitInit(), 0);

  struct Case {
    const char* language;
    const char* path;
    uint32_t colour;
  };
  const Case cases[] = {
      {"", "./img/Worded.png", kJapanese},   // no language: the pictures themselves
      {"en", "./img/Worded.png", kEnglish},
      {"en", "./img/Plain.png", kPlain},     // no twin
      {"fr", "./img/Worded.png", kJapanese},
      {"en", "img/Worded.png", kEnglish},
  };
  for (bool async : {false, true}) {
    for (const Case& c : cases) {
      ASSERT_EQ(KitSetImageLanguage(c.language), 0);
      EXPECT_EQ(LoadedColour(c.path, async), c.colour) << c.language << " " << c.path << " async " << async;
    }
  }
  // A damaged twin is an error, not a reason to show the other language.
  dir.WriteFile("img/en/Worded.png", std::string("not a picture"));
  ASSERT_EQ(KitSetImageLanguage("en"), 0);
  EXPECT_EQ(LoadedColour("./img/Worded.png", false), 0u);
}

TEST(ImageLanguage, OnlyAFolderNameIsTaken) {
  HeadlessSession session;
  ASSERT_EQ(KitInit(), 0);
  for (const char* bad : {"../en", "en/..", "..", ".", "a/b"}) EXPECT_EQ(KitSetImageLanguage(bad), -1) << bad;
  EXPECT_EQ(KitSetImageLanguage(nullptr), -1);
  EXPECT_EQ(KitSetImageLanguage("en"), 0);
  EXPECT_EQ(KitSetImageLanguage(""), 0);
}

}  // namespace
