// The replay check's player: reads the board off the screen and finds a cut
// for it, as a player who sees the board would.
//   replay_cut board SCREEN.rgb BACK.rgb BLOCK.rgb
//     prints the board in board order (column by column, 0 empty, 1 normal,
//     2 heavy) read from a 1200 x 800 RGB capture of the game, by comparing
//     each cell with the background and the two block pictures (raw RGB of
//     Back.png and Block.png); exit 1 when the screen shows no game board.
//   replay_cut cut BOARD right|wrong
//     prints the cut's lattice points, "column,row" each, one click apart;
//     exit 1 when the board has no such cut.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/cut_solver.h"

namespace {

std::vector<unsigned char> ReadRgb(const char* path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != size) bytes.clear();
  return bytes;
}

bool Same(const std::vector<unsigned char>& a, int aWidth, int ax, int ay,
          const std::vector<unsigned char>& b, int bWidth, int bx, int by) {
  return std::memcmp(&a[(size_t(ay) * aWidth + ax) * 3], &b[(size_t(by) * bWidth + bx) * 3], 3) == 0;
}

int ReadBoard(const char* screenPath, const char* backPath, const char* blockPath) {
  std::vector<unsigned char> screen = ReadRgb(screenPath, 1200 * 800 * 3);
  std::vector<unsigned char> back = ReadRgb(backPath, 1200 * 800 * 3);
  std::vector<unsigned char> block = ReadRgb(blockPath, 200 * 100 * 3);
  if (screen.empty() || back.empty() || block.empty()) {
    std::fprintf(stderr, "replay_cut: a picture has the wrong size\n");
    return 2;
  }
  // Two places in a cell, away from the cut's band and its point pictures.
  const int samples[2][2] = {{50, 50}, {40, 60}};
  std::string board;
  int blocks = 0;
  for (int column = 0; column < 6; ++column) {
    for (int row = 0; row < 6; ++row) {
      int x = 300 + 100 * column;
      int y = 100 + 100 * row;
      bool normal = true, heavy = true, empty = true;
      for (const auto& sample : samples) {
        normal &= Same(screen, 1200, x + sample[0], y + sample[1], block, 200, sample[0], sample[1]);
        heavy &= Same(screen, 1200, x + sample[0], y + sample[1], block, 200, 100 + sample[0], sample[1]);
        empty &= Same(screen, 1200, x + sample[0], y + sample[1], back, 1200, x + sample[0], y + sample[1]);
      }
      if (normal == heavy && (normal || !empty)) return 1;   // no game board
      board += normal ? '1' : heavy ? '2' : '0';
      blocks += normal || heavy;
    }
  }
  if (blocks < 4) return 1;
  std::printf("%s\n", board.c_str());
  return 0;
}

int PrintCut(const char* cells, const char* kind) {
  Board board{};
  for (int i = 0; i < 36; ++i) {
    if (cells[i] < '0' || cells[i] > '2') {
      std::fprintf(stderr, "replay_cut: cell %d is '%c', not 0, 1 or 2\n", i, cells[i]);
      return 2;
    }
    board[i] = static_cast<int8_t>(cells[i] - '0');
  }
  std::vector<LatticePoint> path;
  if (!FindCut(board, std::strcmp(kind, "right") == 0, path)) return 1;
  for (size_t i = 0; i < path.size(); ++i) {
    std::printf("%s%d,%d", i ? " " : "", path[i].column, path[i].row);
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "board") == 0) return ReadBoard(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "cut") == 0 && std::strlen(argv[2]) == 36 &&
      (std::strcmp(argv[3], "right") == 0 || std::strcmp(argv[3], "wrong") == 0)) {
    return PrintCut(argv[2], argv[3]);
  }
  std::fprintf(stderr, "usage: replay_cut board SCREEN.rgb BACK.rgb BLOCK.rgb | replay_cut cut BOARD right|wrong\n");
  return 2;
}
