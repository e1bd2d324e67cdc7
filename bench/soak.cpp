// A thousand whole games in one process, each followed by the high-score
// table and the title, played by the scripted player under the headless
// driver's virtual clock. Every game must end normally with a valid score file
// in descending order; resident memory is printed every hundred games and must
// stay flat once the first games have warmed everything up.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_util.h"
#include "app/soak_player.h"
#include "kit/headless/headless.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  int games = argc > 1 ? std::atoi(argv[1]) : 1000;
  // Long virtual frames keep the run short; the game logic runs on ticks.
  uint32_t frameMs = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 100;

  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  KitHeadlessConfig config;
  config.startTick = 0xFFFFFFFFu - 40000u;
  config.frameMs = frameMs;
  HeadlessSession headless(config);
  soak::Session session;
  if (!session.Start(1000)) {
    std::fprintf(stderr, "soak: start-up failed\n");
    return 1;
  }

  long warmResident = 0;
  long maxResident = 0;
  int failures = 0, right = 0, wrong = 0, ignored = 0;
  uint64_t frames = 0;
  double start = bench::NowMicroseconds();
  for (int game = 1; game <= games; ++game) {
    soak::GameRecord record = session.PlayRound(game);
    if (!record.fault.empty()) {
      ++failures;
      std::fprintf(stderr, "soak: game %d: %s\n", game, record.fault.c_str());
      if (failures >= 10) break;
    }
    right += record.rightAnswers;
    wrong += record.wrongAnswers;
    ignored += record.ignoredConfirms;
    frames += record.frames;
    long resident = bench::ResidentKib();
    if (game == std::min(games, 10)) warmResident = resident;
    if (game > 10) maxResident = std::max(maxResident, resident);
    if (game % 100 == 0 || game == games) {
      std::printf("soak: game %5d  resident %7ld KiB  answers %d right, %d wrong\n", game,
                  resident, right, wrong);
      std::fflush(stdout);
    }
  }
  double seconds = (bench::NowMicroseconds() - start) / 1e6;
  long growth = maxResident > 0 ? maxResident - warmResident : 0;

  bench::Report("soak.games", games, "games");
  bench::Report("soak.failures", failures, "games");
  bench::Report("soak.game_frames", double(frames), "frames");
  bench::Report("soak.ignored_confirms", ignored, "confirms");
  bench::Report("soak.resident_after_10", double(warmResident), "KiB");
  bench::Report("soak.resident_growth", double(growth), "KiB after game 10");
  bench::Report("soak.wall_time", seconds, "s");
  // Flat: less than 1 MiB over the warm figure, whatever the number of games.
  bool flat = growth < 1024;
  std::printf("soak: %s\n", failures == 0 && flat ? "PASS" : "FAIL");
  return failures == 0 && flat ? 0 : 1;
}
