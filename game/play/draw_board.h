// The middle of a game frame: the blocks, the red cut band and the path points.
#pragma once

#include <cstdint>

#include "puzzle/cut_path.h"

struct GameScene;

// The blocks of scene.board; a cut-off block keeps its picture.
void DrawBoard(const GameScene& scene);

// One band for each pair of consecutive points.
void DrawCut(const CutPath& path);

// A band 7 pixels wide, deep red in the middle and paler towards the edges,
// between two pixel positions on one row or one column.
void DrawCutSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The points in path order, each popping in over its first 250 ms.
void DrawPathPoints(const GameScene& scene, const CutPath& path);
