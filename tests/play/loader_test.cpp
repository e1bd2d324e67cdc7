// LoadGameScene and ReleaseGameScene through the real loader and kit.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "play_fixture.h"
#include "shell/scene_loader.h"

namespace fs = std::filesystem;

namespace play_test {
namespace {

using Type = KitHeadlessSoundEvent::Type;

std::vector<int32_t> EffectHandles(const GameScene& scene) {
  return {scene.correctSe, scene.errorSe, scene.levelUpSe, scene.cancelSe, scene.finishSe};
}

// All volume settings in the order they happened: {handle, volume}.
std::vector<std::pair<int32_t, int>> Volumes() {
  std::vector<std::pair<int32_t, int>> out;
  for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
    if (event.type == Type::Volume) out.emplace_back(event.handle, event.value);
  }
  return out;
}

std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
    EXPECT_EQ(box.caption, "エラー");
    out.push_back(box.text);
  }
  return out;
}

void Garble(const TempPlayerDir& dir, const std::string& relative) {
  fs::remove(dir.path() / relative);
  dir.WriteFile(relative, std::string("this is not what its name says"));
}

// Lets the loading screen run a few frames, then holds Escape to end the wait.
void EscapeAfterFrames(uint64_t frames) {
  KitHeadlessOnPresent([frames](uint64_t count) {
    KitHeadlessWaitForLoads();
    if (count >= frames) KitHeadlessSetKey(kScanEscape, true);
  });
}

int BarWidth(const uint32_t* pixels) {
  int width = 0;
  while (width < 1200 && (pixels[790 * 1200 + width] & 0xFFFFFF) == 0xFFFFFF) ++width;
  return width;
}

TEST(GameSceneLoader, LoadsEveryHandleCutsTheFairiesAndSetsTheVolumes) {
  PlayHarness harness;
  harness.context.seVolume = 200;
  harness.context.bgmVolume = 0;
  ASSERT_TRUE(harness.StartKit());
  GameScene& scene = harness.scene;
  ASSERT_TRUE(LoadGameScene(scene));
  EXPECT_TRUE(Messages().empty());

  std::vector<int32_t> handles(std::begin(scene.blockFrames), std::end(scene.blockFrames));
  handles.insert(handles.end(), std::begin(scene.digits), std::end(scene.digits));
  handles.push_back(scene.background);
  handles.insert(handles.end(), std::begin(scene.pointFrames), std::end(scene.pointFrames));
  handles.push_back(scene.fairySheet);
  handles.push_back(scene.levelUpBanner);
  for (int32_t effect : EffectHandles(scene)) handles.push_back(effect);
  handles.push_back(scene.bgm);
  for (const auto& column : scene.fairyFrames) handles.insert(handles.end(), column, column + 4);
  ASSERT_EQ(handles.size(), 34u);
  // The kit numbers its handles in the order it is asked: the twelve requests
  // came in their order, the fairy frames after them.
  for (size_t i = 1; i < handles.size(); ++i) EXPECT_LT(handles[i - 1], handles[i]) << i;
  for (int32_t handle : handles) {
    EXPECT_NE(handle, -1);
    EXPECT_EQ(KitIsLoadPending(handle), 0) << handle;
  }
  EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), handles.size());

  // The effects at the sound-effect volume in their order, then the music.
  std::vector<std::pair<int32_t, int>> expected;
  for (int32_t effect : EffectHandles(scene)) expected.emplace_back(effect, 200);
  expected.emplace_back(scene.bgm, 0);
  EXPECT_EQ(Volumes(), expected);

  // Frame (column, row) of the fairies is that square of the sheet.
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 4; ++row) {
      ASSERT_EQ(KitClearScreen(), 0);
      KitDrawImage(0, 0, scene.fairyFrames[column][row], 0);
      EXPECT_EQ(BackBufferPixel(150, 150), FairyColour(column, row));
      EXPECT_EQ(BackBufferPixel(300, 150), 0u);   // 300 pixels wide
    }
  }
}

TEST(GameSceneLoader, WaitsForTwentySixHandlesAndAnUnreadableFairySheetEndsTheWait) {
  PlayHarness harness;
  Garble(harness.dir, "img/Fairy.png");
  ASSERT_TRUE(harness.StartKit());
  KitHeadlessOnPresent([](uint64_t) { KitHeadlessWaitForLoads(); });
  EXPECT_FALSE(LoadGameScene(harness.scene));
  KitHeadlessOnPresent(nullptr);
  EXPECT_EQ(KitHeadlessPresentCount(), 1u);   // the first poll saw the failure
  // The bar drawn at that poll: 25 of 26 loaded, 25 / 26 x 1200.
  EXPECT_EQ(BarWidth(KitBackBufferPixels()), 1153);
  EXPECT_EQ(Messages(), std::vector<std::string>{"画像の読み込みに失敗しました"});
  EXPECT_EQ(harness.scene.fairyFrames[0][0], -1);
  EXPECT_NE(harness.scene.bgm, -1);   // every file was requested
  EXPECT_TRUE(Volumes().empty());     // no derived step ran
}

TEST(GameSceneLoader, ARefusedFifthRequestStopsTheRest) {
  PlayHarness harness;
  ASSERT_TRUE(harness.StartKit());
  KitHeadlessRefuseLoads("img/Fairy.png");
  EXPECT_FALSE(LoadGameScene(harness.scene));
  EXPECT_EQ(Messages(), std::vector<std::string>{"画像の読み込みに失敗しました"});
  const GameScene& scene = harness.scene;
  EXPECT_NE(scene.pointFrames[4], -1);   // the four before it were requested
  EXPECT_EQ(scene.fairySheet, -1);
  for (int32_t handle : {scene.levelUpBanner, scene.correctSe, scene.finishSe, scene.bgm}) {
    EXPECT_EQ(handle, -1);
  }
  EXPECT_EQ(KitHeadlessPresentCount(), 0u);   // no loading screen either
}

TEST(GameSceneLoader, AnUnreadableOrMissingFileFailsWithItsKindsMessage) {
  struct Case {
    const char* file;
    bool garbled;   // false: missing
    const char* message;
  };
  for (const Case& c : {Case{"se/Cancel.mp3", true, "SEの読み込みに失敗しました"},
                        Case{"bgm/NormalPlay.ogg", true, "BGMの読み込みに失敗しました"},
                        Case{"img/Back.png", false, "画像の読み込みに失敗しました"}}) {
    SCOPED_TRACE(c.file);
    PlayHarness harness;
    if (c.garbled) {
      Garble(harness.dir, c.file);
    } else {
      fs::remove(harness.dir.path() / c.file);
    }
    ASSERT_TRUE(harness.StartKit());
    EscapeAfterFrames(4);
    EXPECT_FALSE(LoadGameScene(harness.scene));
    KitHeadlessOnPresent(nullptr);
    EXPECT_EQ(KitHeadlessPresentCount(), 1u);   // ended before any Escape
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(Volumes().empty());
  }
}

TEST(GameSceneLoader, ReleaseGivesBackEveryHandleAndSkipsEmptyFields) {
  PlayHarness harness;
  ASSERT_TRUE(harness.Load());
  GameScene& scene = harness.scene;
  std::vector<int32_t> released = {scene.blockFrames[0], scene.pointFrames[4], scene.fairySheet,
                                   scene.levelUpBanner,  scene.background,     scene.digits[9],
                                   scene.correctSe,      scene.finishSe,       scene.bgm};
  int32_t fairyFrame = scene.fairyFrames[1][2];
  ReleaseGameScene(scene);
  for (int32_t handle : released) EXPECT_EQ(KitIsLoadPending(handle), -1) << handle;
  EXPECT_EQ(scene.bgm, -1);
  EXPECT_EQ(scene.digits[0], -1);
  // The fairy frames are left to the kit's shutdown.
  EXPECT_EQ(scene.fairyFrames[1][2], fairyFrame);
  EXPECT_EQ(KitIsLoadPending(fairyFrame), 0);

  // Releasing again, or a scene never loaded, touches nothing.
  ReleaseGameScene(scene);
  SystemContext context;
  GameScene empty(context);
  ReleaseGameScene(empty);
  EXPECT_EQ(KitIsLoadPending(fairyFrame), 0);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
}

}  // namespace
}  // namespace play_test
