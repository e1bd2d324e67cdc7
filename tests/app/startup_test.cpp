#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "app/entry.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
    EXPECT_EQ(box.caption, "エラー");
    texts.push_back(box.text);
  }
  return texts;
}

TEST(StartupTest, KitFailureShowsTheKitMessageThenTheSystemMessage) {
  HeadlessSession session;
  TempPlayerDir player;
  // A kit that is already running refuses to start again, as a second copy's
  // kit does while the first copy's window is open.
  ASSERT_EQ(KitInit(), 0);
  EXPECT_EQ(VarnockMain(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ゲームキットの初期化に失敗しました。",
                                                  "システムの初期化に失敗しました"}));
  EXPECT_EQ(KitHeadlessPresentCount(), 0u);
  // Shut down on this path too.
  EXPECT_EQ(KitGetMainWindow(), nullptr);
}

TEST(StartupTest, TitleWithoutItsPicturesShowsTheLoaderMessageThenTheTitleMessage) {
  HeadlessSession session;
  TempPlayerDir player;   // no img/, se/ or bgm/: every background load fails
  // The first poll after the loads failed ends the loading screen; nobody
  // presses anything.
  KitHeadlessOnPresent([](uint64_t) { KitHeadlessWaitForLoads(); });
  EXPECT_EQ(VarnockMain(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"画像の読み込みに失敗しました",
                                                  "タイトルの初期化に失敗しました"}));
  // No later loading screen ran.
  EXPECT_EQ(KitHeadlessPresentCount(), 1u);
  EXPECT_EQ(KitGetMainWindow(), nullptr);
}

TEST(StartupTest, DeliveredAssetsLoadBehindTheBarAndTheTitleFollows) {
  if (!std::filesystem::exists(SourcePath("assets/img/Fairy.png"))) {
    GTEST_SKIP() << "delivered assets not built";
  }
  HeadlessSession session;
  TempPlayerDir player;
  player.StageDeliveredAssets();
  std::vector<int> barWidths;
  size_t drawnAboveBar = 0;   // non-black pixels above the bar in the last frame
  uint64_t lastPresent = 0;
  KitHeadlessOnPresent([&](uint64_t count) {
    KitHeadlessWaitForLoads();
    const uint32_t* frame = KitHeadlessFramePixels();
    int width = 0;
    while (width < 1200 && frame[size_t(775) * 1200 + width] == 0xFFFFFFFFu) ++width;
    barWidths.push_back(width);
    drawnAboveBar = 0;
    for (size_t i = 0; i < size_t(1200) * 750; ++i) drawnAboveBar += (frame[i] & 0xFFFFFFu) != 0;
    lastPresent = count;
    // The player closes the window once the title is up.
    if (count == 30) KitHeadlessCloseWindow();
  });
  EXPECT_EQ(VarnockMain(), 0);
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  EXPECT_EQ(lastPresent, 30u);
  ASSERT_GE(barWidths.size(), 4u);
  // Each of the three loaders completes at its first poll; its full bar is
  // shown by the pump that follows it.
  EXPECT_EQ(barWidths[1], 1200);
  EXPECT_EQ(barWidths[2], 1200);
  EXPECT_EQ(barWidths[3], 1200);
  // The loading screens are black above the bar; the title fills the screen.
  EXPECT_EQ(barWidths[0], 0);
  EXPECT_GT(drawnAboveBar, size_t(1200) * 750 / 2);
  EXPECT_EQ(KitGetMainWindow(), nullptr);
}

// A signal at any loading screen ends the program quietly: the pumps that
// follow stop at once and whatever fails because the wait was cut short
// shows no box. A damaged picture makes a failure certain on one path.
TEST(StartupTest, SignalAtALoadingScreenEndsTheProgramWithoutABox) {
  struct Case {
    uint64_t atPresent;
    bool damagedPicture;
  };
  for (Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{1, true}}) {
    SCOPED_TRACE(testing::Message() << "present " << c.atPresent << (c.damagedPicture ? ", damaged" : ""));
    HeadlessSession session;
    TempPlayerDir player;
    player.StageDeliveredAssets();
    if (c.damagedPicture) {
      std::filesystem::remove(player.path() / "img");
      std::filesystem::create_directories(player.path() / "img");
      for (const auto& file : std::filesystem::directory_iterator(SourcePath("assets/img"))) {
        std::filesystem::copy(file.path(), player.path() / "img" / file.path().filename());
      }
      player.WriteFile("img/Back.png", std::string("not a picture"));
    }
    uint64_t presents = 0;
    KitHeadlessOnPresent([&](uint64_t count) {
      presents = count;
      if (count == c.atPresent) std::raise(SIGTERM);
      if (count == 50) KitHeadlessCloseWindow();   // a program that ignored it
    });
    EXPECT_EQ(VarnockMain(), 0);
    EXPECT_TRUE(BoxTexts().empty());
    // At most one present of each later loading screen and of the title.
    EXPECT_LE(presents, c.atPresent + 3);
    EXPECT_EQ(KitGetMainWindow(), nullptr);
  }
}

}  // namespace
