// The cut the player draws along the grooves, point by point, and the rules
// it grows by.
#pragma once

#include <cstdint>
#include <vector>

#include "puzzle/board.h"

struct LatticePoint {
  int column;  // 0..6
  int row;     // 0..6
};

struct PathPoint {
  int32_t column;      // lattice column 0..6
  int32_t row;         // lattice row 0..6
  uint32_t addedTick;  // GetTickCount when appended
};

using CutPath = std::vector<PathPoint>;

// The lattice point whose 61 x 61 square (bounds included) holds screen
// position (x, y); false when none does.
bool LatticePointAt(int x, int y, LatticePoint& point);

// A click on a lattice point. The first point must touch a block; a later one
// in the last point's row or column appends the straight run to it when every
// step is usable and no point of the run is in the path yet. Appended points
// carry `tick`; any other click leaves the path as it is.
void AddCutPoint(const Board& board, CutPath& path, LatticePoint point, uint32_t tick);
