// A player's search for a cut: lattice points that AddCutPoint accepts one
// click at a time and that split the blocks into two connected pieces.
#pragma once

#include <vector>

#include "puzzle/board.h"
#include "puzzle/cut_path.h"

// Finds a cut into exactly two connected pieces: of equal weight when
// `balanced`, of different weights otherwise. The path starts on a point
// touching a block, moves one usable step at a time and never repeats a point;
// it is checked with the game's own cut evaluation. False when no such cut
// exists (or the search gave up on a board far larger than any puzzle).
bool FindCut(const Board& board, bool balanced, std::vector<LatticePoint>& path);

// True when the path, confirmed on the board, makes two pieces whose balance
// is `balanced`; judged by the game's own cut evaluation.
bool CutJudgedAs(const Board& board, const std::vector<LatticePoint>& path, bool balanced);
