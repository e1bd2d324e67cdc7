// What the files of the web slot share among themselves.
#pragma once

#include <emscripten.h>

#include <cstdint>

namespace kit::web {

// The page's clock, performance.now()'s milliseconds.
inline double PageNow() { return emscripten_get_now(); }

// loads.cpp: the background loads, run in the game's idle time.
struct LoadRun {
  double now = 0;        // the clock after the last load
  bool ran = false;      // at least one load ran
  bool drained = false;  // the queue was found empty
};
// After a present, until the next frame is due (at least one load).
void RunLoadsAfterFrame(double nextFrame, bool stillFrame);
// During a sleep that ends at due.
LoadRun RunLoadsInSleep(double due);
// Tells the sound side which files the page is still writing into.
void WatchGrowingFiles();
// The pictures the page's workers decoded count as loaded while queued.
void WatchDecodedPictures();

// web_audio.cpp: pulls the mixer by the clock while the page's audio does not
// run yet (no gesture so far), so plays keep their time. Once a frame.
void AudioFrame();

// The game's clock: the page's clock less the time the page was hidden
// (pre.js keeps the count), so a game left in a background tab finds no time
// gone when it comes back. The kit's tick and the sound's catching up read
// it; the frame pacing keeps the page's own clock.
extern "C" double varnock_page_game_now();   // library.js
inline double GameNow() { return varnock_page_game_now(); }
inline uint32_t GameTick() { return uint32_t(uint64_t(GameNow())); }

}  // namespace kit::web
