#include "puzzle/cut_path.h"

#include "kit/kit.h"
#include "kit/win32.h"
#include "puzzle/game_record.h"

namespace {

constexpr int kLatticeSize = kBoardSize + 1;

bool IsBlock(const Board& board, int column, int row) {
  return column >= 0 && column < kBoardSize && row >= 0 && row < kBoardSize &&
         board[CellIndex(column, row)] != kEmptyCell;
}

// The lattice point whose 61 x 61 square (bounds included) holds the cursor.
bool HitLatticePoint(int x, int y, int& column, int& row) {
  for (int c = 0; c < kLatticeSize; ++c) {
    for (int r = 0; r < kLatticeSize; ++r) {
      if (x >= 270 + 100 * c && x <= 330 + 100 * c && y >= 70 + 100 * r && y <= 130 + 100 * r) {
        column = c;
        row = r;
        return true;
      }
    }
  }
  return false;
}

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

void ExtendTowards(const Board& board, CutPath& path, int column, int row) {
  const PathPoint last = path.back();
  if (column == last.column && row == last.row) return;
  if (column != last.column && row != last.row) return;

  const int stepColumn = column > last.column ? 1 : column < last.column ? -1 : 0;
  const int stepRow = row > last.row ? 1 : row < last.row ? -1 : 0;
  const size_t length = path.size();
  int c = last.column;
  int r = last.row;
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
  while (c != column || r != row) {
    c += stepColumn;
    r += stepRow;
    path.push_back(PathPoint{c, r, GetTickCount()});
  }
}

}  // namespace

void ExtendCutPath(GameScene& scene, CutPath& path) {
  if ((KitGetMouseButtons() & kKitMouseLeft) != 0) {
    int x = 0;
    int y = 0;
    KitGetMousePosition(&x, &y);
    int column = 0;
    int row = 0;
    if (HitLatticePoint(x, y, column, row)) {
      if (path.empty()) {
        if (BlockAroundPoint(scene.board, column, row)) {
          path.push_back(PathPoint{column, row, GetTickCount()});
        }
      } else {
        ExtendTowards(scene.board, path, column, row);
      }
    }
  }

  // Seen as released from now on, a held button extends the path only once.
  INPUT release = {};
  release.type = INPUT_MOUSE;
  release.mi = MOUSEINPUT{0, 0, 0, MOUSEEVENTF_LEFTUP, 0, 0};
  SendInput(1, &release, static_cast<int>(sizeof(INPUT)));
}

void UndoCutPoint(CutPath& path, GameScene& scene) {
  if (path.empty()) return;
  const uint32_t scan = MapVirtualKeyA(static_cast<uint32_t>(scene.context.undoKey), 0);
  if (KitIsKeyDown(static_cast<int>(scan)) == 0) return;

  path.pop_back();

  if (KitIsSoundPlaying(scene.cancelSe) == 1) KitStopSound(scene.cancelSe);
  KitPlaySound(scene.cancelSe, kKitPlayBackground, 1);

  // One press takes back one point.
  INPUT release = {};
  release.type = INPUT_KEYBOARD;
  release.ki = KEYBDINPUT{static_cast<uint16_t>(scene.context.undoKey), static_cast<uint16_t>(scan),
                          KEYEVENTF_KEYUP, 0, 0};
  SendInput(1, &release, static_cast<int>(sizeof(INPUT)));
}
