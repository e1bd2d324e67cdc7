// Peak resident memory of one session as a player sees it: start-up with the
// delivered assets, the title, a game, the high-score table and the title
// again, under the headless driver. One session per process, so the peak is
// this session's alone; tools/bench.sh runs it several times.
#include <algorithm>
#include <cstdio>

#include "bench_util.h"
#include "app/soak_player.h"
#include "kit/headless/headless.h"
#include "support/test_support.h"

int main() {
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  KitHeadlessConfig config;
  config.frameMs = 16;
  HeadlessSession headless(config);
  soak::Session session;
  if (!session.Start(7)) {
    std::fprintf(stderr, "bench_memory: start-up failed\n");
    return 1;
  }
  bench::Report("memory.after_loading", bench::ResidentKib() / 1024.0, "MiB");
  soak::GameRecord record = session.PlayRound(1);
  if (!record.fault.empty() || !session.ShowTitle()) {
    std::fprintf(stderr, "bench_memory: %s\n", record.fault.c_str());
    return 1;
  }
  // The kernel updates the high-water mark lazily; the figure now may be newer.
  long peak = std::max(bench::PeakResidentKib(), bench::ResidentKib());
  bench::Report("memory.peak_resident", peak / 1024.0, "MiB");
  return 0;
}
