#pragma once

#include <cstdint>

#include "puzzle/board.h"

// Fills the board with two connected pieces of equal weight for the level.
void GeneratePuzzle(Board& board, int32_t level);

// Block count N and heavy count H of a puzzle, chosen by the level with the
// size draw and the heavy draw (each 0..99). Levels outside 1..12 take the
// largest puzzles.
struct Difficulty {
  int32_t blockCount;
  int32_t heavyCount;
};
Difficulty DifficultyTable(int32_t level, int32_t sizeDraw, int32_t heavyDraw);

// What one call of GeneratePuzzle did, for the tests and the developer tools.
struct PuzzleReport {
  Board pieceA = {};           // the piece that grew first (one cell more when the count is odd)
  Board pieceB = {};
  int32_t sizeDraw = 0;        // the first two draws, % 100
  int32_t heavyDraw = 0;
  int32_t blockCount = 0;      // N
  int32_t heavyCount = 0;      // H
  int32_t cellCount = 0;       // cells to place: N - (H mod 2)
  int32_t seedColumnA = 0, seedRowA = 0, seedColumnB = 0, seedRowB = 0;
  bool stoppedEarly = false;   // the last growth ran out of room
  int32_t growths = 0;         // growths started, the first included
  int32_t walledIn = 0;        // growths given up because the piece to grow had no room
  int64_t draws = 0;           // NextRandom calls made
};

// The same board as GeneratePuzzle(board, level), drawing the same numbers.
void GeneratePuzzle(Board& board, int32_t level, PuzzleReport& report);

// True when some empty cell (empty in both pieces) borders the piece.
bool PieceCanGrow(const Board& piece, const Board& other);
