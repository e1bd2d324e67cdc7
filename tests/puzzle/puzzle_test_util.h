// Small helpers for the puzzle tests: boards and paths written as cell lists.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "puzzle/board.h"
#include "puzzle/cut_path.h"

using Cell = std::pair<int, int>;   // (column, row)
using Cells = std::vector<Cell>;

inline Board MakeBoard(const Cells& normal, const Cells& heavy = {}) {
  Board board = {};
  for (const Cell& cell : normal) board[CellIndex(cell.first, cell.second)] = kNormalBlock;
  for (const Cell& cell : heavy) board[CellIndex(cell.first, cell.second)] = kHeavyBlock;
  return board;
}

inline CutPath MakePath(const Cells& points) {
  CutPath path;
  for (const Cell& point : points) path.push_back(PathPoint{point.first, point.second, 0});
  return path;
}

inline Cells PathCells(const CutPath& path) {
  Cells cells;
  for (const PathPoint& point : path) cells.emplace_back(point.column, point.row);
  return cells;
}

// Cells of the board whose value satisfies the test, in board order.
template <typename Test>
Cells CellsWhere(const Board& board, Test test) {
  Cells cells;
  for (int column = 0; column < kBoardSize; ++column) {
    for (int row = 0; row < kBoardSize; ++row) {
      if (test(board[CellIndex(column, row)])) cells.emplace_back(column, row);
    }
  }
  return cells;
}

inline Cells Blocks(const Board& board) {
  return CellsWhere(board, [](int8_t value) { return value != kEmptyCell; });
}

inline Cells HeavyBlocks(const Board& board) {
  return CellsWhere(board, [](int8_t value) { return (value & 2) != 0; });
}

// Sorted in board order, as CellsWhere returns them.
inline Cells Sorted(Cells cells) {
  std::sort(cells.begin(), cells.end());
  return cells;
}
