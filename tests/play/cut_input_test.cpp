/*
 * Checks how mouse clicks grow a cut path through ExtendCutPath and how the undo key shrinks it
 * through UndoCutPoint, with input, ticks and sound faked by a headless kit. Each test sets
 * buttons, mouse position, keys or the tick in the kit, runs one or more steps, then reads back
 * the path and the recorded sound events. Together the tests pin down three rules. A press or key
 * is used up by the step that acts on it, so holding it down does nothing more. Input that is
 * ignored is left as it was. The mouse step runs before the undo step in a frame.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/cut_input.h"
#include "play/game_scene.h"
#include "puzzle/puzzle_test_util.h"
#include "support/test_support.h"

namespace {

// Kept as a virtual-key code; the headless kit takes scan codes, so every press converts it with
// MapVirtualKeyA first.
constexpr int kUndoVirtualKey = 88;   // X

// On this board, clicks at (3,2) and then (3,4) give the three points (3,2), (3,3) and (3,4),
// which several tests expect.
const Board kFourBlocks = MakeBoard({{1, 2}, {2, 2}, {3, 2}, {3, 3}});

// A headless kit with the cancel effect loaded and a game scene around a board.
class CutInputTest : public testing::Test {
 protected:
  void SetUp() override {
    session_.emplace();
    ASSERT_EQ(KitInit(), 0);
    context_.undoKey = kUndoVirtualKey;
    context_.confirmKey = 90;
    // The scene is built only after the keys are set, and later changes to context_ still reach
    // it, as the undo-key test shows, so context_ must outlive scene_.
    scene_.emplace(context_);
    scene_->board = kFourBlocks;
    scene_->cancelSe = KitLoadSound(SourcePath("tests/fixtures/sound/tone_22k_mono.mp3").c_str(), 3, -1);
    // A handle of -1 would leave the undo tests nothing to compare the sound events against.
    ASSERT_NE(scene_->cancelSe, -1);
    // Clearing here makes later sound-event checks see only what the test itself caused.
    KitHeadlessClearRecords();
  }
  void TearDown() override {
    // The scene is destroyed before the session, the reverse of the order they were created in.
    scene_.reset();
    session_.reset();
  }

  // A whole click on a screen position: press, one mouse step, release.
  void ClickAt(int x, int y, int buttons = kKitMouseLeft) {
    KitHeadlessSetMouse(x, y);
    KitHeadlessSetButtons(buttons);
    // The button is still down during this one step, so the step sees a press; the release comes
    // only after it.
    ExtendCutPath(*scene_, path_);
    KitHeadlessSetButtons(0);
  }
  void Click(int column, int row) { ClickAt(CellScreenX(column), CellScreenY(row)); }

  // The undo key pressed for one undo step, then let go.
  void PressUndo() {
    // Map type 0 turns a virtual-key code into a scan code, which is what KitHeadlessSetKey and
    // KitIsKeyDown take.
    const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
    KitHeadlessSetKey(scan, true);
    UndoCutPoint(path_, *scene_);
    KitHeadlessSetKey(scan, false);
  }

  // Held in optionals so that SetUp and TearDown decide when each object is built and destroyed.
  std::optional<HeadlessSession> session_;
  SystemContext context_;
  std::optional<GameScene> scene_;
  CutPath path_;
};

TEST_F(CutInputTest, EveryAppendedPointGetsTheTickOfItsClick) {
  KitHeadlessSetTick(0xFFFFFFF0u);   // the tick count is about to wrap
  Click(3, 2);
  // 0xFFFFFFF0 + 0x20 wraps past 2^32 to 0x10.
  KitHeadlessAdvance(0x20);
  Click(3, 4);
  // The second click fills in (3,3) on the way to (3,4), and both of its points take that click's
  // tick.
  ASSERT_EQ(path_.size(), 3u);
  EXPECT_EQ(path_[0].addedTick, 0xFFFFFFF0u);
  EXPECT_EQ(path_[1].addedTick, 0x10u);
  EXPECT_EQ(path_[2].addedTick, 0x10u);
}

TEST_F(CutInputTest, AHeldButtonExtendsThePathOnce) {
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(2));
  KitHeadlessSetButtons(kKitMouseLeft);
  ExtendCutPath(*scene_, path_);
  EXPECT_EQ(KitGetMouseButtons() & kKitMouseLeft, 0);   // seen released from now on
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(4));
  // Moving while the button is held adds nothing, because the press was already used.
  for (int frame = 0; frame < 5; ++frame) ExtendCutPath(*scene_, path_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}}));

  // A new press extends it again.
  KitHeadlessSetButtons(0);
  // A step with the button up, then a fresh press; the gap point (3,3) is filled in again.
  ExtendCutPath(*scene_, path_);
  KitHeadlessSetButtons(kKitMouseLeft);
  ExtendCutPath(*scene_, path_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}, {3, 3}, {3, 4}}));
}

TEST_F(CutInputTest, OnlyTheLeftButtonCounts) {
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseRight);
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseMiddle);
  EXPECT_TRUE(path_.empty());
  // With left and right together, the left press still counts.
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseLeft | kKitMouseRight);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}}));
}

TEST_F(CutInputTest, TheReleaseComesAlsoWhenTheClickHitsNothing) {
  struct Miss {
    int x, y;
    const char* why;
  };
  const Miss misses[] = {
      {100, 50, "outside every hit square"},
      {CellScreenX(0), CellScreenY(0), "a first point with no block around it"},
  };
  for (const Miss& miss : misses) {
    KitHeadlessSetMouse(miss.x, miss.y);
    KitHeadlessSetButtons(kKitMouseLeft);
    ExtendCutPath(*scene_, path_);
    // Even a click that adds no point clears the button, so no later frame takes it again.
    EXPECT_EQ(KitGetMouseButtons(), 0) << miss.why;
    KitHeadlessSetButtons(0);
  }
  EXPECT_TRUE(path_.empty());
  EXPECT_TRUE(KitHeadlessSoundEvents().empty());   // ignored clicks make no sound
}

TEST_F(CutInputTest, UndoWithAnEmptyPathDoesNothing) {
  const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
  KitHeadlessSetKey(scan, true);
  UndoCutPoint(path_, *scene_);
  EXPECT_TRUE(path_.empty());
  EXPECT_TRUE(KitHeadlessSoundEvents().empty());
  // With no point to take back, the key is not cleared and no cancel effect plays.
  EXPECT_EQ(KitIsKeyDown(scan), 1);   // no synthetic release either
}

TEST_F(CutInputTest, UndoTakesBackOnePointPerPressWithTheCancelEffect) {
  Click(3, 2);
  Click(3, 4);
  ASSERT_EQ(path_.size(), 3u);

  // Key up: nothing.
  UndoCutPoint(path_, *scene_);
  EXPECT_EQ(path_.size(), 3u);
  EXPECT_TRUE(KitHeadlessSoundEvents().empty());

  // Held over several frames: one point.
  const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
  KitHeadlessSetKey(scan, true);
  // Four frames with the key held remove one point, because the first step clears the key.
  for (int frame = 0; frame < 4; ++frame) UndoCutPoint(path_, *scene_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}, {3, 3}}));
  EXPECT_EQ(KitIsKeyDown(scan), 0);
  KitHeadlessSetKey(scan, false);

  const auto& events = KitHeadlessSoundEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KitHeadlessSoundEvent::Type::Play);
  EXPECT_EQ(events[0].handle, scene_->cancelSe);
  EXPECT_EQ(events[0].value, kKitPlayBackground);
}

TEST_F(CutInputTest, ASecondUndoRestartsTheSoundingEffect) {
  Click(3, 2);
  Click(3, 4);
  PressUndo();
  // The second undo finds the effect still sounding, so it is stopped and then played again.
  ASSERT_EQ(KitIsSoundPlaying(scene_->cancelSe), 1);
  PressUndo();
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}}));

  using Type = KitHeadlessSoundEvent::Type;
  std::vector<Type> types;
  for (const auto& event : KitHeadlessSoundEvents()) {
    EXPECT_EQ(event.handle, scene_->cancelSe);
    types.push_back(event.type);
  }
  EXPECT_EQ(types, (std::vector<Type>{Type::Play, Type::Stop, Type::Play}));

  // Once it has died away, the last undo only plays it.
  KitHeadlessAdvance(60000);
  ASSERT_EQ(KitIsSoundPlaying(scene_->cancelSe), 0);
  KitHeadlessClearRecords();
  PressUndo();
  EXPECT_TRUE(path_.empty());
  ASSERT_EQ(KitHeadlessSoundEvents().size(), 1u);
  EXPECT_EQ(KitHeadlessSoundEvents()[0].type, Type::Play);
}

TEST_F(CutInputTest, TheUndoKeyComesFromTheContext) {
  context_.undoKey = 90;   // Z
  Click(3, 2);
  const int scanX = static_cast<int>(MapVirtualKeyA(88, 0));
  const int scanZ = static_cast<int>(MapVirtualKeyA(90, 0));
  ASSERT_EQ(scanZ, kScanZ);
  // The old key X no longer undoes and stays down, while Z undoes and is cleared.
  KitHeadlessSetKey(scanX, true);
  UndoCutPoint(path_, *scene_);
  EXPECT_EQ(path_.size(), 1u);
  KitHeadlessSetKey(scanZ, true);
  UndoCutPoint(path_, *scene_);
  EXPECT_TRUE(path_.empty());
  EXPECT_EQ(KitIsKeyDown(scanZ), 0);
  EXPECT_EQ(KitIsKeyDown(scanX), 1);
}

// The mouse step runs before the undo step in a frame.
TEST_F(CutInputTest, AClickAndAnUndoInOneFrame) {
  Click(3, 2);
  const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(4));
  KitHeadlessSetButtons(kKitMouseLeft);
  KitHeadlessSetKey(scan, true);
  // The extend step adds (3,3) and (3,4); the undo in the same frame then removes (3,4).
  ExtendCutPath(*scene_, path_);
  UndoCutPoint(path_, *scene_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}, {3, 3}}));
}

}  // namespace
