// The scripted players' cut finder on generated boards of every level.
#include <gtest/gtest.h>

#include <vector>

#include "puzzle/cut_path.h"
#include "puzzle/generator.h"
#include "puzzle/random.h"
#include "support/cut_solver.h"

namespace {

// A path the player can draw click by click, each click adding exactly its
// point under the game's own rule: a first point beside a block, then single
// usable steps and no point twice.
bool Clickable(const Board& board, const std::vector<LatticePoint>& path) {
  if (path.empty()) return false;
  CutPath drawn;
  for (size_t i = 0; i < path.size(); ++i) {
    AddCutPoint(board, drawn, path[i], 0);
    if (drawn.size() != i + 1 || drawn[i].column != path[i].column || drawn[i].row != path[i].row) return false;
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
