/*
 * Checks the cut evaluator on worked boards. LabelRegions splits the blocks along a path of
 * lattice points and returns whether exactly two regions result. MarkCutOff then flags every cell
 * of region 1, IsBalanced compares the flagged weight with the rest, and CountBlocks and
 * CountHeavyBlocks must give the same counts with or without flags. Each case lists every block
 * under its expected label, so any cell it leaves out must get label 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "puzzle/cut_eval.h"
#include "puzzle_test_util.h"

namespace {

// Labels need not be consecutive: the fourteen-block case expects 1 and 3 and no 2.
struct Region {
  int8_t label;
  Cells cells;
};

struct EvalCase {
  std::string name;
  Board board;
  Cells path;
  bool twoRegions;
  std::vector<Region> regions;   // every block, by its expected label
  // Weight decides, not the number of blocks: a lone heavy block balances two normal ones, but a
  // heavy block and a normal one do not balance one normal block.
  bool balanced;                 // after MarkCutOff, when two regions
  int32_t blocks, heavy;
};

const Board kFourBlocks = MakeBoard({{1, 2}, {2, 2}, {3, 2}, {3, 3}});
// The second list holds heavy blocks, as the heavy counts of 1 and 2 for these boards show.
const Board kHeavySeed = MakeBoard({{3, 3}, {4, 3}}, {{2, 3}});
const Board kFourteenBlocks =
    MakeBoard({{4, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 4}, {4, 4}, {5, 4}, {2, 5}, {3, 5}},
              {{4, 2}, {3, 4}});

// With all 36 cells normal, a straight cut down lattice column 3 leaves 18 blocks against 18.
Board FullBoard() {
  Board board;
  board.fill(kNormalBlock);
  return board;
}

std::vector<EvalCase> Cases() {
  // In the three-sided case, the block at (2, 2) is cut off from both of its neighbours, which
  // makes three regions. A path along the outline separates nothing and leaves one region.
  return {
      {"four blocks, empty path", kFourBlocks, {}, false,
       {{1, {{1, 2}, {2, 2}, {3, 2}, {3, 3}}}}, false, 4, 0},
      {"four blocks, one step", kFourBlocks, {{3, 2}, {3, 3}}, true,
       {{1, {{1, 2}, {2, 2}}}, {2, {{3, 2}, {3, 3}}}}, true, 4, 0},
      {"four blocks, around the right pair", kFourBlocks, {{3, 2}, {3, 3}, {3, 4}, {4, 4}, {4, 3}, {4, 2}}, true,
       {{1, {{1, 2}, {2, 2}}}, {2, {{3, 2}, {3, 3}}}}, true, 4, 0},
      {"four blocks, three sides of one block", kFourBlocks, {{2, 2}, {2, 3}, {3, 3}, {3, 2}}, false,
       {{1, {{1, 2}}}, {2, {{2, 2}}}, {3, {{3, 2}, {3, 3}}}}, false, 4, 0},
      {"four blocks, along the outline only", kFourBlocks, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}}, false,
       {{1, {{1, 2}, {2, 2}, {3, 2}, {3, 3}}}}, false, 4, 0},
      {"heavy seed, heavy block alone", kHeavySeed, {{3, 3}, {3, 4}}, true,
       {{1, {{2, 3}}}, {2, {{3, 3}, {4, 3}}}}, true, 3, 1},
      {"heavy seed, last block alone", kHeavySeed, {{4, 3}, {4, 4}}, true,
       {{1, {{2, 3}, {3, 3}}}, {2, {{4, 3}}}}, false, 3, 1},
      {"fourteen blocks, merged labels", kFourteenBlocks,
       {{5, 4}, {5, 3}, {5, 2}, {4, 2}, {3, 2}, {3, 3}, {3, 4}, {4, 4}}, true,
       {{1, {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 4}, {4, 4}, {5, 4}, {2, 5}, {3, 5}, {4, 2}, {3, 4}}},
        {3, {{4, 1}}}},
       false, 14, 2},
      {"no block at all", Board{}, {{3, 2}, {3, 3}}, false, {}, false, 0, 0},
      {"full board, cut straight down the middle", FullBoard(),
       {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}, true,
       {{1, Blocks(MakeBoard({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4},
                              {1, 5}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}))},
        {2, Blocks(MakeBoard({{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                              {4, 5}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}))}},
       true, 36, 0},
  };
}

int8_t LabelAt(const RegionLabels& labels, const Cell& cell) {
  return labels[CellIndex(cell.first, cell.second)];
}

TEST(CutEvaluation, WorkedExamples) {
  for (const EvalCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Board board = c.board;
    RegionLabels labels;
    // The cells start at 99, so the check below proves that every cell is rewritten, with empty
    // cells set to 0.
    labels.fill(99);   // stale labels from an earlier cut
    EXPECT_EQ(LabelRegions(board, MakePath(c.path), labels), c.twoRegions);

    int8_t expectedLabels[36] = {};
    for (const Region& region : c.regions) {
      for (const Cell& cell : region.cells) expectedLabels[CellIndex(cell.first, cell.second)] = region.label;
    }
    for (int i = 0; i < 36; ++i) EXPECT_EQ(labels[i], expectedLabels[i]) << "cell " << i;

    EXPECT_EQ(CountBlocks(board), c.blocks);
    EXPECT_EQ(CountHeavyBlocks(board), c.heavy);
    if (!c.twoRegions) continue;

    MarkCutOff(board, labels);
    for (int i = 0; i < 36; ++i) {
      const int8_t original = c.board[i];
      // Only region 1 gains kCutOffFlag; empty cells and region-2 cells must stay as they were.
      const int8_t expected = expectedLabels[i] == 1 ? static_cast<int8_t>(original | kCutOffFlag) : original;
      EXPECT_EQ(board[i], expected) << "cell " << i;
    }
    EXPECT_EQ(IsBalanced(board), c.balanced);
    // The counts describe the whole board, flags or not.
    EXPECT_EQ(CountBlocks(board), c.blocks);
    EXPECT_EQ(CountHeavyBlocks(board), c.heavy);
  }
}

TEST(CutEvaluation, ThePathMayRunEitherWay) {
  CutPath path = MakePath({{5, 4}, {5, 3}, {5, 2}, {4, 2}, {3, 2}, {3, 3}, {3, 4}, {4, 4}});
  RegionLabels forward;
  ASSERT_TRUE(LabelRegions(kFourteenBlocks, path, forward));
  // Run in reverse, the path must give the same label numbers, not just the same split.
  std::reverse(path.begin(), path.end());
  RegionLabels backward;
  ASSERT_TRUE(LabelRegions(kFourteenBlocks, path, backward));
  for (int i = 0; i < 36; ++i) EXPECT_EQ(backward[i], forward[i]) << "cell " << i;
}

TEST(CutEvaluation, ManySeparateBlocksAreMoreThanTwoRegions) {
  Cells chequered;
  for (int column = 0; column < 6; ++column) {
    for (int row = 0; row < 6; ++row) {
      // The 18 squares with even column + row touch only at corners, and each must end up with its
      // own label.
      if ((column + row) % 2 == 0) chequered.emplace_back(column, row);
    }
  }
  RegionLabels labels;
  EXPECT_FALSE(LabelRegions(MakeBoard(chequered), {}, labels));
  std::set<int> distinct;
  for (const Cell& cell : chequered) distinct.insert(LabelAt(labels, cell));
  EXPECT_EQ(distinct.size(), chequered.size());
  // Labels start at 1, and cell (0, 0) takes the first one.
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(LabelAt(labels, {0, 0}), 1);
}

TEST(IsBalanced, WithoutFlagsComparesNothingWithTheWholeWeight) {
  EXPECT_TRUE(IsBalanced(Board{}));   // empty board: 0 against 0
  // With no flags, kFourBlocks weighs 0 flagged against 4 unflagged.
  EXPECT_FALSE(IsBalanced(kFourBlocks));
}

TEST(IsBalanced, CountsWeightsNotBlocks) {
  // One flagged heavy block against two normal ones.
  Board board = MakeBoard({{3, 3}, {4, 3}});
  board[CellIndex(2, 3)] = kHeavyBlock | kCutOffFlag;
  EXPECT_TRUE(IsBalanced(board));
  // Now the unflagged side holds one normal and one heavy block, worth three normal ones against
  // the flagged block's two, so the board is no longer balanced.
  board[CellIndex(4, 3)] = kHeavyBlock;
  EXPECT_FALSE(IsBalanced(board));
  EXPECT_EQ(CountBlocks(board), 3);
  EXPECT_EQ(CountHeavyBlocks(board), 2);
}

}  // namespace
