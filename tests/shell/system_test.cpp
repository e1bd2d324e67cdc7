/*
 * Tests InitSystem and ShowError on the headless kit, each test inside a fresh temporary player
 * folder that is the current directory. InitSystem is expected to read setting.ini from that
 * folder, fill the given context and start the kit. Its failures appear as message boxes, which
 * the headless driver records for checking.
 */
#include "shell/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"

namespace {

class SystemTest : public ::testing::Test {
 protected:
  HeadlessSession session;
  TempPlayerDir player;
  SystemContext context;
};

TEST_F(SystemTest, VolumesComeFromTheSettingsFileAsTheirLowEightBits) {
  struct Case {
    const char* file;   // nullptr: no settings file
    int bgm;
    int se;
  };
  // Only the low eight bits of each value are kept: 256 becomes 0, 300 becomes 300 - 256 = 44 and
  // 511 becomes 255. A missing file gives 10 and 50, and a file without BGMVolume still leaves BGM
  // at 10.
  const Case cases[] = {
      {nullptr, 10, 50},
      {"[Settings]\r\nBGMVolume=200\r\nSEVolume=0\r\n", 200, 0},
      {"[Settings]\r\nBGMVolume=256\r\nSEVolume=300\r\n", 0, 44},
      {"[Settings]\r\nBGMVolume=255\r\nSEVolume=511\r\n", 255, 255},
      {"[Settings]\r\nSEVolume=7\r\n", 10, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    // Deleting first keeps the previous case's file out of the no-file case. Each case starts the
    // kit anew, so KitEnd below must close it before the next InitSystem.
    std::filesystem::remove(player.path() / "setting.ini");
    if (c.file) player.WriteFile("setting.ini", std::string(c.file));
    SystemContext fresh;
    ASSERT_TRUE(InitSystem(fresh));
    EXPECT_EQ(fresh.bgmVolume, c.bgm);
    EXPECT_EQ(fresh.seVolume, c.se);
    KitEnd();
  }
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
}

TEST_F(SystemTest, FillsTheContextAndStartsTheKit) {
  context.heldKeys[0] = 44;
  context.heldKeys[2] = 45;
  ASSERT_TRUE(InitSystem(context));
  EXPECT_EQ(context.confirmKey, 90);
  EXPECT_EQ(context.undoKey, 88);
  // InitSystem resets every held-key slot to -1, overwriting the values set above.
  for (int32_t slot : context.heldKeys) EXPECT_EQ(slot, -1);
  EXPECT_EQ(context.settingsPath, (std::filesystem::current_path() / "setting.ini").string());
  // Taken before the kit had a window: error boxes have no owner.
  EXPECT_EQ(context.mainWindow, nullptr);
  EXPECT_NE(KitGetMainWindow(), nullptr);
  EXPECT_EQ(KitPresentFrame(), 0);

  // Pictures loaded from now on leave the colour key out when drawn with
  // transparency.
  ASSERT_TRUE(WriteArgbPng(player.path() / "Key.png", 2, 1, {0xFF01FF0Cu, 0xFF01FF0Du}));
  int32_t image = KitLoadImage("./Key.png", 0);
  ASSERT_NE(image, -1);
  KitClearScreen();
  KitDrawImage(0, 0, image, 1);
  // Pixel 0 holds the colour key and stays cleared, while pixel 1 differs from the key in one bit
  // and is drawn; the mask ignores alpha.
  EXPECT_EQ(KitBackBufferPixels()[0] & 0xFFFFFFu, 0u);
  EXPECT_EQ(KitBackBufferPixels()[1] & 0xFFFFFFu, 0x01FF0Du);
}

TEST_F(SystemTest, KitFailureShowsTheKitMessage) {
  // Starting the kit first makes InitSystem's own start fail, which reaches its failure path.
  ASSERT_EQ(KitInit(), 0);   // a kit already running refuses a second start
  EXPECT_FALSE(InitSystem(context));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, "ゲームキットの初期化に失敗しました。");
}

TEST_F(SystemTest, ShowErrorUsesTheProgramsCaption) {
  ShowError(context, "テスト");
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, "テスト");
}

}  // namespace
