// The page has no threads: the background loads run on the game's thread, in
// its idle time (what is left of each frame once it is presented, and the
// whole of every Sleep; the loading bar sleeps between its frames). A load is
// a whole file and cannot be cut short, so a sleep may end late by the last
// load it started. Each stretch of loading, from the first load run after the
// queue was empty to the last before it was empty again (what a scene's
// loading bar waits for), goes on the page's performance timeline.
// The page fetches the game's files as the game runs (assets.js): a load
// whose file is still on its way stays queued, and the others go ahead of it.
// A picture the page's workers have decoded already counts as loaded
// (pictures.cpp): its load waits until the others have run, so the title
// does not wait for the other scenes' pictures to be copied in.
// A tune counts as there once its first bytes are (the page says when), and
// plays on as the rest lands in its file.
#include <algorithm>

#include "kit/loader.h"
#include "kit/sound/sound_decode.h"
#include "kit/web/web.h"

extern "C" void varnock_page_measure_loads(double start, double end, int loads, double busy,
                                           double longest, int frames, int sleeps, double overrun);
extern "C" int varnock_page_file_arriving(const char* path);
extern "C" int varnock_page_file_growing(const char* path);
extern "C" int varnock_page_file_deferrable(const char* path);

namespace kit::web {
namespace {

// After a present the loads run until the next frame is due, less this
// margin for the browser's own work; they get at least kLoadBudgetMs, and at
// least one load runs each frame, however long it takes.
constexpr double kFrameMarginMs = 3.0;
constexpr double kLoadBudgetMs = 10.0;
// A frame the same as the last one (a loading screen whose bar has not
// moved) shows nothing new at the next animation frame: the loads behind it
// may run this long after its present instead.
constexpr double kStillFrameLoadMs = 50.0;

struct LoadStretch {
  bool open = false;
  double start = 0;
  double end = 0;
  int loads = 0;
  double busyMs = 0;      // time inside the loads
  double longestMs = 0;   // the longest single load
  int frames = 0;         // frames that ran loads
  int sleeps = 0;         // sleeps that ran loads
  double overrunMs = 0;   // the most a sleep's loads ran past its end
};

LoadStretch stretch;

bool FileArriving(const char* path) { return varnock_page_file_arriving(path) != 0; }
bool FileGrowing(const char* path) { return varnock_page_file_growing(path) != 0; }
bool FileDeferrable(const char* path) { return varnock_page_file_deferrable(path) != 0; }

void CloseStretch() {
  if (!stretch.open) return;
  varnock_page_measure_loads(stretch.start, stretch.end, stretch.loads, stretch.busyMs, stretch.longestMs,
                             stretch.frames, stretch.sleeps, stretch.overrunMs);
  stretch = LoadStretch{};
}

// Runs queued loads while the clock is before `until` (and one more when
// `atLeastOne`), counting the call as one of the stretch's frames or sleeps
// (`use`) when it ran any.
LoadRun RunLoadsUntil(double until, bool atLeastOne, int LoadStretch::*use) {
  LoadRun run;
  run.now = PageNow();
  while (atLeastOne || run.now < until) {
    atLeastOne = false;
    double began = run.now;
    if (!RunOneLoadJob(FileArriving, FileDeferrable) && !RunOneLoadJob(FileArriving)) {
      // Loads waiting for their files keep the stretch open.
      run.drained = !LoadJobsInFlight();
      break;
    }
    run.now = PageNow();
    if (!stretch.open) {
      stretch.open = true;
      stretch.start = began;
    }
    if (!run.ran) ++(stretch.*use);
    run.ran = true;
    stretch.end = run.now;
    ++stretch.loads;
    stretch.busyMs += run.now - began;
    stretch.longestMs = std::max(stretch.longestMs, run.now - began);
  }
  if (run.ran && use == &LoadStretch::sleeps) stretch.overrunMs = std::max(stretch.overrunMs, run.now - until);
  if (run.drained) CloseStretch();
  return run;
}

}  // namespace

void RunLoadsAfterFrame(double nextFrame, bool stillFrame) {
  double now = PageNow();
  double until = std::max(now + kLoadBudgetMs, nextFrame - kFrameMarginMs);
  if (stillFrame) until = std::max(until, now + kStillFrameLoadMs);
  RunLoadsUntil(until, true, &LoadStretch::frames);
}

LoadRun RunLoadsInSleep(double due) { return RunLoadsUntil(due, false, &LoadStretch::sleeps); }

void WatchGrowingFiles() { SetGrowingFileQuery(FileGrowing); }

}  // namespace kit::web
