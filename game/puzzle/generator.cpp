/*
 * Builds a board of two pieces of equal weight. DifficultyTable picks block and heavy counts from
 * the level and two random draws, and two adjacent seeds are placed in the centre. The pieces then
 * grow by turns, one random free cell next to the growing piece at a time, until the planned cells
 * are placed or a piece can grow no further. Growth restarts from the same seeds until no piece is
 * walled in and the weights match. The board is the union of both pieces, and the report records
 * the draws and outcomes.
 */
#include "puzzle/generator.h"

#include "puzzle/random.h"

namespace {

// Counts every random number taken, for the report.
struct Draws {
  int64_t count = 0;
  int32_t Next(int32_t modulus) {
    ++count;
    return NextRandom() % modulus;
  }
};

bool InBoard(int column, int row) {
  return column >= 0 && column < kBoardSize && row >= 0 && row < kBoardSize;
}

constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

bool HasNeighbourIn(const Board& piece, int column, int row) {
  for (const auto& step : kSteps) {
    const int c = column + step[0];
    const int r = row + step[1];
    if (InBoard(c, r) && piece[CellIndex(c, r)] != kEmptyCell) return true;
  }
  return false;
}

bool IsFree(const Board& a, const Board& b, int column, int row) {
  const int index = CellIndex(column, row);
  return a[index] == kEmptyCell && b[index] == kEmptyCell;
}

int32_t Weight(const Board& piece) {
  int32_t weight = 0;
  // Cell values are weights: a piece of three normal blocks and one heavy block weighs 5.
  for (int8_t cell : piece) weight += cell;
  return weight;
}

}  // namespace

// s and q are the size and heavy draws. For example, level 3 with s = 60 gives 6 blocks and no
// heavy ones; any level outside 1 to 12 uses the default row.
Difficulty DifficultyTable(int32_t level, int32_t s, int32_t q) {
  switch (level) {
    case 1: return {4, 0};
    case 2: return {s < 50 ? 4 : 6, 0};
    case 3: return {s < 25 ? 4 : s < 75 ? 6 : 8, 0};
    case 4: return {s < 50 ? 6 : 8, 0};
    case 5: return {s < 25 ? 6 : s < 75 ? 8 : 10, 0};
    case 6: return {s < 25 ? 4 : s < 75 ? 6 : 8, q > 40 ? 1 : 0};
    case 7: return {s < 25 ? 6 : 8, q > 20 ? 1 : 0};
    case 8: return {s < 20 ? 8 : s < 60 ? 10 : 12, 0};
    case 9: return {s < 20 ? 8 : s < 60 ? 10 : 12, q > 20 ? 1 : 0};
    case 10: return {s < 25 ? 10 : s < 75 ? 12 : 14, 1};
    case 11: return {s < 33 ? 12 : s < 66 ? 14 : 16, q > 40 ? 1 : q < 20 ? 2 : 0};
    case 12: return {s < 20 ? 12 : s < 60 ? 14 : 16, q > 40 ? 2 : q < 20 ? 1 : 0};
    default:
      return {s < 10 ? 8 : s < 20 ? 10 : s < 40 ? 12 : s < 60 ? 14 : s < 80 ? 16 : s < 90 ? 18 : 20,
              q >= 90 ? 3 : q < 20 ? 1 : q < 80 ? 2 : 0};
  }
}

// A cell the piece could take next is empty in both pieces and edge-adjacent to this one.
bool PieceCanGrow(const Board& piece, const Board& other) {
  for (int column = 0; column < kBoardSize; ++column) {
    for (int row = 0; row < kBoardSize; ++row) {
      if (IsFree(piece, other, column, row) && HasNeighbourIn(piece, column, row)) return true;
    }
  }
  return false;
}

void GeneratePuzzle(Board& board, int32_t level) {
  PuzzleReport report;
  GeneratePuzzle(board, level, report);
}

void GeneratePuzzle(Board& board, int32_t level, PuzzleReport& report) {
  // Every field starts over, so a report reused across calls holds only this puzzle.
  report = PuzzleReport{};
  Draws draws;

  const int32_t sizeDraw = draws.Next(100);
  const int32_t heavyDraw = draws.Next(100);

  board.fill(kEmptyCell);
  Board pieceA = {};
  Board pieceB = {};
  int32_t heavyPlaced = 0;

  const Difficulty difficulty = DifficultyTable(level, sizeDraw, heavyDraw);
  const int32_t heavyCount = difficulty.heavyCount;
  // An odd heavy count takes one cell off: level 6 with s = 10 and q = 50 plans 4 blocks with 1
  // heavy, hence 3 cells.
  const int32_t cellCount = difficulty.blockCount - heavyCount % 2;

  // Two adjacent seeds in the central 2 x 2 cells.
  int seedA = 0;
  int seedB = 0;
  for (;;) {
    const int a = 2 + draws.Next(2);
    const int b = 2 + draws.Next(2);
    pieceA[CellIndex(a, b)] = kNormalBlock;
    const int a2 = 2 + draws.Next(2);
    const int b2 = 2 + draws.Next(2);
    // The three-block puzzle balances a heavy seed against two normal blocks.
    const bool heavySeed = cellCount == 3 && heavyCount == 1;
    pieceB[CellIndex(a2, b2)] = heavySeed ? kHeavyBlock : kNormalBlock;
    if (heavySeed) heavyPlaced = 1;
    // The same cell or diagonal neighbours are drawn again: (2, 3) with (3, 3) is accepted, but
    // (2, 2) with (3, 3) is not.
    const bool adjacent = (a == a2 && (b - b2 == 1 || b2 - b == 1)) ||
                          (b == b2 && (a - a2 == 1 || a2 - a == 1));
    if (adjacent) {
      seedA = CellIndex(a, b);
      seedB = CellIndex(a2, b2);
      report.seedColumnA = a;
      report.seedRowA = b;
      report.seedColumnB = a2;
      report.seedRowB = b2;
      break;
    }
    pieceA[CellIndex(a, b)] = kEmptyCell;
    pieceB[CellIndex(a2, b2)] = kEmptyCell;
    heavyPlaced = 0;
  }
  // A regrowth starts from the seeds exactly as they were placed. Only the
  // heavy seed differs from a normal block, and its puzzle never regrows.
  const int8_t seedValueB = pieceB[seedB];
  const int32_t seedHeavy = heavyPlaced;

  bool stoppedEarly = false;
  for (;;) {
    ++report.growths;
    pieceA.fill(kEmptyCell);
    pieceB.fill(kEmptyCell);
    pieceA[seedA] = kNormalBlock;
    pieceB[seedB] = seedValueB;
    heavyPlaced = seedHeavy;
    // The seeds count as the first two cells.
    int32_t placed = 2;
    bool turnA = true;
    bool walledIn = false;
    stoppedEarly = false;

    for (;;) {
      Board& own = turnA ? pieceA : pieceB;
      const Board& other = turnA ? pieceB : pieceA;
      // A piece boxed in by the other one would reject every draw; it is
      // caught here, before drawing, and the growth starts over.
      if (!PieceCanGrow(own, other)) {
        walledIn = true;
        break;
      }
      int column = 0;
      int row = 0;
      // PieceCanGrow has just returned true, so at least one cell passes this test.
      for (;;) {
        column = draws.Next(6);
        row = draws.Next(6);
        if (IsFree(own, other, column, row) && HasNeighbourIn(own, column, row)) break;
      }
      const int32_t roll = draws.Next(100);
      // The remaining heavy blocks are spread over the remaining cells. With 2 heavy left and 10
      // cells to go the chance is 20, so a roll below 20 places a heavy block; as many heavy
      // blocks as cells left gives 100.
      const int32_t chance = ((heavyCount - heavyPlaced) * 100) / (cellCount - placed);
      const int index = CellIndex(column, row);
      if (chance > roll) {
        own[index] = kHeavyBlock;
        ++heavyPlaced;
      } else {
        own[index] = kNormalBlock;
      }
      ++placed;

      if (!PieceCanGrow(own, other)) {
        stoppedEarly = true;
        // When growth stops at an odd total, the last placement loses one weight unit: a heavy
        // block becomes normal, and a normal one is removed.
        if (placed % 2 == 1) own[index] = own[index] == kHeavyBlock ? kNormalBlock : kEmptyCell;
        break;
      }
      if (placed == cellCount) break;
      turnA = !turnA;
    }

    if (walledIn) {
      ++report.walledIn;
      continue;
    }
    // Uneven weights also restart growth from the same seeds, but only the walled-in case is
    // counted.
    if (Weight(pieceA) == Weight(pieceB)) break;
  }

  // The pieces never share a cell, since every placement needs the cell empty in both.
  for (int i = 0; i < 36; ++i) board[i] = pieceA[i] != kEmptyCell ? pieceA[i] : pieceB[i];

  report.pieceA = pieceA;
  report.pieceB = pieceB;
  report.sizeDraw = sizeDraw;
  report.heavyDraw = heavyDraw;
  report.blockCount = difficulty.blockCount;
  report.heavyCount = heavyCount;
  report.cellCount = cellCount;
  report.stoppedEarly = stoppedEarly;
  report.draws = draws.count;
}
