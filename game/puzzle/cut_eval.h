// Judging a confirmed cut.
#pragma once

#include <array>
#include <cstdint>

#include "puzzle/board.h"
#include "puzzle/cut_path.h"

// One label a cell, laid out as the board: which piece a block fell in, 0
// where there is no block.
using RegionLabels = std::array<int8_t, 36>;

// Labels the blocks by the pieces the path cuts the board into; true when
// there are exactly two.
bool LabelRegions(const Board& board, const CutPath& path, RegionLabels& labels);
// Flags the blocks labelled 1 as cut off.
void MarkCutOff(Board& board, const RegionLabels& labels);
bool IsBalanced(const Board& board);
int32_t CountBlocks(const Board& board);
int32_t CountHeavyBlocks(const Board& board);
