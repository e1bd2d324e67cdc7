// Prints a cut for a board, as a player who sees the board would find it:
//   replay_cut BOARD right|wrong
// BOARD is the 36 cells in board order (column by column), as varnock-replay
// prints them; the output is the cut's lattice points, "column,row" each,
// one click apart. Exit 1 when the board has no such cut.
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/cut_solver.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[1]) != 36 ||
      (std::strcmp(argv[2], "right") != 0 && std::strcmp(argv[2], "wrong") != 0)) {
    std::fprintf(stderr, "usage: replay_cut BOARD right|wrong\n");
    return 2;
  }
  Board board{};
  for (int i = 0; i < 36; ++i) {
    char cell = argv[1][i];
    if (cell < '0' || cell > '2') {
      std::fprintf(stderr, "replay_cut: cell %d is '%c', not 0, 1 or 2\n", i, cell);
      return 2;
    }
    board[i] = static_cast<int8_t>(cell - '0');
  }
  std::vector<LatticePoint> path;
  if (!FindCut(board, std::strcmp(argv[2], "right") == 0, path)) return 1;
  for (size_t i = 0; i < path.size(); ++i) {
    std::printf("%s%d,%d", i ? " " : "", path[i].column, path[i].row);
  }
  std::printf("\n");
  return 0;
}
