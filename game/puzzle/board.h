// The 6 x 6 slab: 36 signed 8-bit cells stored column by column.
#pragma once

#include <array>
#include <cstdint>

using Board = std::array<int8_t, 36>;

constexpr int8_t kEmptyCell = 0;
constexpr int8_t kNormalBlock = 1;
constexpr int8_t kHeavyBlock = 2;
constexpr int8_t kCutOffFlag = 0x40;

constexpr int kBoardSize = 6;

// Cell (column, row) is element 6 * column + row.
constexpr int CellIndex(int column, int row) { return column * kBoardSize + row; }

// Screen position of cell (column, row), also of lattice point (column, row).
constexpr int CellScreenX(int column) { return 300 + 100 * column; }
constexpr int CellScreenY(int row) { return 100 + 100 * row; }
