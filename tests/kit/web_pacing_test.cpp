// The web page's frame pacing, on a simulated clock: frames keep to 60 a
// second, a screen at rest wakes the page a third as often, input is taken
// at once, and a slow or hidden page never rushes to catch up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/web/pacing.h"

namespace {

using kit::web::FramePacer;
constexpr double kInterval = FramePacer::kFrameInterval;

struct Case {
  std::string name;
  int frames;
  double workMs;                       // each frame's own time
  std::function<bool(int)> shown;      // whether frame k changes the screen
  std::vector<double> inputs;          // when input arrives
  double wakeLateMs;                   // how late every wait ends (a hidden page's timers)
  // Expected: the most a frame may start behind its time (k frames after
  // the first), the wakes (yields) per frame, and the most an input waits
  // for the frame that takes it.
  double mostBehindMs;
  double leastWakesPerFrame;
  double mostWakesPerFrame;
  double mostInputWaitMs;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct Result {
  std::vector<double> starts;
  int yields = 0;
  int mostFollowingAtOnce = 0;   // frames in a row run without yielding
  double mostInputWaitMs = 0;
};

Result Simulate(const Case& c) {
  Result result;
  FramePacer pacer(kInterval);   // frame 0 starts at 0, frame 1 is due a frame later
  double now = 0;
  double pumped = -1;   // input up to this time has been taken
  size_t nextInput = 0;
  int atOnce = 0;
  for (int k = 0; k < c.frames; ++k) {
    // The frame's pump takes what has arrived.
    result.starts.push_back(now);
    while (nextInput < c.inputs.size() && c.inputs[nextInput] <= now) {
      result.mostInputWaitMs = std::max(result.mostInputWaitMs, now - c.inputs[nextInput]);
      ++nextInput;
    }
    pumped = now;
    now += c.workMs;
    bool queued = nextInput < c.inputs.size() && c.inputs[nextInput] > pumped && c.inputs[nextInput] <= now;
    FramePacer::Wait wait = pacer.Presented(now, c.shown(k), !queued);
    if (!wait.yield) {
      result.mostFollowingAtOnce = std::max(result.mostFollowingAtOnce, ++atOnce);
      continue;
    }
    atOnce = 0;
    ++result.yields;
    double end = std::max(now, wait.until);
    if (wait.rest && nextInput < c.inputs.size() && c.inputs[nextInput] < end) {
      end = std::max(now, c.inputs[nextInput]);
    }
    now = end + c.wakeLateMs;
  }
  return result;
}

std::vector<Case> Cases() {
  auto never = [](int) { return false; };
  auto always = [](int) { return true; };
  // A clock: the screen changes every sixth frame.
  auto clock = [](int k) { return k % 6 == 0; };
  std::vector<double> taps;
  for (double t = 97.3; t < 9000; t += 411.7) taps.push_back(t);
  return {
      // At rest a wake runs three frames, each at most two frames late.
      {"AtRest", 600, 0.5, never, {}, 0, 2 * kInterval + 1, 0.32, 0.35, 0},
      // Every frame shown: every frame waits for its own time.
      {"Animating", 600, 0.5, always, {}, 0, 1, 1, 1, 0},
      // A clock: its frames are passed over by rests too.
      {"ClockRunning", 600, 0.5, clock, {}, 0, 2 * kInterval + 1, 0.32, 0.5, 0},
      // Input during rests is taken by the next frame at once, or at the
      // latest when the frame working as it came is due.
      {"InputDuringRests", 540, 0.5, never, taps, 0, 2 * kInterval + 1, 0.32, 0.45, kInterval + 0.5},
      // Frames slower than their time: every one yields, none rushes.
      {"SlowFrames", 120, 25, never, {}, 0, 1e9, 1, 1, 0},
      // A hidden page's timers end a second late: the count starts anew.
      {"HiddenPage", 40, 0.5, never, {}, 1000, 1e9, 0.32, 1, 0},
  };
}

class WebPacingTest : public ::testing::TestWithParam<Case> {};

TEST_P(WebPacingTest, KeepsTimeWakesSeldomAndTakesInputAtOnce) {
  const Case& c = GetParam();
  Result result = Simulate(c);
  // Never more than the frames a rest passed over follow without yielding:
  // the page stays responsive however late it is.
  EXPECT_LE(result.mostFollowingAtOnce, FramePacer::kRestFrames - 1);
  double wakes = double(result.yields) / c.frames;
  EXPECT_GE(wakes, c.leastWakesPerFrame);
  EXPECT_LE(wakes, c.mostWakesPerFrame);
  EXPECT_LE(result.mostInputWaitMs, c.mostInputWaitMs);
  if (c.mostBehindMs < 1e9) {
    // Input may start the frame it wakes before that frame's time.
    double mostAhead = c.inputs.empty() ? 1e-6 : kInterval;
    for (int k = 0; k < c.frames; ++k) {
      // No frame starts before its time, nor further behind it than allowed;
      // 60 frames a second on average.
      EXPECT_GE(result.starts[k], k * kInterval - mostAhead) << "frame " << k;
      EXPECT_LE(result.starts[k], k * kInterval + c.mostBehindMs) << "frame " << k;
    }
  } else {
    for (int k = 1; k < c.frames; ++k) {
      EXPECT_GE(result.starts[k] - result.starts[k - 1], std::min(c.workMs, kInterval)) << "frame " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebPacingTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
