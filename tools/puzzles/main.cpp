// varnock-puzzles: prints the boards the puzzle generator makes in a row from
// a seed, to look at levels and to compare generator changes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "puzzle/generator.h"
#include "puzzle/random.h"

namespace {

const char kUsage[] = "usage: varnock-puzzles [--show] SEED LEVEL COUNT";

// Bad arguments always end with status 2, after the usage line on standard error.
int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

// Decimal only: an optional '-' where allowed, then digits and nothing else.
bool ParseInteger(const char* text, bool allowNegative, long long low, long long high,
                  long long& value) {
  const char* digits = text;
  if (allowNegative && *digits == '-') ++digits;
  // At least one digit must follow the optional '-', so "" and "-" are refused; the digit loop
  // also rejects a leading '+' or space that strtoll would accept.
  if (*digits == '\0') return false;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  // errno is cleared so an ERANGE from strtoll on a number beyond long long is seen.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Any cell that is neither empty nor a heavy block shows as 'o'.
char CellGlyph(int8_t cell) {
  if (cell == kEmptyCell) return '.';
  return cell == kHeavyBlock ? '#' : 'o';
}

}  // namespace

int main(int argc, char** argv) {
  bool show = false;
  std::vector<const char*> operands;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show") == 0) {
      show = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s\n", kUsage);
      return 0;
    } else {
      operands.push_back(argv[i]);
    }
  }
  long long seed = 0;
  long long level = 0;
  long long count = 0;
  // Seed is 0 to UINT32_MAX, level any int32 including negatives, count 0 or more; a count of 0
  // prints nothing.
  if (operands.size() != 3 || !ParseInteger(operands[0], false, 0, UINT32_MAX, seed) ||
      !ParseInteger(operands[1], true, INT32_MIN, INT32_MAX, level) ||
      !ParseInteger(operands[2], false, 0, INT64_MAX, count)) {
    return Usage();
  }

  // Seeding once before the loop makes every board depend on the seed and on all boards generated
  // before it.
  SeedRandom(static_cast<uint32_t>(seed));
  for (long long n = 0; n < count; ++n) {
    Board board;
    PuzzleReport report;
    GeneratePuzzle(board, static_cast<int32_t>(level), report);
    if (show) {
      if (n > 0) std::fputc('\n', stdout);
      for (int row = 0; row < kBoardSize; ++row) {
        // Row buffer: kBoardSize glyphs, a newline, then the terminator.
        char line[kBoardSize + 2];
        for (int column = 0; column < kBoardSize; ++column) {
          line[column] = CellGlyph(board[CellIndex(column, row)]);
        }
        line[kBoardSize] = '\n';
        line[kBoardSize + 1] = '\0';
        std::fputs(line, stdout);
      }
    } else {
      char digits[37];
      // Each of the first 36 cells becomes the character '0' plus its value.
      for (int i = 0; i < 36; ++i) digits[i] = static_cast<char>('0' + board[i]);
      digits[36] = '\0';
      std::printf("%s %lld\n", digits, static_cast<long long>(report.draws));
    }
    // Once stdout has an error, no further boards are generated.
    if (std::ferror(stdout)) break;
  }
  // Flushing first catches a failure of the last buffered write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "varnock-puzzles: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
