#pragma once

#include <cstdint>

#include "puzzle/board.h"

// Fills the board with two connected pieces of equal weight for the level.
void GeneratePuzzle(Board& board, int32_t level);
