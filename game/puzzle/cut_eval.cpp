/*
 * Judges a confirmed cut. LabelRegions gives each block a piece label in one column-by-column
 * pass, merging labels as pieces meet and treating path edges on a block's left and top sides as
 * walls. MarkCutOff then flags the blocks labelled 1, and IsBalanced compares the weight of
 * flagged blocks with the weight of the rest.
 */
#include "puzzle/cut_eval.h"

#include <cstddef>

namespace {

// Where lattice point (column, row) sits in the path, or -1.
int PathPosition(const CutPath& path, int column, int row) {
  for (size_t k = 0; k < path.size(); ++k) {
    if (path[k].column == column && path[k].row == row) return static_cast<int>(k);
  }
  return -1;
}

// True when a neighbour of position k in the path is lattice point (column, row).
bool PathNeighbourIs(const CutPath& path, int k, int column, int row) {
  const auto is = [&](size_t at) { return path[at].column == column && path[at].row == row; };
  // Both neighbours are checked, so the direction the path was drawn in does not matter.
  if (k > 0 && is(static_cast<size_t>(k - 1))) return true;
  return static_cast<size_t>(k + 1) < path.size() && is(static_cast<size_t>(k + 1));
}

}  // namespace

bool LabelRegions(const Board& board, const CutPath& path, RegionLabels& labels) {
  for (int i = 0; i < 36; ++i) labels[i] = 0;
  int8_t counter = 0;
  const auto newLabel = [&]() { return ++counter; };

  // Columns go outside and rows inside, so the left and upper neighbours are always labelled
  // before the block itself.
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const int index = CellIndex(x, y);
      if (board[index] == kEmptyCell) continue;

      // Both sides looked at end at the block's top-left corner.
      bool leftCut = false;
      bool topCut = false;
      const int k = PathPosition(path, x, y);
      if (k >= 0) {
        // The left side runs from corner (x, y) to (x, y + 1) and the top side to (x + 1, y). A
        // side counts as cut only when the path steps along it directly.
        leftCut = PathNeighbourIs(path, k, x, y + 1);
        topCut = PathNeighbourIs(path, k, x + 1, y);
      }
      const bool leftBlock = x > 0 && board[CellIndex(x - 1, y)] != kEmptyCell;
      const bool upperBlock = y > 0 && board[CellIndex(x, y - 1)] != kEmptyCell;
      const int8_t leftLabel = leftBlock ? labels[CellIndex(x - 1, y)] : 0;
      const int8_t upperLabel = upperBlock ? labels[CellIndex(x, y - 1)] : 0;

      int8_t label = 0;
      // A cut side keeps the block apart from the neighbour behind it. With both sides cut it
      // starts a new piece; with one cut it joins the other neighbour when that holds a block.
      if (leftCut && topCut) {
        label = newLabel();
      } else if (topCut) {
        label = leftBlock ? leftLabel : newLabel();
      } else if (leftCut) {
        label = upperBlock ? upperLabel : newLabel();
      } else if (leftBlock && upperBlock) {
        if (leftLabel == upperLabel) {
          label = leftLabel;
        } else {
          // Two touching pieces merge into the lower label everywhere: for left 3 and upper 1,
          // every 3 becomes 1.
          const int8_t low = leftLabel < upperLabel ? leftLabel : upperLabel;
          const int8_t high = leftLabel < upperLabel ? upperLabel : leftLabel;
          for (int i = 0; i < 36; ++i) {
            if (labels[i] == high) labels[i] = low;
          }
          label = low;
        }
      } else if (upperBlock) {
        label = upperLabel;
      } else if (leftBlock) {
        label = leftLabel;
      } else {
        label = newLabel();
      }
      labels[index] = label;
    }
  }

  // Merging leaves gaps in the numbering, such as labels 1 and 3, so distinct values are counted
  // rather than read from the counter.
  int8_t distinct[36];
  int distinctCount = 0;
  for (int i = 0; i < 36; ++i) {
    if (labels[i] == 0) continue;
    bool seen = false;
    for (int j = 0; j < distinctCount && !seen; ++j) seen = distinct[j] == labels[i];
    if (!seen) distinct[distinctCount++] = labels[i];
  }
  return distinctCount == 2;
}

void MarkCutOff(Board& board, const RegionLabels& labels) {
  for (int i = 0; i < 36; ++i) {
    // Label 1 goes to the first block visited. Since merging always keeps the lower label, it
    // survives, and its piece is the one flagged.
    if (labels[i] == 1) board[i] = static_cast<int8_t>(board[i] | kCutOffFlag);
  }
}

bool IsBalanced(const Board& board) {
  int32_t cutOff = 0;
  int32_t remaining = 0;
  for (int8_t cell : board) {
    int32_t weight = 0;
    // Weight comes from the low bits and ignores the flag: a cut-off heavy block, 0x42, adds 2 to
    // cutOff.
    if (cell & 1) weight += 1;
    if (cell & 2) weight += 2;
    if (cell & kCutOffFlag) {
      cutOff += weight;
    } else {
      remaining += weight;
    }
  }
  return cutOff == remaining;
}

int32_t CountBlocks(const Board& board) {
  int32_t count = 0;
  for (int8_t cell : board) {
    if (cell != kEmptyCell) ++count;
  }
  return count;
}

int32_t CountHeavyBlocks(const Board& board) {
  int32_t count = 0;
  for (int8_t cell : board) {
    if (cell & 2) ++count;
  }
  return count;
}
