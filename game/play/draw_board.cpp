/*
 * Draws the middle layer of a frame from the scene's image handles and the cut path, changing
 * neither. Blocks, bands and points all take their places from CellScreenX and CellScreenY.
 */
#include "play/draw_board.h"

#include <cstddef>

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game_scene.h"
#include "puzzle/board.h"

namespace {

// Five 50 ms frames make the 250 ms pop-in; an older point stays on the last frame.
constexpr uint32_t kPointFrameTime = 50;   // ms per pop-in frame
constexpr int kPointFrameCount = 5;
constexpr int kPointOffset = 30;           // half the 60 x 60 point picture

}  // namespace

void DrawBoard(const GameScene& scene) {
  for (int column = 0; column < kBoardSize; ++column) {
    for (int row = 0; row < kBoardSize; ++row) {
      int8_t value = scene.board[CellIndex(column, row)];
      if (value <= 0) continue;
      // The mask drops the cut-off flag: a judged block looks as before.
      int frame = (value - 1) & 0x3F;
      // Only 1 and 2 are blocks with a picture; anything else would index past it.
      if (frame > 1) continue;
      KitDrawImage(CellScreenX(column), CellScreenY(row), scene.blockFrames[frame], 0);
    }
  }
}

void DrawCutSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int nx = 0;
  int ny = 0;
  if (x1 == x2) {
    nx = 1;
  } else {
    // A vertical segment is widened along x and a horizontal one along y. The sign only mirrors
    // the offsets, which are drawn on both sides anyway.
    ny = x2 > x1 ? 1 : -1;
  }
  for (int k = 0; k < 4; ++k) {
    // The colour pales with distance: k = 3 gives (255, 150, 150) three pixels either side of the
    // pure red centre line.
    KitColour colour = KitMakeColour(255, 50 * k, 50 * k);
    KitDrawLine(x1 + k * nx, y1 + k * ny, x2 + k * nx, y2 + k * ny, colour, 1);
    if (k > 0) KitDrawLine(x1 - k * nx, y1 - k * ny, x2 - k * nx, y2 - k * ny, colour, 1);
  }
}

void DrawCut(const CutPath& path) {
  // Written as i + 1 < size so an empty path does not wrap the unsigned bound; a single point
  // draws no band.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    DrawCutSegment(CellScreenX(path[i].column), CellScreenY(path[i].row),
                   CellScreenX(path[i + 1].column), CellScreenY(path[i + 1].row));
  }
}

void DrawPathPoints(const GameScene& scene, const CutPath& path) {
  uint32_t now = GetTickCount();
  for (const PathPoint& point : path) {
    // The unsigned difference keeps the age right across a tick wrap; an age of 120 ms picks frame
    // 2.
    uint32_t age = now - point.addedTick;
    uint32_t frame = age < kPointFrameTime * kPointFrameCount ? age / kPointFrameTime
                                                              : kPointFrameCount - 1;
    KitDrawImage(CellScreenX(point.column) - kPointOffset, CellScreenY(point.row) - kPointOffset,
                 scene.pointFrames[frame], 1);
  }
}
