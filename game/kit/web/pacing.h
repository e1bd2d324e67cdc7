// When the page's next frame runs. Frames are due 60 times a second; a frame
// waits for its time unless a rest passed over it.
//
// A screen at rest (kQuietBeforeRest frames in a row that changed nothing,
// no input, no loads) wakes the page once every kRestFrames frames and runs
// the frames that are due together: the game still runs 60 frames a second,
// but the browser is woken a third as often. Input ends a rest's wait at
// once, so the game answers as fast as ever; a change that comes of the
// game's own time (a clock, a blink) may be shown up to two frames late.
//
// Plain arithmetic on the page's clock (milliseconds), so that the desktop's
// tests can check it.
#pragma once

namespace kit::web {

class FramePacer {
 public:
  static constexpr double kFrameInterval = 1000.0 / 60.0;
  static constexpr int kQuietBeforeRest = 2;
  static constexpr int kRestFrames = 3;

  struct Wait {
    bool yield = true;   // false: the frame follows at once
    double until = 0;    // when the wait ends (a rest's ends early at input)
    bool rest = false;
  };

  FramePacer() = default;
  explicit FramePacer(double start) : nextFrame_(start) {}

  // When the frame that starts next is due.
  double NextFrame() const { return nextFrame_; }

  // A frame was presented at now: whether it changed the screen, and whether
  // it may rest (no input queued, no loads to run). Says how to wait, and
  // counts the next frame's time.
  Wait Presented(double now, bool shown, bool mayRest) {
    quietFrames_ = shown ? 0 : quietFrames_ + 1;
    Wait wait;
    if (catchUp_ > 0 && nextFrame_ <= now) {
      // A frame a rest passed over.
      --catchUp_;
      wait.yield = false;
    } else {
      catchUp_ = 0;
      // Only a frame on time rests: the frames a rest's wake runs (behind
      // their time) follow one another at once up to the one that is on
      // time again, which may then rest in its turn.
      wait.rest = mayRest && nextFrame_ > now && quietFrames_ >= kQuietBeforeRest;
      wait.until = nextFrame_ + (wait.rest ? (kRestFrames - 1) * kFrameInterval : 0.0);
      if (wait.rest) catchUp_ = kRestFrames - 1;
    }
    nextFrame_ += kFrameInterval;
    // More than a frame late (a slow frame, a hidden page): count anew rather
    // than rushing to catch up.
    if (catchUp_ == 0 && nextFrame_ < now) nextFrame_ = now + kFrameInterval;
    return wait;
  }

 private:
  double nextFrame_ = 0;
  int quietFrames_ = 0;   // frames in a row that changed nothing
  int catchUp_ = 0;       // frames a rest passed over, still to run
};

}  // namespace kit::web
