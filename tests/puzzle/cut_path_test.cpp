/*
 * Exercises AddCutPoint, which grows a cut path of lattice points from clicks on a board, and
 * LatticePointAt, which maps a screen position to a lattice point. The first test replays one
 * sequence of clicks on a shared board and checks the whole path after each click, so every
 * expectation depends on the path the earlier clicks left. The other tests check the inclusive hit
 * square around each point, the single cell looked at beside a step on the board's edge, and that
 * every point one click appends carries that click's tick.
 */
#include <gtest/gtest.h>

#include <optional>

#include "puzzle/cut_path.h"
#include "puzzle_test_util.h"

namespace {

// Blocks at (1, 2), (2, 2), (3, 2) and (3, 3), as (column, row); the worked steps below name these
// cells.
const Board kFourBlocks = MakeBoard({{1, 2}, {2, 2}, {3, 2}, {3, 3}});

// The pair's first value becomes the lattice point's column and its second the row; the tick
// defaults to zero for tests that ignore it.
void Click(const Board& board, CutPath& path, const Cell& point, uint32_t tick = 0) {
  AddCutPoint(board, path, LatticePoint{point.first, point.second}, tick);
}

TEST(CutPath, WorkedClicksOnTheFourBlockBoard) {
  struct Step {
    Cell click;
    Cells path;   // the whole path after the click
    const char* why;
  };
  // The six points the path holds once it has gone down column 3 and back up column 4; every later
  // click is expected to leave it unchanged.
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
  // One path for all steps, so each expected path is the result of every click before it.
  CutPath path;
  for (const Step& step : steps) {
    Click(kFourBlocks, path, step.click);
    EXPECT_EQ(PathCells(path), step.path) << step.why;
  }
}

TEST(CutPath, HitSquaresReachThirtyPixelsInclusive) {
  struct Hit {
    int x, y;
    std::optional<Cell> point;
  };
  // (500, 300) hits (2, 2), and so does a shift of exactly 30 pixels either way, while 31 misses,
  // so each square is inclusive on both sides; (270, 70) and (930, 730) are the same limits for
  // the corner points (0, 0) and (6, 6).
  const Hit hits[] = {
      {500, 300, Cell{2, 2}},  {470, 300, Cell{2, 2}}, {530, 300, Cell{2, 2}}, {469, 300, std::nullopt},
      {531, 300, std::nullopt}, {500, 270, Cell{2, 2}}, {500, 330, Cell{2, 2}}, {500, 269, std::nullopt},
      {500, 331, std::nullopt}, {270, 70, Cell{0, 0}},  {269, 70, std::nullopt},  {930, 730, Cell{6, 6}},
      {931, 730, std::nullopt}, {930, 731, std::nullopt}, {-500, -500, std::nullopt}, {5000, 5000, std::nullopt},
      {830, 130, Cell{5, 0}},
  };
  for (const Hit& hit : hits) {
    // Starts at (-1, -1) and is compared only when the returned flag is true, so a miss is judged
    // by the flag alone.
    LatticePoint point{-1, -1};
    const bool found = LatticePointAt(hit.x, hit.y, point);
    const std::optional<Cell> got = found ? std::optional<Cell>(Cell{point.column, point.row}) : std::nullopt;
    EXPECT_EQ(got, hit.point) << "screen position (" << hit.x << ", " << hit.y << ")";
  }
}

TEST(CutPath, StepsAtTheEdgeLookAtTheOneCellBesideThem) {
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
  // The board followed by cells that a read past its edge would take for blocks.
  struct {
    Board board;
    Board beyond;
  } memory;
  // Every guard cell is a normal block, so a lookup past the board's last cell would see a block
  // and change the path.
  memory.beyond.fill(kNormalBlock);
  for (const EdgeCase& c : cases) {
    memory.board = c.board;
    CutPath path;
    // The clicks read memory.board rather than c.board, so the cells that follow the board are the
    // guard.
    for (const Cell& click : c.clicks) Click(memory.board, path, click);
    EXPECT_EQ(PathCells(path), c.path) << c.why;
  }
}

TEST(CutPath, EveryPointOfARunCarriesTheTickOfItsClick) {
  CutPath path;
  // A large tick followed by a smaller one: each point keeps the tick passed with its own click,
  // even when a later tick is smaller.
  Click(kFourBlocks, path, {3, 2}, 0xFFFFFFF0u);
  // This click appends two points, (3, 3) and (3, 4), and both get 0x10.
  Click(kFourBlocks, path, {3, 4}, 0x10u);
  Click(kFourBlocks, path, {0, 0}, 0x20u);   // ignored: no point changes
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0].addedTick, 0xFFFFFFF0u);
  EXPECT_EQ(path[1].addedTick, 0x10u);
  EXPECT_EQ(path[2].addedTick, 0x10u);
}

}  // namespace
