// The headless driver: virtual clock, presents, the closed window, records.
#include "kit_test_util.h"

#include <cstdlib>

#include "kit/backend.h"
#include "kit/headless/hooks.h"
#include "kit/win32.h"

namespace {

// With KitTest's default configuration, the tests below expect the virtual clock to start at
// 100000 and each present to add 16 ms.
class HeadlessTest : public KitTest {};

TEST(HeadlessLifecycle, MainWindowIsNullBeforeInitAndSetAfter) {
  HeadlessSession session;
  EXPECT_EQ(KitGetMainWindow(), nullptr);
  EXPECT_NE(KitPresentFrame(), 0);   // nothing to present on before KitInit
  ASSERT_EQ(KitInit(), 0);
  EXPECT_NE(KitGetMainWindow(), nullptr);
  EXPECT_EQ(KitInit(), -1);          // already running
  KitEnd();
  // KitEnd clears the main window, so the same process can initialise again.
  EXPECT_EQ(KitGetMainWindow(), nullptr);
}

TEST(HeadlessLifecycle, EnableInitEndDisableManyTimes) {
  for (int round = 0; round < 5; ++round) {
    // Each round starts the clock at a different tick, which shows enabling resets the virtual
    // clock rather than continuing it.
    KitHeadlessEnable({.startTick = 1000u * round, .frameMs = 16});
    EXPECT_TRUE(KitHeadlessEnabled());
    EXPECT_EQ(GetTickCount(), 1000u * round);
    ASSERT_EQ(KitInit(), 0);
    KitDrawRect(0, 0, 10, 10, KitMakeColour(255, 0, 0), 1);
    EXPECT_EQ(KitPresentFrame(), 0);
    // The present count restarts each round: it is 1 after a single present even in later rounds.
    EXPECT_EQ(KitHeadlessPresentCount(), 1u);
    EXPECT_EQ(KitPumpMessages(), 0);
    EXPECT_EQ(KitEnd(), 0);
    EXPECT_EQ(KitBackBufferPixels()[0], 0xFF000000u);   // KitEnd leaves nothing behind
    KitHeadlessDisable();
    EXPECT_FALSE(KitHeadlessEnabled());
  }
}

TEST(HeadlessLifecycle, SetUpCallsBeforeInitSucceed) {
  HeadlessSession session;
  EXPECT_EQ(KitSetWindowIcon(101), 0);
  EXPECT_EQ(KitSetWindowTitle("Varnock"), 0);
  EXPECT_EQ(KitSetScreenMode(1200, 800, 16, 60), 0);
  EXPECT_EQ(KitSetLogFileOutput(0), 0);
  EXPECT_EQ(KitSetAllowSecondInstance(0), 0);   // headless: no instance lock
  EXPECT_EQ(KitSetRunWhileInactive(1), 0);
  EXPECT_EQ(KitChangeWindowMode(1), 0);
  ASSERT_EQ(KitInit(), 0);
  EXPECT_EQ(KitSetDepthBufferUse(0), 0);
  EXPECT_EQ(KitSetDrawTarget(kKitBackBuffer), 0);
  // After init, only the back buffer is accepted as a draw target. Handle 5 is refused with -1.
  EXPECT_EQ(KitSetDrawTarget(5), -1);
  // Once running, the screen mode can no longer be changed, so a new size and depth are refused.
  EXPECT_EQ(KitSetScreenMode(640, 480, 32, 60), -1);
}

TEST(HeadlessLifecycle, TwoHeadlessKitsNeedNoInstanceLock) {
  HeadlessSession session;
  KitSetAllowSecondInstance(0);
  ASSERT_EQ(KitInit(), 0);
  KitEnd();
  KitSetAllowSecondInstance(0);
  // A second KitInit after KitEnd succeeds even with second instances disallowed.
  EXPECT_EQ(KitInit(), 0);
}

TEST_F(HeadlessTest, PresentCapturesTheFrameAndAdvancesTheClock) {
  uint32_t start = GetTickCount();
  EXPECT_EQ(start, 100000u);
  KitDrawRect(10, 10, 20, 20, KitMakeColour(1, 2, 3), 1);
  ASSERT_EQ(KitPresentFrame(), 0);
  EXPECT_EQ(GetTickCount() - start, 16u);
  EXPECT_EQ(KitHeadlessFramePixels()[10 * 1200 + 10], 0xFF010203u);
  KitClearScreen();
  EXPECT_EQ(KitHeadlessFramePixels()[10 * 1200 + 10], 0xFF010203u);   // the frame is a copy
  // Later presents add 40 ms instead of 16, so the total becomes 16 + 40 = 56.
  KitHeadlessSetFrameTime(40);
  KitPresentFrame();
  EXPECT_EQ(GetTickCount() - start, 56u);
  EXPECT_EQ(KitHeadlessFramePixels()[10 * 1200 + 10], 0xFF000000u);
  EXPECT_EQ(KitHeadlessPresentCount(), 2u);
}

TEST_F(HeadlessTest, SleepAndAdvanceMoveTheVirtualClock) {
  uint32_t start = GetTickCount();
  // Sleep moves the virtual clock by exactly its argument and does not wait.
  Sleep(50);
  EXPECT_EQ(GetTickCount() - start, 50u);
  KitHeadlessAdvance(1000);
  EXPECT_EQ(KitHeadlessTick() - start, 1050u);
  // Sets the clock absolutely, not relative to its current value.
  KitHeadlessSetTick(7);
  EXPECT_EQ(GetTickCount(), 7u);
}

TEST_F(HeadlessTest, SleepingAnHourTakesNoRealTime) {
  uint32_t realStart = kit::platform::Tick();
  // 72 x 50000 ms is 3,600,000 ms, an hour of virtual time. The real clock read by
  // kit::platform::Tick must move less than a second.
  for (int i = 0; i < 72; ++i) Sleep(50000);
  EXPECT_LT(kit::platform::Tick() - realStart, 1000u);
}

class WrapTest : public KitTest {
  // Starts 16 ticks before the 32-bit wrap, so the first 16 ms present lands exactly on 0.
  KitHeadlessConfig Config() const override { return {.startTick = 0xFFFFFFF0u, .frameMs = 16}; }
};

TEST_F(WrapTest, TheTickWrapsAndUnsignedDifferencesStayRight) {
  uint32_t start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFFFF0u);
  KitPresentFrame();
  uint32_t now = GetTickCount();
  EXPECT_EQ(now, 0u);
  EXPECT_EQ(now - start, 16u);
  Sleep(100);
  // 100 more ms gives tick 100. Unsigned subtraction modulo 2^32 still yields 100 - 0xFFFFFFF0 =
  // 116.
  EXPECT_EQ(GetTickCount() - start, 116u);
}

TEST_F(HeadlessTest, ClosedWindowStopsPumpAndEveryLaterPresent) {
  EXPECT_EQ(KitPumpMessages(), 0);
  // After the close, pumping and every later present fail, and no present is counted.
  KitHeadlessCloseWindow();
  EXPECT_NE(KitPumpMessages(), 0);
  EXPECT_NE(KitPresentFrame(), 0);
  EXPECT_NE(KitPresentFrame(), 0);
  EXPECT_NE(KitPumpMessages(), 0);
  EXPECT_EQ(KitHeadlessPresentCount(), 0u);
}

TEST_F(HeadlessTest, PresentAndClearFailOnRequest) {
  // Each failure flag stays set until cleared, and clearing it restores success.
  KitHeadlessFailPresent(true);
  EXPECT_NE(KitPresentFrame(), 0);
  KitHeadlessFailPresent(false);
  EXPECT_EQ(KitPresentFrame(), 0);
  KitHeadlessFailClear(true);
  EXPECT_NE(KitClearScreen(), 0);
  KitHeadlessFailClear(false);
  EXPECT_EQ(KitClearScreen(), 0);
}

TEST_F(HeadlessTest, PresentHookSeesTheCountBeforeTheClockMoves) {
  std::vector<std::pair<uint64_t, uint32_t>> calls;
  // The hook runs before the clock advances. Present 1 sees 100000 and present 3 sees 100000 + 2 x
  // 16 = 100032.
  KitHeadlessOnPresent([&](uint64_t count) {
    calls.emplace_back(count, GetTickCount());
    // A key set from inside the hook is visible to KitIsKeyDown after the present returns.
    if (count == 3) KitHeadlessSetKey(kScanEscape, true);
  });
  for (int i = 0; i < 3; ++i) KitPresentFrame();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(uint64_t{1}, 100000u));
  EXPECT_EQ(calls[2], std::make_pair(uint64_t{3}, 100032u));
  EXPECT_EQ(KitIsKeyDown(kScanEscape), 1);
  // Passing nullptr removes the hook, so the fourth present adds no entry.
  KitHeadlessOnPresent(nullptr);
  KitPresentFrame();
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(HeadlessTest, HookMayRemoveItself) {
  int called = 0;
  KitHeadlessOnPresent([&](uint64_t) {
    ++called;
    // Clearing the hook from inside its own call is allowed and stops the second present from
    // calling it.
    KitHeadlessOnPresent(nullptr);
  });
  KitPresentFrame();
  KitPresentFrame();
  EXPECT_EQ(called, 1);
}

TEST_F(HeadlessTest, MessageBoxesAreRecordedAndWrittenToStandardError) {
  testing::internal::CaptureStderr();
  // The box returns IDOK at once. Its caption and text are written to standard error and also kept
  // as a record.
  EXPECT_EQ(MessageBoxA(KitGetMainWindow(), "画像の読み込みに失敗しました", "エラー", MB_OK), IDOK);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("エラー"), std::string::npos);
  EXPECT_NE(written.find("画像の読み込みに失敗しました"), std::string::npos);
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, "画像の読み込みに失敗しました");
  // Clearing the records empties the message box list.
  KitHeadlessClearRecords();
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
}

TEST_F(HeadlessTest, SoundEventsAreRecordedWithTheirTick) {
  kit::RecordSoundPlay(5, kKitPlayLoop);
  // Events carry the virtual tick, so the 10 ms sleep puts the volume and stop events at 100010.
  Sleep(10);
  kit::RecordSoundVolume(5, 128);
  kit::RecordSoundStop(5);
  const std::vector<KitHeadlessSoundEvent>& events = KitHeadlessSoundEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, KitHeadlessSoundEvent::Type::Play);
  EXPECT_EQ(events[0].handle, 5);
  EXPECT_EQ(events[0].value, kKitPlayLoop);
  EXPECT_EQ(events[0].tick, 100000u);
  EXPECT_EQ(events[1].type, KitHeadlessSoundEvent::Type::Volume);
  EXPECT_EQ(events[1].value, 128);
  EXPECT_EQ(events[1].tick, 100010u);
  EXPECT_EQ(events[2].type, KitHeadlessSoundEvent::Type::Stop);
}

TEST(HeadlessOff, RealClockAndCurrentDirectory) {
  EXPECT_FALSE(KitHeadlessEnabled());
  uint32_t start = GetTickCount();
  Sleep(20);
  uint32_t elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 20u);
  // Without headless mode the real clock is used, so a 20 ms sleep takes at least 20 ms. The 2000
  // ms ceiling allows for a slow machine.
  EXPECT_LT(elapsed, 2000u);
  TempPlayerDir folder;
  // With headless mode off, GetCurrentDirectoryA reports the process's actual current path.
  EXPECT_EQ(GetCurrentDirectoryA(), std::filesystem::current_path().string());
}

// The real back end with no display to open: KitInit fails cleanly and the
// error box still reaches standard error.
class NoDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records each variable's value, or its absence, so TearDown can put the environment back
    // exactly.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Points the X driver at a display number the test expects to have no server.
    setenv("DISPLAY", ":65000", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Forces SDL's x11 driver, so it tries that display and fails instead of choosing another
    // driver.
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // Variables that were unset before the test are unset again rather than left empty.
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NoDisplayTest, KitInitFailsAndEndIsHarmless) {
  ASSERT_FALSE(KitHeadlessEnabled());
  KitSetAllowSecondInstance(1);
  EXPECT_EQ(KitInit(), -1);
  EXPECT_EQ(KitGetMainWindow(), nullptr);
  // After a failed init, presenting and pumping both fail, while KitEnd still returns 0.
  EXPECT_NE(KitPresentFrame(), 0);
  EXPECT_NE(KitPumpMessages(), 0);
  EXPECT_EQ(KitEnd(), 0);
}

// No display at all and no driver asked for: SDL's drivers that show
// nothing are not used, so KitInit fails rather than running unseen.
TEST_F(NoDisplayTest, NoDisplayMeansNoWindowRatherThanAnInvisibleOne) {
  // With DISPLAY and the driver choice both removed, there is no display for SDL to use.
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  KitSetAllowSecondInstance(1);
  EXPECT_EQ(KitInit(), -1);
  EXPECT_EQ(KitGetMainWindow(), nullptr);
  EXPECT_EQ(KitEnd(), 0);
}

TEST_F(NoDisplayTest, MessageBoxStillReachesStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "画面の更新に失敗しました。", "エラー", MB_OK), IDOK);
  std::string written = testing::internal::GetCapturedStderr();
  // With no window at all, the box text still reaches standard error as "caption: text".
  EXPECT_NE(written.find("エラー: 画面の更新に失敗しました。"), std::string::npos) << written;
}

}  // namespace
