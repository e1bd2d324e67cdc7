// The player's hand on the cut: the mouse adds points, the undo key takes
// them back.
#pragma once

#include "puzzle/cut_path.h"

struct GameScene;

// The mouse step: a left click on a lattice point extends the path.
void ExtendCutPath(GameScene& scene, CutPath& path);

// The undo step: the undo key takes the last point back, with the cancel effect.
void UndoCutPoint(CutPath& path, GameScene& scene);
