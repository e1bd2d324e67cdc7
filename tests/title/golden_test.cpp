// The title at rest with the delivered pictures, compared pixel for pixel
// with tests/title/golden/title_rest.png. VARNOCK_UPDATE_GOLDEN=1 rewrites the
// picture instead; look at it before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kit/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"
#include "title/title_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

void CompareWithGolden(const std::vector<uint32_t>& frame, const char* name) {
  fs::path golden = SourcePath(std::string("tests/title/golden/") + name);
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

TEST(TitleGolden, AtRest) {
  TempPlayerDir dir;
  fs::create_directory_symlink(SourcePath("assets/img"), dir.path() / "img");
  // The music plays no part in the picture; any short Ogg Vorbis file serves.
  fs::create_directories(dir.path() / "bgm");
  fs::copy_file(SourcePath("tests/fixtures/sound/tone_22k_mono.ogg"), dir.path() / "bgm/Title.ogg");

  KitHeadlessConfig config;
  config.frameMs = 50;
  HeadlessSession session(config);
  SystemContext context;
  ASSERT_TRUE(InitSystem(context));
  TitleScene scene(context);
  ASSERT_TRUE(LoadTitleScene(scene));
  ASSERT_TRUE(KitHeadlessMessageBoxes().empty());

  // The first menu frame, drawn 1000 ms after the entry, with the mouse over
  // the first item.
  const uint32_t entry = KitHeadlessTick();
  std::vector<uint32_t> frame;
  KitHeadlessSetMouse(440, 650);
  KitHeadlessOnPresent([&](uint64_t) {
    if (KitHeadlessTick() - entry == 1000) {
      const uint32_t* pixels = KitHeadlessFramePixels();
      frame.assign(pixels, pixels + size_t(kWidth) * kHeight);
      KitHeadlessSetKey(kScanEscape, true);
    }
  });
  EXPECT_EQ(RunTitleScene(scene), -1);
  KitHeadlessOnPresent(nullptr);
  ASSERT_FALSE(frame.empty());
  CompareWithGolden(frame, "title_rest.png");
}
