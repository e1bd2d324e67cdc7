#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game_scene.h"
#include "puzzle/cut_path.h"
#include "puzzle_test_util.h"
#include "support/test_support.h"

namespace {

constexpr int kUndoVirtualKey = 88;   // X

const Board kFourBlocks = MakeBoard({{1, 2}, {2, 2}, {3, 2}, {3, 3}});

Board FullBoard() {
  Board board;
  board.fill(kNormalBlock);
  return board;
}

// A headless kit with the cancel effect loaded and a game scene around a board.
class CutPathTest : public testing::Test {
 protected:
  void SetUp() override {
    session_.emplace();
    ASSERT_EQ(KitInit(), 0);
    context_.undoKey = kUndoVirtualKey;
    context_.confirmKey = 90;
    scene_.emplace(context_);
    scene_->board = kFourBlocks;
    scene_->cancelSe = KitLoadSound(SourcePath("tests/fixtures/sound/tone_22k_mono.mp3").c_str(), 3, -1);
    ASSERT_NE(scene_->cancelSe, -1);
    KitHeadlessClearRecords();
  }
  void TearDown() override {
    scene_.reset();
    session_.reset();
  }

  // A whole click on a screen position: press, one mouse step, release.
  void ClickAt(int x, int y, int buttons = kKitMouseLeft) {
    KitHeadlessSetMouse(x, y);
    KitHeadlessSetButtons(buttons);
    ExtendCutPath(*scene_, path_);
    KitHeadlessSetButtons(0);
  }
  void Click(int column, int row) { ClickAt(CellScreenX(column), CellScreenY(row)); }

  // The undo key pressed for one undo step, then let go.
  void PressUndo() {
    const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
    KitHeadlessSetKey(scan, true);
    UndoCutPoint(path_, *scene_);
    KitHeadlessSetKey(scan, false);
  }

  std::optional<HeadlessSession> session_;
  SystemContext context_;
  std::optional<GameScene> scene_;
  CutPath path_;
};

TEST_F(CutPathTest, WorkedClicksOnTheFourBlockBoard) {
  struct Step {
    Cell click;
    Cells path;   // the whole path after the click
    const char* why;
  };
  const Cells around = {{3, 2}, {3, 3}, {3, 4}, {4, 4}, {4, 3}, {4, 2}};
  const Step steps[] = {
      {{0, 0}, {}, "first point with no block around it"},
      {{3, 2}, {{3, 2}}, "first point beside block (2, 2)"},
      {{3, 4}, {{3, 2}, {3, 3}, {3, 4}}, "a run of two steps down the column"},
      {{5, 4}, {{3, 2}, {3, 3}, {3, 4}}, "second step through open space: nothing appended"},
      {{4, 4}, {{3, 2}, {3, 3}, {3, 4}, {4, 4}}, "along the outline"},
      {{4, 2}, around, "up the right-hand side"},
      {{3, 2}, around, "the run reaches a point already in the path"},
      {{4, 2}, around, "the last point again"},
      {{5, 3}, around, "neither in the last point's row nor in its column"},
      {{4, 5}, around, "would cross the path at (4, 3)"},
      {{5, 2}, around, "a step between the empty cells (4, 1) and (4, 2)"},
  };
  for (const Step& step : steps) {
    Click(step.click.first, step.click.second);
    EXPECT_EQ(PathCells(path_), step.path) << step.why;
  }
  EXPECT_TRUE(KitHeadlessSoundEvents().empty());   // ignored clicks make no sound
}

TEST_F(CutPathTest, HitSquaresReachThirtyPixelsInclusive) {
  scene_->board = FullBoard();   // every point may start a path
  struct Hit {
    int x, y;
    std::optional<Cell> point;
  };
  const Hit hits[] = {
      {500, 300, Cell{2, 2}},  {470, 300, Cell{2, 2}}, {530, 300, Cell{2, 2}}, {469, 300, std::nullopt},
      {531, 300, std::nullopt}, {500, 270, Cell{2, 2}}, {500, 330, Cell{2, 2}}, {500, 269, std::nullopt},
      {500, 331, std::nullopt}, {270, 70, Cell{0, 0}},  {269, 70, std::nullopt},  {930, 730, Cell{6, 6}},
      {931, 730, std::nullopt}, {930, 731, std::nullopt}, {-500, -500, std::nullopt}, {5000, 5000, std::nullopt},
      {830, 130, Cell{5, 0}},
  };
  for (const Hit& hit : hits) {
    path_.clear();
    ClickAt(hit.x, hit.y);
    const Cells expected = hit.point ? Cells{*hit.point} : Cells{};
    EXPECT_EQ(PathCells(path_), expected) << "click at (" << hit.x << ", " << hit.y << ")";
  }
}

TEST_F(CutPathTest, StepsAtTheEdgeLookAtTheOneCellBesideThem) {
  struct EdgeCase {
    Board board;
    Cells clicks;
    Cells path;
    const char* why;
  };
  const EdgeCase cases[] = {
      {MakeBoard({{0, 3}}), {{0, 3}, {0, 4}}, {{0, 3}, {0, 4}}, "left edge beside a block"},
      {MakeBoard({{0, 3}}), {{0, 3}, {0, 5}}, {{0, 3}}, "left edge, second step beside empty (0, 4)"},
      {MakeBoard({{0, 2}}), {{0, 3}, {0, 4}}, {{0, 3}}, "left edge beside empty (0, 3)"},
      {MakeBoard({{5, 1}}), {{6, 1}, {6, 2}}, {{6, 1}, {6, 2}}, "right edge beside a block"},
      {MakeBoard({{5, 0}}), {{6, 1}, {6, 2}}, {{6, 1}}, "right edge beside empty (5, 1)"},
      {MakeBoard({{5, 5}}), {{6, 6}, {5, 6}, {4, 6}}, {{6, 6}, {5, 6}}, "bottom edge beside empty (4, 5)"},
      {MakeBoard({{2, 0}}), {{2, 0}, {3, 0}}, {{2, 0}, {3, 0}}, "top edge beside a block"},
      {MakeBoard({{2, 0}}), {{2, 0}, {4, 0}}, {{2, 0}}, "top edge, second step beside empty (3, 0)"},
      {MakeBoard({{4, 5}}), {{4, 6}, {5, 6}}, {{4, 6}, {5, 6}}, "bottom edge beside a block"},
      {MakeBoard({{5, 5}}), {{6, 6}}, {{6, 6}}, "corner point over a block in the corner cell"},
      {MakeBoard({{5, 4}}), {{6, 6}}, {}, "corner point with the corner cell empty"},
  };
  // Labels that a read past the board's edge would take for blocks.
  for (int8_t& label : scene_->regionLabels) label = 1;
  for (const EdgeCase& c : cases) {
    scene_->board = c.board;
    path_.clear();
    for (const Cell& click : c.clicks) Click(click.first, click.second);
    EXPECT_EQ(PathCells(path_), c.path) << c.why;
  }
}

TEST_F(CutPathTest, EveryAppendedPointGetsTheTickOfItsClick) {
  KitHeadlessSetTick(0xFFFFFFF0u);   // the tick count is about to wrap
  Click(3, 2);
  KitHeadlessAdvance(0x20);
  Click(3, 4);
  ASSERT_EQ(path_.size(), 3u);
  EXPECT_EQ(path_[0].addedTick, 0xFFFFFFF0u);
  EXPECT_EQ(path_[1].addedTick, 0x10u);
  EXPECT_EQ(path_[2].addedTick, 0x10u);
}

TEST_F(CutPathTest, AHeldButtonExtendsThePathOnce) {
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(2));
  KitHeadlessSetButtons(kKitMouseLeft);
  ExtendCutPath(*scene_, path_);
  EXPECT_EQ(KitGetMouseButtons() & kKitMouseLeft, 0);   // seen released from now on
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(4));
  for (int frame = 0; frame < 5; ++frame) ExtendCutPath(*scene_, path_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}}));

  // A new press extends it again.
  KitHeadlessSetButtons(0);
  ExtendCutPath(*scene_, path_);
  KitHeadlessSetButtons(kKitMouseLeft);
  ExtendCutPath(*scene_, path_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}, {3, 3}, {3, 4}}));
}

TEST_F(CutPathTest, OnlyTheLeftButtonCounts) {
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseRight);
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseMiddle);
  EXPECT_TRUE(path_.empty());
  ClickAt(CellScreenX(3), CellScreenY(2), kKitMouseLeft | kKitMouseRight);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}}));
}

TEST_F(CutPathTest, TheReleaseComesAlsoWhenTheClickHitsNothing) {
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
    EXPECT_EQ(KitGetMouseButtons(), 0) << miss.why;
    KitHeadlessSetButtons(0);
  }
  EXPECT_TRUE(path_.empty());
}

TEST_F(CutPathTest, UndoWithAnEmptyPathDoesNothing) {
  const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
  KitHeadlessSetKey(scan, true);
  UndoCutPoint(path_, *scene_);
  EXPECT_TRUE(path_.empty());
  EXPECT_TRUE(KitHeadlessSoundEvents().empty());
  EXPECT_EQ(KitIsKeyDown(scan), 1);   // no synthetic release either
}

TEST_F(CutPathTest, UndoTakesBackOnePointPerPressWithTheCancelEffect) {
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

TEST_F(CutPathTest, ASecondUndoRestartsTheSoundingEffect) {
  Click(3, 2);
  Click(3, 4);
  PressUndo();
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

TEST_F(CutPathTest, TheUndoKeyComesFromTheContext) {
  context_.undoKey = 90;   // Z
  Click(3, 2);
  const int scanX = static_cast<int>(MapVirtualKeyA(88, 0));
  const int scanZ = static_cast<int>(MapVirtualKeyA(90, 0));
  ASSERT_EQ(scanZ, kScanZ);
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
TEST_F(CutPathTest, AClickAndAnUndoInOneFrame) {
  Click(3, 2);
  const int scan = static_cast<int>(MapVirtualKeyA(kUndoVirtualKey, 0));
  KitHeadlessSetMouse(CellScreenX(3), CellScreenY(4));
  KitHeadlessSetButtons(kKitMouseLeft);
  KitHeadlessSetKey(scan, true);
  ExtendCutPath(*scene_, path_);
  UndoCutPoint(path_, *scene_);
  EXPECT_EQ(PathCells(path_), (Cells{{3, 2}, {3, 3}}));
}

}  // namespace
