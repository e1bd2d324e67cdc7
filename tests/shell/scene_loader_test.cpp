/*
 * Tests the scene loader on the headless kit: RequestSceneAssets requests each asset in order,
 * stores its handles, and then shows a loading bar until every handle is loaded, Escape is
 * pressed, the window closes or a background load fails. Test images are written as PNGs into the
 * player's img folder, and the present hook from ScriptLoadingScreen waits for loads and records
 * the bar width of each presented frame. LoadProgress, CutFairyFrames and the volume setters are
 * also checked on their own, with refused or pending handles leading to one message box naming the
 * asset kind.
 */
#include "shell/scene_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "shell/frame_pump.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The headless clock moves on by this much for each presented frame, which the tick checks below
// compare against.
constexpr uint32_t kFrameMs = 16;

// Width of the loading bar in a presented frame, checking that the bar is
// exactly the bottom 50 rows from the left edge and nothing else is white.
int BarWidth(const uint32_t* frame) {
  int width = 0;
  while (width < 1200 && frame[size_t(775) * 1200 + width] == kWhite) ++width;
  size_t white = 0;
  for (size_t i = 0; i < size_t(1200) * 800; ++i) white += frame[i] == kWhite;
  // A bar of width w and 50 rows has exactly w * 50 white pixels; any other count means white
  // somewhere else.
  EXPECT_EQ(white, size_t(width) * 50) << "white pixels outside the bar";
  for (int row : {750, 799}) {
    for (int x = 0; x < width; ++x) EXPECT_EQ(frame[size_t(row) * 1200 + x], kWhite);
  }
  return width;
}

class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KitInit(), 0);
    KitHeadlessClearRecords();
    // Two different volumes, so the volume events below can show which setting each handle took.
    context.seVolume = 200;
    context.bgmVolume = 0;
  }

  // A small picture in the player's image folder.
  void WriteImage(const std::string& name, int width, int height,
                  uint32_t colour = 0xFF336699u) const {
    std::filesystem::create_directories(player.path() / "img");
    ASSERT_TRUE(WriteArgbPng(player.path() / "img" / name, width, height,
                             std::vector<uint32_t>(size_t(width) * height, colour)));
  }

  // Loads finish before the loader looks at them, the bar width of each
  // presented frame is kept, and Escape goes down at the `escapeAt`-th one.
  void ScriptLoadingScreen(size_t escapeAt) {
    barWidths.clear();
    KitHeadlessOnPresent([this, escapeAt](uint64_t) {
      // Loads finish before each frame is measured, so a load's state never depends on timing.
      KitHeadlessWaitForLoads();
      barWidths.push_back(BarWidth(KitHeadlessFramePixels()));
      // Frames are counted from 1, so escapeAt 0 never presses Escape and the wait ends only on
      // its own.
      if (barWidths.size() == escapeAt) KitHeadlessSetKey(kScanEscape, true);
    });
  }

  HeadlessSession session{KitHeadlessConfig{100000, kFrameMs}};
  TempPlayerDir player;
  SystemContext context;
  std::vector<int> barWidths;
};

TEST_F(SceneLoaderTest, BarWidthFollowsTheLoadedShare) {
  WriteImage("Tiny.png", 2, 2);
  struct Case {
    int loaded;
    int total;
    int width;
  };
  // The rest stays pending behind closed loaders until Escape ends the wait.
  for (const Case& c : {Case{1, 11, 109}, Case{13, 26, 600}}) {
    SCOPED_TRACE(testing::Message() << c.loaded << " of " << c.total);
    KitHeadlessReleaseAll();
    std::vector<int32_t> handles;
    for (int i = 0; i < c.loaded; ++i) handles.push_back(KitLoadImage("./img/Tiny.png", 0));
    LoaderGate gate;
    // Only the requests made while async loading is on stay pending behind the gate; the first
    // `loaded` finished at once.
    KitSetAsyncLoading(1);
    for (int i = c.loaded; i < c.total; ++i) handles.push_back(KitLoadImage("./img/Tiny.png", 0));
    KitSetAsyncLoading(0);
    barWidths.clear();
    KitHeadlessOnPresent([this](uint64_t) {
      barWidths.push_back(BarWidth(KitHeadlessFramePixels()));
      // The first presented frame shows an empty bar, the second shows the share, and Escape then
      // ends the wait.
      if (barWidths.size() == 2) KitHeadlessSetKey(kScanEscape, true);
    });
    RunLoadingBar(context, handles);
    EXPECT_EQ(barWidths, (std::vector<int>{0, c.width}));
  }

  // Complete at the first poll: no pause, and the full bar waits for the
  // next pump to be shown.
  KitHeadlessReleaseAll();
  std::vector<int32_t> handles(11, -1);
  std::vector<AssetRequest> requests;
  for (int32_t& handle : handles) requests.push_back({AssetKind::Image, "Tiny.png", &handle});
  ScriptLoadingScreen(2);
  uint32_t before = KitHeadlessTick();
  ASSERT_TRUE(RequestSceneAssets(context, requests.data(), requests.size()));
  // Every request got a handle and none was left at -1.
  for (int32_t handle : handles) EXPECT_NE(handle, -1);
  EXPECT_EQ(barWidths.size(), 1u);
  // Exactly one frame's time passed, so the loader did not wait a further frame once everything
  // had loaded.
  EXPECT_EQ(KitHeadlessTick() - before, kFrameMs);
  // The second present shows the full bar and presses Escape, so this pump ends the scene.
  EXPECT_FALSE(PumpFrame(context));
  EXPECT_EQ(barWidths, (std::vector<int>{0, 1200}));
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
}

TEST_F(SceneLoaderTest, FailedBackgroundLoadEndsTheWaitWithItsKindsMessage) {
  // Every request is accepted; one file per case turns out missing or damaged
  // in the background. The first failed file in request order names the message.
  WriteImage("Good.png", 4, 4);
  // Only the first bytes of a PNG header, so the file is found but cannot be decoded.
  player.WriteFile("img/Cut.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n'});
  player.WriteFile("se/Noise.mp3", std::vector<uint8_t>(4000, 0x5A));
  player.WriteFile("bgm/Empty.ogg", std::vector<uint8_t>{});
  struct Case {
    AssetKind kind;
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{AssetKind::Image, "Missing.png", kImageLoadFailed},
                        Case{AssetKind::ImageSheet, "Cut.png", kImageLoadFailed},
                        Case{AssetKind::SoundEffect, "Noise.mp3", kSoundEffectLoadFailed},
                        Case{AssetKind::Music, "Empty.ogg", kMusicLoadFailed}}) {
    SCOPED_TRACE(c.file);
    KitHeadlessClearRecords();
    KitHeadlessReleaseAll();
    int32_t good = -1;
    int32_t bad[2] = {-1, -1};
    int32_t alsoBad = -1;
    AssetRequest failing{c.kind, c.file, bad};
    // A two-frame sheet; the first request in each case already fails, so which of the two files
    // fails decides the message.
    if (c.kind == AssetKind::ImageSheet) failing = {c.kind, c.file, bad, 2, 2, 1, 2, 2};
    const AssetRequest requests[] = {
        {AssetKind::Image, "Good.png", &good},
        failing,
        {AssetKind::Music, "Missing.ogg", &alsoBad},
    };
    // Escape is never pressed, since the failure must end the wait by itself.
    ScriptLoadingScreen(1000);
    uint32_t before = KitHeadlessTick();
    EXPECT_FALSE(RequestSceneAssets(context, requests, 3));
    ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, c.message);
    // The failure ended the wait at its first poll: no Escape, no pause.
    EXPECT_EQ(barWidths.size(), 1u);
    EXPECT_EQ(KitHeadlessTick() - before, kFrameMs);
    // The good image finished loading even though a later request failed.
    EXPECT_EQ(KitIsLoadPending(good), 0);
  }
}

TEST_F(SceneLoaderTest, EscapeWhileFilesStillLoadEndsOnlyTheWait) {
  WriteImage("Slow.png", 4, 4);
  int32_t slow = -1;
  const AssetRequest requests[] = {{AssetKind::Image, "Slow.png", &slow}};
  LoaderGate gate;
  KitHeadlessOnPresent([](uint64_t count) {
    // Escape goes down on the third present while Slow.png is still held back by the gate.
    if (count == 3) KitHeadlessSetKey(kScanEscape, true);
  });
  // Escape during loading is not a failure: the call returns true without a message.
  EXPECT_TRUE(RequestSceneAssets(context, requests, 1));
  EXPECT_EQ(KitHeadlessPresentCount(), 3u);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  EXPECT_EQ(KitIsLoadPending(slow), 1);
  // A derived step on the file still loading fails with its message.
  int32_t fairyFrames[2][4];
  // Cutting frames needs the loaded image, so the pending handle fails with the image message.
  EXPECT_FALSE(CutFairyFrames(context, slow, fairyFrames));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, kImageLoadFailed);
}

TEST_F(SceneLoaderTest, ClosedWindowEndsTheWaitAndTheNextLoadingScreenReportsIt) {
  WriteImage("Never.png", 4, 4);
  WriteImage("Later.png", 4, 4);
  int32_t first = -1;
  int32_t second = -1;
  const AssetRequest firstScene[] = {{AssetKind::Image, "Never.png", &first}};
  const AssetRequest secondScene[] = {{AssetKind::Image, "Later.png", &second}};
  LoaderGate gate;   // the files stay pending while the window closes
  KitHeadlessOnPresent([](uint64_t count) {
    // Closing on the third present ends the first wait quietly, with the file still pending.
    if (count == 3) KitHeadlessCloseWindow();
  });
  ASSERT_TRUE(RequestSceneAssets(context, firstScene, 1));
  EXPECT_EQ(KitHeadlessPresentCount(), 3u);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());

  // The second scene's requests still succeed; its first present fails and shows the
  // present-failure message.
  ASSERT_TRUE(RequestSceneAssets(context, secondScene, 1));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, "画面の更新に失敗しました。");
  // The failed present is not counted, so the count stays at the first scene's three.
  EXPECT_EQ(KitHeadlessPresentCount(), 3u);
}

TEST_F(SceneLoaderTest, RefusedRequestShowsItsKindsMessageAndStopsAtOnce) {
  WriteImage("Good.png", 4, 4);
  int32_t good = -1;
  int32_t sheet[3] = {-1, -1, -1};
  int32_t later = -1;
  // Three frames do not fit a 1 x 1 layout: the kit refuses the sheet at once.
  AssetRequest bad{AssetKind::ImageSheet, "Sheet.png", sheet, 3, 1, 1, 4, 4};
  const AssetRequest requests[] = {
      {AssetKind::Image, "Good.png", &good},
      bad,
      {AssetKind::Image, "Good.png", &later},
  };
  EXPECT_FALSE(RequestSceneAssets(context, requests, 3));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, kImageLoadFailed);
  EXPECT_NE(good, -1);
  // The refused sheet stored -1 in its first handle.
  EXPECT_EQ(sheet[0], -1);
  EXPECT_EQ(later, -1);
  // Nothing was presented, so the refusal came before any loading screen.
  EXPECT_EQ(KitHeadlessPresentCount(), 0u);   // no loading screen
  // Background loading is off again: a missing file now fails at once.
  EXPECT_EQ(KitLoadImage("./img/Missing.png", 0), -1);
}

TEST_F(SceneLoaderTest, SheetFramesAreStoredAndAwaitedInFrameOrder) {
  std::vector<uint32_t> pixels(size_t(6) * 2);
  // Both rows have the same colours, with column x tinted (x + 1) * 0x10, so a frame's colour
  // shows which columns it was cut from.
  for (int x = 0; x < 6; ++x) pixels[x] = pixels[6 + x] = 0xFF000000u | uint32_t(x + 1) * 0x10;
  std::filesystem::create_directories(player.path() / "img");
  ASSERT_TRUE(WriteArgbPng(player.path() / "img" / "Row.png", 6, 2, pixels));
  int32_t frames3[3] = {-1, -1, -1};
  // Three frames, each 2 by 2, in a 3 by 1 layout over the 6 by 2 image.
  const AssetRequest requests[] = {{AssetKind::ImageSheet, "Row.png", frames3, 3, 3, 1, 2, 2}};
  ScriptLoadingScreen(0);
  ASSERT_TRUE(RequestSceneAssets(context, requests, 1));
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(frames3[i], -1);
    KitDrawImage(100 * i, 0, frames3[i], 0);
  }
  const uint32_t* back = KitBackBufferPixels();
  // Frame i starts at column 2i, whose colour is (2i + 1) * 0x10: 0x10, 0x30 and 0x50.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back[100 * i] & 0xFFFFFFu, uint32_t(2 * i + 1) * 0x10) << i;
  EXPECT_DOUBLE_EQ(LoadProgress({frames3[0], frames3[1], frames3[2]}), 1.0);
}

TEST_F(SceneLoaderTest, UnknownHandlesNeverCountAsLoaded) {
  WriteImage("One.png", 1, 1);
  int32_t loaded = KitLoadImage("./img/One.png", 0);
  ASSERT_NE(loaded, -1);
  EXPECT_DOUBLE_EQ(LoadProgress({loaded}), 1.0);
  // -1 and a handle the kit never issued both count as not loaded, so one of three is loaded.
  EXPECT_DOUBLE_EQ(LoadProgress({loaded, -1, 999999}), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(LoadProgress({-1}), 0.0);
  // An empty list counts as fully loaded.
  EXPECT_DOUBLE_EQ(LoadProgress({}), 1.0);
}

TEST_F(SceneLoaderTest, FairyFramesAreCutColumnByColumn) {
  // Each 300 x 300 cell of the sheet has its own colour.
  std::vector<uint32_t> sheet(size_t(600) * 1200);
  for (int y = 0; y < 1200; ++y) {
    // Red holds the cell column (x / 300) and blue the cell row (y / 300), so each of the 2 by 4
    // cells has its own colour.
    for (int x = 0; x < 600; ++x) sheet[size_t(y) * 600 + x] = 0xFF000000u | uint32_t(x / 300) << 16 | uint32_t(y / 300);
  }
  std::filesystem::create_directories(player.path() / "img");
  ASSERT_TRUE(WriteArgbPng(player.path() / "img" / "Fairy.png", 600, 1200, sheet));
  int32_t handle = KitLoadImage("./img/Fairy.png", 0);
  int32_t fairyFrames[2][4];
  ASSERT_TRUE(CutFairyFrames(context, handle, fairyFrames));
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Clears the back buffer so each frame is checked on its own.
      KitClearScreen();
      ASSERT_NE(fairyFrames[c][r], -1);
      KitDrawImage(0, 0, fairyFrames[c][r], 0);
      EXPECT_EQ(KitBackBufferPixels()[0] & 0xFFFFFFu, uint32_t(c) << 16 | uint32_t(r)) << c << r;
      EXPECT_EQ(KitBackBufferPixels()[299 * 1200 + 299] & 0xFFFFFFu, uint32_t(c) << 16 | uint32_t(r));
      // Pixel 300 of row 0 is just right of a 300-pixel frame and must still be clear.
      EXPECT_EQ(KitBackBufferPixels()[300] & 0xFFFFFFu, 0u);
    }
  }
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
}

TEST_F(SceneLoaderTest, FairyCutStopsAtTheFirstFrameThatDoesNotFit) {
  // 900 rows hold three 300-pixel rows, so the fourth cut of column 0 does not fit.
  WriteImage("Short.png", 600, 900);   // three rows only
  int32_t handle = KitLoadImage("./img/Short.png", 0);
  int32_t fairyFrames[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
  EXPECT_FALSE(CutFairyFrames(context, handle, fairyFrames));
  for (int r = 0; r < 3; ++r) EXPECT_NE(fairyFrames[0][r], -1);
  EXPECT_EQ(fairyFrames[0][3], -1);
  // Cutting stopped at column 0 row 3, so column 1 was never started: frames are cut column by
  // column.
  EXPECT_EQ(fairyFrames[1][0], -1);   // never cut
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, kImageLoadFailed);
}

TEST_F(SceneLoaderTest, SceneOfEveryKindLoadsAndTakesItsVolumes) {
  // The scene files come from the staged assets rather than from WriteImage.
  player.StageDeliveredAssets();
  int32_t background = -1;
  int32_t digits[10];
  int32_t effect = -1;
  int32_t music = -1;
  const AssetRequest requests[] = {
      {AssetKind::Image, "Back.png", &background},
      {AssetKind::ImageSheet, "Number.png", digits, 10, 10, 1, 30, 50},
      {AssetKind::SoundEffect, "Correct.mp3", &effect},
      {AssetKind::Music, "Title.ogg", &music},
  };
  ScriptLoadingScreen(0);
  ASSERT_TRUE(RequestSceneAssets(context, requests, 4));
  // 1 background, 10 digits, 1 sound effect and 1 music handle make 13.
  EXPECT_EQ(barWidths.size(), 1u);   // all 13 handles loaded at the first poll
  std::vector<int32_t> all = {background, effect, music};
  all.insert(all.end(), digits, digits + 10);
  EXPECT_DOUBLE_EQ(LoadProgress(all), 1.0);

  KitHeadlessClearRecords();
  EXPECT_TRUE(SetSoundEffectVolume(context, effect));
  EXPECT_TRUE(SetMusicVolume(context, music));
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  const auto& events = KitHeadlessSoundEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, KitHeadlessSoundEvent::Type::Volume);
  EXPECT_EQ(events[0].handle, effect);
  // Each setter passes the volume from context set in SetUp: 200 for the sound effect and 0 for
  // music.
  EXPECT_EQ(events[0].value, 200);
  EXPECT_EQ(events[1].handle, music);
  EXPECT_EQ(events[1].value, 0);
}

TEST_F(SceneLoaderTest, RefusedVolumeShowsItsMessage) {
  // 424242 is a handle the kit never issued, and -1 is the value of a failed request.
  EXPECT_FALSE(SetSoundEffectVolume(context, 424242));
  EXPECT_FALSE(SetMusicVolume(context, -1));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 2u);
  // One message per refused call, in call order.
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, kSoundEffectVolumeFailed);
  EXPECT_EQ(KitHeadlessMessageBoxes()[1].text, kMusicVolumeFailed);
  EXPECT_EQ(KitHeadlessMessageBoxes()[1].caption, "エラー");
}

}  // namespace
