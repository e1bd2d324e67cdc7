// The cut the player draws along the grooves, point by point.
#pragma once

#include <cstdint>
#include <vector>

struct GameScene;

struct PathPoint {
  int32_t column;      // lattice column 0..6
  int32_t row;         // lattice row 0..6
  uint32_t addedTick;  // GetTickCount when appended
};

using CutPath = std::vector<PathPoint>;

// The mouse step: a left click on a lattice point extends the path.
void ExtendCutPath(GameScene& scene, CutPath& path);

// The undo step: the undo key takes the last point back.
void UndoCutPoint(CutPath& path, GameScene& scene);
