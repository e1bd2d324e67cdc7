// The high-score table with the delivered pictures, compared pixel for pixel
// with tests/scores/golden/hiscore_table.png, and in English with
// hiscore_table_en.png. VARNOCK_UPDATE_GOLDEN=1 rewrites the pictures
// instead; look at them before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/messages.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "scores/hiscore_scene.h"
#include "scores/score_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

void ExpectTable(const std::string& language, const std::string& golden) {
  SetLanguage(language);
  TempPlayerDir dir;
  fs::create_directory_symlink(SourcePath("assets/img"), dir.path() / "img");
  // Every digit appears, six-digit scores and leading zeros among them.
  const int32_t entries[10] = {999999, 123456, 78901, 23456, 7890, 1234, 567, 89, 1, 0};
  std::vector<uint8_t> bytes;
  for (int32_t entry : entries) {
    uint32_t raw = static_cast<uint32_t>(entry) ^ kScoreFileMask;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
  }
  dir.WriteFile("score.dat", bytes);

  HeadlessSession session;
  SystemContext context;
  ASSERT_TRUE(InitSystem(context));
  HiScoreScene scene(context);
  ASSERT_TRUE(LoadHiScoreScene(scene));

  std::vector<uint32_t> frame;
  const uint64_t start = KitHeadlessPresentCount();
  KitHeadlessOnPresent([&](uint64_t present) {
    // The first pump shows the loading screen's last frame, the second the table.
    if (present == start + 2) {
      const uint32_t* pixels = KitHeadlessFramePixels();
      frame.assign(pixels, pixels + size_t(1200) * 800);
      KitHeadlessSetButtons(kKitMouseLeft);
    }
  });
  EXPECT_TRUE(RunHiScoreScreen(scene, -1));
  KitHeadlessOnPresent(nullptr);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  ASSERT_FALSE(frame.empty());
  ExpectMatchesGoldenFrame(frame, golden);
  SetLanguage("ja");
}

}  // namespace

TEST(HiScoreGolden, Table) { ExpectTable("ja", "tests/scores/golden/hiscore_table.png"); }

TEST(HiScoreGolden, TableInEnglish) { ExpectTable("en", "tests/scores/golden/hiscore_table_en.png"); }
