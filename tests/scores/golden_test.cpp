// The high-score table with the delivered pictures, compared pixel for pixel
// with tests/scores/golden/hiscore_table.png. VARNOCK_UPDATE_GOLDEN=1 rewrites
// the picture instead; look at it before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kit/headless.h"
#include "kit/kit.h"
#include "scores/hiscore_scene.h"
#include "scores/score_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

void CompareWithGolden(const std::vector<uint32_t>& frame, const char* name) {
  fs::path golden = SourcePath(std::string("tests/scores/golden/") + name);
  if (std::getenv("VARNOCK_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    ASSERT_TRUE(WriteArgbPng(golden, kWidth, kHeight, frame));
    GTEST_SKIP() << "rewrote " << golden;
  }
  int width = 0;
  int height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(ReadArgbPng(golden, width, height, expected)) << golden;
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  size_t differing = 0;
  size_t first = frame.size();
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != expected[i]) {
      if (differing++ == 0) first = i;
    }
  }
  if (differing > 0) {
    fs::path actual = fs::path(VARNOCK_BINARY_DIR) / "golden-actual" / name;
    fs::create_directories(actual.parent_path());
    WriteArgbPng(actual, kWidth, kHeight, frame);
    ADD_FAILURE() << differing << " pixels differ, the first at (" << first % kWidth << ", "
                  << first / kWidth << "); this frame is in " << actual;
  }
}

}  // namespace

TEST(HiScoreGolden, Table) {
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
      frame.assign(pixels, pixels + size_t(kWidth) * kHeight);
      KitHeadlessSetButtons(kKitMouseLeft);
    }
  });
  EXPECT_TRUE(RunHiScoreScreen(scene, -1));
  KitHeadlessOnPresent(nullptr);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  ASSERT_FALSE(frame.empty());
  CompareWithGolden(frame, "hiscore_table.png");
}
