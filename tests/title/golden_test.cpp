// The title at rest with the delivered pictures, compared pixel for pixel
// with tests/title/golden/title_rest.png, and in English with
// title_rest_en.png. VARNOCK_UPDATE_GOLDEN=1 rewrites the pictures instead;
// look at them before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/messages.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"
#include "title/title_scene.h"

namespace fs = std::filesystem;

namespace {

void ExpectTitleAtRest(const std::string& language, const std::string& golden) {
  SetLanguage(language);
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
      frame.assign(pixels, pixels + size_t(1200) * 800);
      KitHeadlessSetKey(kScanEscape, true);
    }
  });
  EXPECT_EQ(RunTitleScene(scene), -1);
  KitHeadlessOnPresent(nullptr);
  ASSERT_FALSE(frame.empty());
  ExpectMatchesGoldenFrame(frame, golden);
  SetLanguage("ja");
}

}  // namespace

TEST(TitleGolden, AtRest) { ExpectTitleAtRest("ja", "tests/title/golden/title_rest.png"); }

TEST(TitleGolden, AtRestInEnglish) { ExpectTitleAtRest("en", "tests/title/golden/title_rest_en.png"); }
