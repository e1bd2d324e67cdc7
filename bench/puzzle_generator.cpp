// Puzzle generator speed: boards per second for each level and the worst
// single board, which has to fit easily into the frame that asks for it.
//
//   bench_puzzle_generator [BOARDS_PER_LEVEL] [SEED]    (defaults 100000 and 1)
//
// A board's work follows from its draws, so the board with the most draws is
// the worst one. It is replayed from the same point of the random sequence and
// timed on its own, the fastest of several runs, so that a busy machine taking
// the core away does not pass for a slow board. The slowest board as met in
// the run (wall clock, preemption included) is printed beside it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "puzzle/generator.h"
#include "puzzle/random.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

volatile int8_t sink;   // keeps the boards alive for the optimiser

bool ParseCount(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Times the board that starts after `skip` draws from the seed.
double ReplayMicroseconds(uint32_t seed, int64_t skip, int32_t level, int runs) {
  double fastest = 1e300;
  for (int run = 0; run < runs; ++run) {
    SeedRandom(seed);
    for (int64_t i = 0; i < skip; ++i) NextRandom();
    Board board;
    const Clock::time_point before = Clock::now();
    GeneratePuzzle(board, level);
    fastest = std::min(fastest, Microseconds(Clock::now() - before));
    sink = board[CellIndex(2, 2)];
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  long long boardsPerLevel = 100000;
  long long seed = 1;
  if (argc > 3 || (argc > 1 && !ParseCount(argv[1], 1, 1LL << 40, boardsPerLevel)) ||
      (argc > 2 && !ParseCount(argv[2], 0, UINT32_MAX, seed))) {
    std::fprintf(stderr, "usage: bench_puzzle_generator [BOARDS_PER_LEVEL] [SEED]\n");
    return 2;
  }

  std::printf("%lld boards per level, seed %lld\n\n", boardsPerLevel, seed);
  std::printf("level  boards/s  mean draws | worst board: draws  us | slowest met: us (draws)"
              " | regrown  walled in  stopped early\n");
  int64_t worstDraws = 0;
  double worstMicroseconds = 0;
  double worstMet = 0;
  for (int32_t level = 1; level <= 12; ++level) {
    SeedRandom(static_cast<uint32_t>(seed));
    int64_t totalDraws = 0;
    int64_t mostDraws = 0;
    int64_t drawsBeforeMost = 0;
    double slowestMet = 0;
    int64_t slowestMetDraws = 0;
    long long regrown = 0;
    long long walledIn = 0;
    long long stoppedEarly = 0;

    const Clock::time_point start = Clock::now();
    for (long long n = 0; n < boardsPerLevel; ++n) {
      Board board;
      PuzzleReport report;
      const Clock::time_point before = Clock::now();
      GeneratePuzzle(board, level, report);
      const double took = Microseconds(Clock::now() - before);
      sink = board[CellIndex(2, 2)];
      if (report.draws > mostDraws) {
        mostDraws = report.draws;
        drawsBeforeMost = totalDraws;
      }
      if (took > slowestMet) {
        slowestMet = took;
        slowestMetDraws = report.draws;
      }
      totalDraws += report.draws;
      if (report.growths > 1) ++regrown;
      if (report.walledIn > 0) ++walledIn;
      if (report.stoppedEarly) ++stoppedEarly;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double mostDrawsMicroseconds =
        ReplayMicroseconds(static_cast<uint32_t>(seed), drawsBeforeMost, level, 25);

    worstDraws = std::max(worstDraws, mostDraws);
    worstMicroseconds = std::max(worstMicroseconds, mostDrawsMicroseconds);
    worstMet = std::max(worstMet, slowestMet);
    std::printf("%5d  %8.0f  %10.1f | %18lld  %6.1f | %11.1f (%5lld) | %7lld  %9lld  %13lld\n", level,
                static_cast<double>(boardsPerLevel) / seconds,
                static_cast<double>(totalDraws) / static_cast<double>(boardsPerLevel),
                static_cast<long long>(mostDraws), mostDrawsMicroseconds, slowestMet,
                static_cast<long long>(slowestMetDraws), regrown, walledIn, stoppedEarly);
  }
  std::printf("\nworst single board: %lld draws, %.1f us (slowest met %.1f us); a frame is 16000 us\n",
              static_cast<long long>(worstDraws), worstMicroseconds, worstMet);
  return 0;
}
