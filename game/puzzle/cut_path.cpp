/*
 * Grows the cut path on the lattice of block corners. LatticePointAt turns a screen position into
 * a point. AddCutPoint either starts the path at a point touching a block or appends the straight
 * run to a new point in the last point's row or column.
 */
#include "puzzle/cut_path.h"

#include <cstddef>

namespace {

// The lattice has one more point per side than the board has cells.
constexpr int kLatticeSize = kBoardSize + 1;

bool IsBlock(const Board& board, int column, int row) {
  return column >= 0 && column < kBoardSize && row >= 0 && row < kBoardSize &&
         board[CellIndex(column, row)] != kEmptyCell;
}

// These are the four cells meeting at a lattice point; off-board ones count as empty.
bool BlockAroundPoint(const Board& board, int column, int row) {
  return IsBlock(board, column - 1, row - 1) || IsBlock(board, column, row - 1) ||
         IsBlock(board, column - 1, row) || IsBlock(board, column, row);
}

// A step runs between two cells; at the board's edge the missing side is the
// existing one. It is usable when either side holds a block.
bool StepUsable(const Board& board, int fromColumn, int fromRow, int toColumn, int toRow) {
  if (fromColumn == toColumn) {
    const int c = fromColumn;
    const int r = fromRow < toRow ? fromRow : toRow;
    // Clamping makes both sides the same cell at the edge: at c = 0 both look at column 0, and at
    // c = 6 both look at column 5.
    const int left = c == 0 ? 0 : c - 1;
    const int right = c == kBoardSize ? kBoardSize - 1 : c;
    return IsBlock(board, left, r) || IsBlock(board, right, r);
  }
  const int r = fromRow;
  const int c = fromColumn < toColumn ? fromColumn : toColumn;
  const int above = r == 0 ? 0 : r - 1;
  const int below = r == kBoardSize ? kBoardSize - 1 : r;
  return IsBlock(board, c, above) || IsBlock(board, c, below);
}

bool InPath(const CutPath& path, size_t length, int column, int row) {
  for (size_t i = 0; i < length; ++i) {
    if (path[i].column == column && path[i].row == row) return true;
  }
  return false;
}

void ExtendTowards(const Board& board, CutPath& path, int column, int row, uint32_t tick) {
  const PathPoint last = path.back();
  // A click on the last point, or off its row and column, is ignored.
  if (column == last.column && row == last.row) return;
  if (column != last.column && row != last.row) return;

  const int stepColumn = column > last.column ? 1 : column < last.column ? -1 : 0;
  const int stepRow = row > last.row ? 1 : row < last.row ? -1 : 0;
  const size_t length = path.size();
  int c = last.column;
  int r = last.row;
  // The whole run is checked before any point is added, so a blocked step or a crossing leaves the
  // path untouched.
  while (c != column || r != row) {
    const int nextColumn = c + stepColumn;
    const int nextRow = r + stepRow;
    if (InPath(path, length, nextColumn, nextRow)) return;
    if (!StepUsable(board, c, r, nextColumn, nextRow)) return;
    c = nextColumn;
    r = nextRow;
  }

  c = last.column;
  r = last.row;
  // Example: with last point (2, 3), a click at (5, 3) appends (3, 3), (4, 3) and (5, 3), all with
  // the same tick.
  while (c != column || r != row) {
    c += stepColumn;
    r += stepRow;
    path.push_back(PathPoint{c, r, tick});
  }
}

}  // namespace

bool LatticePointAt(int x, int y, LatticePoint& point) {
  for (int c = 0; c < kLatticeSize; ++c) {
    for (int r = 0; r < kLatticeSize; ++r) {
      // Each square spans 61 pixels centred on the point's screen position, 270 to 330 for column
      // 0. The squares do not overlap, so the scan order never matters.
      if (x >= 270 + 100 * c && x <= 330 + 100 * c && y >= 70 + 100 * r && y <= 130 + 100 * r) {
        point = LatticePoint{c, r};
        return true;
      }
    }
  }
  return false;
}

void AddCutPoint(const Board& board, CutPath& path, LatticePoint point, uint32_t tick) {
  if (path.empty()) {
    if (BlockAroundPoint(board, point.column, point.row)) {
      path.push_back(PathPoint{point.column, point.row, tick});
    }
  } else {
    ExtendTowards(board, path, point.column, point.row, tick);
  }
}
