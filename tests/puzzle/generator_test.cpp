/*
 * Tests the seeded random sequence, the difficulty table that turns a level and two draws into a
 * block count and a heavy-block count, and GeneratePuzzle, which grows two pieces from adjacent
 * seed cells into one board. Worked examples pin exact boards for given seeds. Property tests
 * generate thousands of boards per level and check each through CheckBoard against the
 * PuzzleReport the generator fills in. The random state is shared, so each test reseeds before
 * generating, and one test checks that report.draws matches how far the sequence moved on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <set>

#include "puzzle/generator.h"
#include "puzzle/random.h"
#include "puzzle_test_util.h"

namespace {

// Seed 1 must yield exactly these first six values.
TEST(Random, SeededWithOneGivesTheKnownSequence) {
  SeedRandom(1);
  for (int32_t expected : {41, 18467, 6334, 26500, 19169, 15724}) EXPECT_EQ(NextRandom(), expected);
}

TEST(Random, ReseedingRepeatsTheSequenceAndValuesStayIn15Bits) {
  // Zero, one, and the largest signed and unsigned 32-bit seeds.
  for (uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SeedRandom(seed);
    std::vector<int32_t> first;
    for (int i = 0; i < 1000; ++i) {
      first.push_back(NextRandom());
      ASSERT_GE(first.back(), 0);
      ASSERT_LE(first.back(), 32767);
    }
    SeedRandom(seed);
    for (int32_t value : first) ASSERT_EQ(NextRandom(), value) << "seed " << seed;
  }
}

// One expected row: the level and both draws in, the block and heavy counts out.
struct TableCase {
  int32_t level, sizeDraw, heavyDraw, blocks, heavy;
};

TEST(DifficultyTable, BoundariesOfEveryRow) {
  // Neighbouring draws sit on either side of each threshold; for example, level 3 gives 4 blocks
  // at draw 24 and 6 at draw 25. Levels 0, 13, -5, INT32_MIN and INT32_MAX check the rows chosen
  // for levels outside 1 to 12.
  const TableCase cases[] = {
      {1, 0, 0, 4, 0},      {1, 99, 99, 4, 0},
      {2, 49, 0, 4, 0},     {2, 50, 99, 6, 0},
      {3, 24, 0, 4, 0},     {3, 25, 0, 6, 0},     {3, 74, 0, 6, 0},   {3, 75, 0, 8, 0},
      {4, 49, 0, 6, 0},     {4, 50, 0, 8, 0},
      {5, 24, 0, 6, 0},     {5, 25, 0, 8, 0},     {5, 74, 0, 8, 0},   {5, 75, 0, 10, 0},
      {6, 24, 40, 4, 0},    {6, 25, 41, 6, 1},    {6, 75, 99, 8, 1},
      {7, 24, 20, 6, 0},    {7, 25, 21, 8, 1},
      {8, 19, 99, 8, 0},    {8, 20, 99, 10, 0},   {8, 59, 0, 10, 0},  {8, 60, 0, 12, 0},
      {9, 19, 20, 8, 0},    {9, 20, 21, 10, 1},   {9, 60, 0, 12, 0},
      {10, 24, 0, 10, 1},   {10, 25, 99, 12, 1},  {10, 75, 50, 14, 1},
      {11, 32, 19, 12, 2},  {11, 33, 20, 14, 0},  {11, 65, 40, 14, 0}, {11, 66, 41, 16, 1},
      {12, 19, 19, 12, 1},  {12, 20, 20, 14, 0},  {12, 59, 40, 14, 0}, {12, 60, 41, 16, 2},
      {0, 9, 19, 8, 1},     {0, 10, 20, 10, 2},   {0, 19, 79, 10, 2}, {0, 20, 80, 12, 0},
      {13, 39, 89, 12, 0},  {13, 40, 90, 14, 3},  {13, 59, 99, 14, 3},
      {-5, 60, 0, 16, 1},   {-5, 79, 0, 16, 1},   {-5, 80, 0, 18, 1}, {-5, 89, 0, 18, 1},
      {-5, 90, 0, 20, 1},   {INT32_MIN, 99, 0, 20, 1}, {INT32_MAX, 0, 90, 8, 3},
  };
  for (const TableCase& c : cases) {
    const Difficulty d = DifficultyTable(c.level, c.sizeDraw, c.heavyDraw);
    EXPECT_EQ(d.blockCount, c.blocks) << "level " << c.level << " s " << c.sizeDraw << " q " << c.heavyDraw;
    EXPECT_EQ(d.heavyCount, c.heavy) << "level " << c.level << " s " << c.sizeDraw << " q " << c.heavyDraw;
  }
}

// Everything one generation is expected to report for a seed and level, with pieces and heavy
// blocks as cell lists in board order.
struct WorkedExample {
  uint32_t seed;
  int32_t level;
  int32_t sizeDraw, heavyDraw;
  Cell seedA, seedB;
  Cells pieceA, pieceB, heavy;
};

TEST(GeneratePuzzle, WorkedExamples) {
  // The first two examples share seed 1, and so the draws 41 and 67 and the seeds (2, 2) and (3,
  // 2); only the level changes the counts. In the third, level 6 with draws 3 and 79 asks for 4
  // blocks, one of them heavy; the heavy cell in piece B counts double, so three cells are enough
  // and both pieces weigh 2.
  const WorkedExample examples[] = {
      {1, 1, 41, 67, {2, 2}, {3, 2}, {{1, 2}, {2, 2}}, {{3, 2}, {3, 3}}, {}},
      {1, 12, 41, 67, {2, 2}, {3, 2},
       {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {2, 4}},
       {{2, 5}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 1}, {4, 2}},
       {{0, 3}, {4, 1}}},
      {20, 6, 3, 79, {3, 3}, {2, 3}, {{3, 3}, {4, 3}}, {{2, 3}}, {{2, 3}}},
  };
  for (const WorkedExample& e : examples) {
    SCOPED_TRACE(testing::Message() << "seed " << e.seed << " level " << e.level);
    SeedRandom(e.seed);
    Board board;
    // Every cell starts as 0x55, so any cell the generator failed to rewrite would break the block
    // comparison.
    board.fill(0x55);
    PuzzleReport report;
    GeneratePuzzle(board, e.level, report);
    EXPECT_EQ(report.sizeDraw, e.sizeDraw);
    EXPECT_EQ(report.heavyDraw, e.heavyDraw);
    EXPECT_EQ(Cell(report.seedColumnA, report.seedRowA), e.seedA);
    EXPECT_EQ(Cell(report.seedColumnB, report.seedRowB), e.seedB);
    EXPECT_EQ(Blocks(report.pieceA), e.pieceA);
    EXPECT_EQ(Blocks(report.pieceB), e.pieceB);
    Cells all = e.pieceA;
    all.insert(all.end(), e.pieceB.begin(), e.pieceB.end());
    EXPECT_EQ(Blocks(board), Sorted(all));
    EXPECT_EQ(HeavyBlocks(board), e.heavy);
    // Each example needs one growth and never stops early, so no walled-in piece is met.
    EXPECT_EQ(report.growths, 1);
    EXPECT_FALSE(report.stoppedEarly);
  }
}

// The level-1 board of seed 1 seen as values, the way the tool prints it.
TEST(GeneratePuzzle, FirstBoardOfSeedOneCellByCell) {
  SeedRandom(1);
  Board board;
  GeneratePuzzle(board, 1);
  std::string digits;
  // Each cell becomes one character, 0 for empty and 1 for a normal block, in the board's storage
  // order.
  for (int8_t cell : board) digits += static_cast<char>('0' + cell);
  EXPECT_EQ(digits, "000000001000001000001100000000000000");
}

// The report's draw count must be exactly how far the sequence moved on.
TEST(GeneratePuzzle, ReportsTheDrawsItMade) {
  for (int32_t level : {1, 6, 12, 0}) {
    SeedRandom(7);
    std::vector<int32_t> sequence;
    // Records 200000 values of seed 7 in advance, then generates 50 boards from the same seed and
    // adds up report.draws. The next value must be the recorded one at that offset, so any draw
    // made but not counted would shift it.
    for (int i = 0; i < 200000; ++i) sequence.push_back(NextRandom());
    SeedRandom(7);
    size_t used = 0;
    for (int n = 0; n < 50; ++n) {
      Board board;
      PuzzleReport report;
      GeneratePuzzle(board, level, report);
      used += static_cast<size_t>(report.draws);
      // Keeps the summed offset inside the recorded sequence.
      ASSERT_LT(used, sequence.size());
    }
    EXPECT_EQ(NextRandom(), sequence[used]) << "level " << level;
  }
}

// The overload without a report must make the same draws and boards; the value drawn after 200
// boards also checks that both consume the same amount.
TEST(GeneratePuzzle, PlainCallMakesTheSameBoardsAsTheReportingOne) {
  for (int32_t level : {1, 7, 11, 13}) {
    SeedRandom(123);
    std::vector<Board> plain(200);
    for (Board& board : plain) GeneratePuzzle(board, level);
    const int32_t nextAfterPlain = NextRandom();
    SeedRandom(123);
    for (const Board& expected : plain) {
      Board board;
      PuzzleReport report;
      GeneratePuzzle(board, level, report);
      ASSERT_EQ(board, expected) << "level " << level;
    }
    EXPECT_EQ(NextRandom(), nextAfterPlain);
  }
}

// Breadth-first search over side-by-side steps from the first block. Returns true only when every
// non-empty cell is reached, and false for a board with no blocks.
bool Connected(const Board& piece) {
  const Cells cells = Blocks(piece);
  if (cells.empty()) return false;
  // 36 cells, for the 6 by 6 board that the bounds check below assumes.
  bool seen[36] = {};
  std::deque<Cell> queue{cells.front()};
  seen[CellIndex(cells.front().first, cells.front().second)] = true;
  size_t reached = 0;
  while (!queue.empty()) {
    const Cell cell = queue.front();
    queue.pop_front();
    ++reached;
    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& step : steps) {
      const int c = cell.first + step[0];
      const int r = cell.second + step[1];
      if (c < 0 || c >= 6 || r < 0 || r >= 6) continue;
      const int index = CellIndex(c, r);
      if (piece[index] == kEmptyCell || seen[index]) continue;
      seen[index] = true;
      queue.emplace_back(c, r);
    }
  }
  return reached == cells.size();
}

// Sums the cell values, so a heavy block adds its larger value; used to check that both pieces
// balance.
int32_t Weight(const Board& board) {
  int32_t weight = 0;
  for (int8_t cell : board) weight += cell;
  return weight;
}

// Everything every generated board must satisfy, whatever the level.
void CheckBoard(const Board& board, const PuzzleReport& report, int32_t level) {
  // Built from the two pieces; it must equal the board, so the board holds the pieces and nothing
  // else.
  Board both = {};
  for (int i = 0; i < 36; ++i) {
    ASSERT_TRUE(board[i] >= 0 && board[i] <= 2) << "cell " << i;
    ASSERT_FALSE(report.pieceA[i] != kEmptyCell && report.pieceB[i] != kEmptyCell) << "cell " << i;
    both[i] = report.pieceA[i] != kEmptyCell ? report.pieceA[i] : report.pieceB[i];
  }
  ASSERT_EQ(board, both);
  ASSERT_TRUE(Connected(report.pieceA));
  ASSERT_TRUE(Connected(report.pieceB));
  ASSERT_TRUE(Connected(board));   // the pieces touch
  ASSERT_EQ(Weight(report.pieceA), Weight(report.pieceB));

  // Adjacent seeds in the central 2 x 2, each in its own piece.
  for (int v : {report.seedColumnA, report.seedRowA, report.seedColumnB, report.seedRowB}) {
    ASSERT_TRUE(v == 2 || v == 3);
  }
  ASSERT_EQ(std::abs(report.seedColumnA - report.seedColumnB) + std::abs(report.seedRowA - report.seedRowB), 1);
  ASSERT_NE(report.pieceA[CellIndex(report.seedColumnA, report.seedRowA)], kEmptyCell);
  ASSERT_NE(report.pieceB[CellIndex(report.seedColumnB, report.seedRowB)], kEmptyCell);

  const Difficulty expected = DifficultyTable(level, report.sizeDraw, report.heavyDraw);
  ASSERT_EQ(report.blockCount, expected.blockCount);
  ASSERT_EQ(report.heavyCount, expected.heavyCount);
  // With an odd heavy count, one cell fewer than the block count: 4 blocks with 1 heavy gives 3
  // cells, since the heavy cell counts double.
  ASSERT_EQ(report.cellCount, expected.blockCount - expected.heavyCount % 2);

  const Cells heavy = HeavyBlocks(board);
  // A board that stopped early may hold fewer cells and heavy blocks than asked for; otherwise
  // both counts are exact.
  if (!report.stoppedEarly) {
    ASSERT_EQ(static_cast<int32_t>(Blocks(board).size()), report.cellCount);
    ASSERT_EQ(static_cast<int32_t>(heavy.size()), report.heavyCount);
    // Piece A grows first, so it has the odd cell.
    ASSERT_EQ(Blocks(report.pieceA).size(), static_cast<size_t>((report.cellCount + 1) / 2));
    ASSERT_EQ(Blocks(report.pieceB).size(), static_cast<size_t>(report.cellCount / 2));
    // With three heavy blocks, two of them must be in piece B.
    if (report.heavyCount == 3) {
      ASSERT_EQ(HeavyBlocks(report.pieceB).size(), 2u);
    }
  } else {
    ASSERT_LE(static_cast<int32_t>(Blocks(board).size()), report.cellCount);
    ASSERT_LE(static_cast<int32_t>(heavy.size()), report.heavyCount);
  }
  // A lone heavy block must be in piece B.
  if (heavy.size() == 1) {
    ASSERT_NE(report.pieceB[CellIndex(heavy[0].first, heavy[0].second)], kEmptyCell);
  }
}

class GeneratorProperties : public testing::TestWithParam<int32_t> {};

TEST_P(GeneratorProperties, EveryBoardOfManySeeds) {
  const int32_t level = GetParam();
  int boards = 0;
  for (uint32_t seed : {1u, 2u, 99u, 31337u, 0xDEADBEEFu}) {
    SeedRandom(seed);
    for (int n = 0; n < 2000; ++n) {
      Board board;
      // 0x7F is outside the 0 to 2 range that CheckBoard allows, so any cell left unwritten fails.
      board.fill(0x7F);
      PuzzleReport report;
      GeneratePuzzle(board, level, report);
      ASSERT_NO_FATAL_FAILURE(CheckBoard(board, report, level))
          << "seed " << seed << " board " << n << " level " << level;
      ++boards;
    }
  }
  // 5 seeds times 2000 boards; a smaller total means a loop was cut short.
  EXPECT_EQ(boards, 10000);
}

// Levels 1 to 12, plus 0, 13 and -5.
INSTANTIATE_TEST_SUITE_P(Levels, GeneratorProperties,
                         testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, -5));

// At level 1, every board has four normal blocks within columns and rows 1 to 4.
TEST(GeneratePuzzle, LevelOneStaysInsideTheMiddleFourByFour) {
  SeedRandom(5);
  for (int n = 0; n < 5000; ++n) {
    Board board;
    GeneratePuzzle(board, 1);
    const Cells blocks = Blocks(board);
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_TRUE(HeavyBlocks(board).empty());
    for (const Cell& cell : blocks) {
      ASSERT_TRUE(cell.first >= 1 && cell.first <= 4 && cell.second >= 1 && cell.second <= 4);
    }
  }
}

TEST(GeneratePuzzle, LevelsWithoutHeavyBlocksSplitIntoEqualHalves) {
  // These levels are expected never to produce heavy blocks, so both pieces must have the same
  // number of cells.
  for (int32_t level : {1, 2, 3, 4, 5, 8}) {
    SeedRandom(77);
    for (int n = 0; n < 1000; ++n) {
      Board board;
      PuzzleReport report;
      GeneratePuzzle(board, level, report);
      ASSERT_TRUE(HeavyBlocks(board).empty()) << "level " << level;
      ASSERT_EQ(Blocks(report.pieceA).size(), Blocks(report.pieceB).size()) << "level " << level;
    }
  }
}

// Level 10's table rows give 10, 12 or 14 blocks with one heavy block, so the boards hold 9, 11 or
// 13 cells, and all three must appear.
TEST(GeneratePuzzle, OddBlockCountsWithOneHeavyBlock) {
  SeedRandom(10);
  std::set<size_t> sizes;
  for (int n = 0; n < 2000; ++n) {
    Board board;
    GeneratePuzzle(board, 10);
    ASSERT_EQ(HeavyBlocks(board).size(), 1u);
    sizes.insert(Blocks(board).size());
  }
  EXPECT_EQ(sizes, (std::set<size_t>{9, 11, 13}));
}

// Eight guard bytes on each side of the board catch any write past either end.
TEST(GeneratePuzzle, OverwritesOnlyTheBoard) {
  struct Guarded {
    int8_t before[8];
    Board board;
    int8_t after[8];
  } guarded;
  std::fill(std::begin(guarded.before), std::end(guarded.before), int8_t{0x33});
  std::fill(std::begin(guarded.after), std::end(guarded.after), int8_t{0x33});
  guarded.board.fill(0x47);   // flagged blocks of an earlier judged cut
  SeedRandom(3);
  GeneratePuzzle(guarded.board, 9);
  for (int8_t cell : guarded.board) ASSERT_TRUE(cell >= 0 && cell <= 2);
  for (int8_t guard : guarded.before) EXPECT_EQ(guard, 0x33);
  for (int8_t guard : guarded.after) EXPECT_EQ(guard, 0x33);
}

// Each case places both pieces and expects whether the first can still grow into a free
// side-by-side cell on the board; an empty first piece gives false.
TEST(PieceCanGrow, SeesAWalledInPiece) {
  struct Case {
    Cells own, other;
    bool canGrow;
  };
  const Case cases[] = {
      // Seeds in the middle always have room.
      {{{2, 2}}, {{3, 2}}, true},
      // Two cells in the top-left corner, boxed in by the other piece.
      {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 2}}, false},
      // One free neighbour left.
      {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}, true},
      // Along the bottom edge, a single gap at the end.
      {{{0, 5}, {1, 5}, {2, 5}}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}}, true},
      {{{0, 5}, {1, 5}, {2, 5}}, {{0, 4}, {1, 4}, {2, 4}, {3, 5}}, false},
      // An empty piece has nothing to grow from.
      {{}, {{2, 2}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PieceCanGrow(MakeBoard(c.own), MakeBoard(c.other)), c.canGrow)
        << "own cells " << c.own.size() << ", other cells " << c.other.size();
  }
}

// A growth that walls the piece to grow in is given up and grown again, and
// the board that comes out is as sound as any other.
TEST(GeneratePuzzle, LeavesAWalledInPosition) {
  // Looks for one walled-in board at level 12 and one at level 0, reseeding with 1 for each; found
  // counts both.
  int found = 0;
  for (int32_t level : {12, 0}) {
    SeedRandom(1);
    for (int n = 0; n < 40000 && found < 2; ++n) {
      Board board;
      PuzzleReport report;
      GeneratePuzzle(board, level, report);
      if (report.walledIn == 0) continue;
      ++found;
      // Each walled-in growth is given up and grown again, so there is at least one growth more
      // than walledIn.
      EXPECT_GE(report.growths, report.walledIn + 1);
      ASSERT_NO_FATAL_FAILURE(CheckBoard(board, report, level)) << "board " << n;
      break;
    }
  }
  EXPECT_EQ(found, 2) << "no walled-in growth met; the search range needs widening";
}

}  // namespace
