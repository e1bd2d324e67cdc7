// The scripted players' cut finder on generated boards of every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "puzzle/generator.h"
#include "puzzle/random.h"
#include "support/cut_solver.h"

namespace {

// A path ExtendCutPath would take click by click: a first point beside a
// block, then single usable steps and no point twice.
bool Clickable(const Board& board, const std::vector<LatticePoint>& path) {
  auto block = [&](int c, int r) {
    return c >= 0 && c < 6 && r >= 0 && r < 6 && board[CellIndex(c, r)] != kEmptyCell;
  };
  if (path.empty()) return false;
  const LatticePoint& first = path[0];
  if (!block(first.column - 1, first.row - 1) && !block(first.column, first.row - 1) &&
      !block(first.column - 1, first.row) && !block(first.column, first.row)) {
    return false;
  }
  for (size_t i = 1; i < path.size(); ++i) {
    const LatticePoint& a = path[i - 1];
    const LatticePoint& b = path[i];
    for (size_t j = 0; j < i; ++j) {
      if (path[j].column == b.column && path[j].row == b.row) return false;
    }
    int dc = b.column - a.column;
    int dr = b.row - a.row;
    if (dc * dc + dr * dr != 1) return false;
    bool usable;
    if (dc == 0) {
      int r = std::min(a.row, b.row);
      int left = a.column == 0 ? 0 : a.column - 1;
      int right = a.column == 6 ? 5 : a.column;
      usable = block(left, r) || block(right, r);
    } else {
      int c = std::min(a.column, b.column);
      int above = a.row == 0 ? 0 : a.row - 1;
      int below = a.row == 6 ? 5 : a.row;
      usable = block(c, above) || block(c, below);
    }
    if (!usable) return false;
  }
  return true;
}

// Every generated board has a right cut the player can draw, and a wrong one.
TEST(CutSolver, FindsRightAndWrongCutsOnGeneratedBoardsOfEveryLevel) {
  SeedRandom(99);
  for (int level = 1; level <= 12; ++level) {
    for (int i = 0; i < 400; ++i) {
      Board board{};
      GeneratePuzzle(board, level);
      std::vector<LatticePoint> path;
      ASSERT_TRUE(FindCut(board, true, path)) << "no right cut, level " << level << " board " << i;
      EXPECT_TRUE(Clickable(board, path)) << "level " << level;
      EXPECT_TRUE(CutJudgedAs(board, path, true));
      path.clear();
      ASSERT_TRUE(FindCut(board, false, path)) << "level " << level;
      EXPECT_TRUE(Clickable(board, path));
      EXPECT_TRUE(CutJudgedAs(board, path, false));
    }
  }
}

// A right cut made of several stretches is joined into one drawable path,
// each point once.
TEST(CutSolver, JoinsSeparateStretchesIntoOnePath) {
  // A ring of eight blocks round an empty cell: its only balanced cuts part
  // it in two places, so every right cut runs in two stretches joined along
  // the hole or the outside.
  Board board{};
  for (int column = 1; column <= 3; ++column) {
    for (int row = 1; row <= 3; ++row) {
      if (column != 2 || row != 2) board[CellIndex(column, row)] = kNormalBlock;
    }
  }
  std::vector<LatticePoint> path;
  ASSERT_TRUE(FindCut(board, true, path));
  EXPECT_TRUE(Clickable(board, path));
  EXPECT_TRUE(CutJudgedAs(board, path, true));
}

TEST(CutSolver, ReportsBoardsWithoutACut) {
  std::vector<LatticePoint> path;
  Board empty{};
  EXPECT_FALSE(FindCut(empty, true, path));
  Board one{};
  one[CellIndex(2, 2)] = kNormalBlock;
  EXPECT_FALSE(FindCut(one, false, path));
  // A normal and a heavy block side by side: two pieces, never of equal weight.
  Board pair = one;
  pair[CellIndex(3, 2)] = kHeavyBlock;
  EXPECT_FALSE(FindCut(pair, true, path));
  ASSERT_TRUE(FindCut(pair, false, path));
  EXPECT_EQ(path.size(), 2u);
}

}  // namespace
