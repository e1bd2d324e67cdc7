/*
 * Drives PumpFrame against the headless kit, one frame per call, and checks what it leaves in
 * SystemContext and on screen. Each test sets held keys or mouse buttons through the headless
 * controls, pumps, and reads heldKeys, keyState, the presented pixels or the recorded message
 * boxes. PumpFrame returns false when Escape is held, when the window has been closed, or when
 * presenting or clearing fails; only the failures show a message box. SetUp clears the records, so
 * each test counts only its own message boxes.
 */
#include "shell/frame_pump.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"

namespace {

constexpr int kScanQ = 0x10;
constexpr int kScanA = 0x1E;
constexpr int kScanS = 0x1F;
// Its code is above every other key used here, so it sorts into the last filled slot.
constexpr int kScanUp = 0xC8;   // an extended key

class FramePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KitInit(), 0);
    // Clears message boxes and other records left by earlier tests.
    KitHeadlessClearRecords();
  }

  void Hold(const std::vector<int>& keys) {
    // Everything is released first, so each call sets exactly the given held set.
    KitHeadlessReleaseAll();
    for (int key : keys) KitHeadlessSetKey(key, true);
  }

  std::vector<int> Held() const {
    // The three listed slots; an empty slot reads -1.
    return {context.heldKeys[0], context.heldKeys[1], context.heldKeys[2]};
  }

  HeadlessSession session;
  SystemContext context;
};

TEST_F(FramePumpTest, EscapeEndsTheSceneWhateverIsHeldWithIt) {
  const std::vector<std::vector<int>> cases = {
      {kScanEscape},
      {kScanEscape, kScanZ},
      {kScanZ, kScanEscape, kScanX},
      {kScanQ, kScanA, kScanS, kScanZ, kScanEscape},
      {kScanCapsLock, kScanEscape},
      {kScanUp, kScanEscape},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Hold(keys);
    // heldKeys is still filled on the frame that ends the scene, with Escape first in every case,
    // so its code is below all the others used here.
    EXPECT_FALSE(PumpFrame(context));
    EXPECT_EQ(context.heldKeys[0], kScanEscape);
  }
  // Ending the scene on Escape is not an error, so nothing is shown.
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());

  // Once Escape is let go the next frame goes on.
  Hold({kScanZ});
  EXPECT_TRUE(PumpFrame(context));
}

TEST_F(FramePumpTest, HeldKeysAreTheThreeLowestInAscendingOrder) {
  // By code, Q, A and S are the three lowest; X and Z are above them.
  Hold({kScanX, kScanZ, kScanS, kScanA, kScanQ});
  EXPECT_TRUE(PumpFrame(context));
  // The confirm key (Z) is hidden behind three lower codes.
  EXPECT_EQ(Held(), (std::vector<int>{kScanQ, kScanA, kScanS}));
  // keyState still marks all five held keys, including the two left out of heldKeys.
  for (int key : {kScanX, kScanZ, kScanS, kScanA, kScanQ}) EXPECT_EQ(context.keyState[key], 1) << key;

  Hold({kScanUp, kScanZ});
  EXPECT_TRUE(PumpFrame(context));
  // With only two keys held, the third slot is -1.
  EXPECT_EQ(Held(), (std::vector<int>{kScanZ, kScanUp, -1}));

  Hold({});
  EXPECT_TRUE(PumpFrame(context));
  EXPECT_EQ(Held(), (std::vector<int>{-1, -1, -1}));
  // Releasing clears keyState as well as the slots.
  EXPECT_EQ(context.keyState[kScanZ], 0);
}

TEST_F(FramePumpTest, MouseButtonAloneGivesThreeEmptySlots) {
  // Old values in the slots must be overwritten on each pump, not left over.
  context.heldKeys[0] = 5;
  context.heldKeys[1] = 6;
  context.heldKeys[2] = 7;
  KitHeadlessSetButtons(kKitMouseLeft);
  EXPECT_TRUE(PumpFrame(context));
  EXPECT_EQ(Held(), (std::vector<int>{-1, -1, -1}));
}

TEST_F(FramePumpTest, KeysThatDoNotCountAsInputAreListedOnlyWithAnotherKey) {
  for (int key : {kScanCapsLock, kScanKana, kScanKanji}) {
    SCOPED_TRACE(key);
    Hold({key});
    EXPECT_TRUE(PumpFrame(context));
    // Alone, such a key is marked held in keyState but leaves all three slots empty.
    EXPECT_EQ(Held(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(context.keyState[key], 1);

    Hold({key, kScanA});
    EXPECT_TRUE(PumpFrame(context));
    // Next to another key it is listed, sorted by code, so A comes first.
    EXPECT_EQ(Held(), (std::vector<int>{kScanA, key, -1}));

    // A mouse button lets the lone key be listed as well.
    Hold({key});
    KitHeadlessSetButtons(kKitMouseRight);
    EXPECT_TRUE(PumpFrame(context));
    EXPECT_EQ(Held(), (std::vector<int>{key, -1, -1}));
  }
}

TEST_F(FramePumpTest, PresentsTheDrawnFrameAndLeavesAClearedBackBuffer) {
  // The rectangle runs from (10, 20) up to but not including (30, 40), so (29, 39) is its last
  // pixel and row 40 lies outside it.
  KitDrawRect(10, 20, 30, 40, KitMakeColour(255, 255, 255), 1);
  ASSERT_TRUE(PumpFrame(context));
  const uint32_t* shown = KitHeadlessFramePixels();
  // Frames are 1200 pixels wide, so pixel (x, y) is at y * 1200 + x.
  EXPECT_EQ(shown[20 * 1200 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(shown[39 * 1200 + 29], 0xFFFFFFFFu);
  EXPECT_EQ(shown[40 * 1200 + 29] & 0xFFFFFFu, 0u);
  const uint32_t* back = KitBackBufferPixels();
  // After presenting, the back buffer has been cleared; alpha is masked off because only the
  // colour is checked.
  EXPECT_EQ(back[20 * 1200 + 10] & 0xFFFFFFu, 0u);
}

TEST_F(FramePumpTest, ClosedWindowEndsQuietlyAndLaterPresentsFail) {
  // The close box is clicked while the frame is on screen.
  KitHeadlessOnPresent([](uint64_t) { KitHeadlessCloseWindow(); });
  // A close during the present ends the frame without a message box.
  EXPECT_FALSE(PumpFrame(context));
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  KitHeadlessOnPresent(nullptr);

  // The window is gone, so this present fails and shows the present-failure message once.
  EXPECT_FALSE(PumpFrame(context));
  ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, "画面の更新に失敗しました。");
}

TEST_F(FramePumpTest, FailedPresentOrClearShowsItsMessageOnce) {
  struct Case {
    void (*fail)(bool);
    const char* message;
  };
  for (const Case& c : {Case{KitHeadlessFailPresent, "画面の更新に失敗しました。"},
                        Case{KitHeadlessFailClear, "画面の初期化に失敗しました。"}}) {
    SCOPED_TRACE(c.message);
    KitHeadlessClearRecords();
    c.fail(true);
    EXPECT_FALSE(PumpFrame(context));
    // The failure flag is reset before the checks, so an ASSERT that stops the loop does not leave
    // the kit failing.
    c.fail(false);
    ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, c.message);
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
  }
}

}  // namespace
