// Input recording: with VARNOCK_RECORD=FILE in the environment at KitInit,
// the kit writes the physical input state to FILE, one line whenever it has
// changed at the end of a pump, stamped with the tick count the game reads.
// The game thread only appends text to a buffer; a thread of the recorder's
// own writes it out, so a slow disk never holds up a frame. In a browser,
// which has no threads here, the file is in memory and written at once. The
// header waits for the random seed, which the program reports once start-up
// is done.
#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "kit/kit.h"
#include "kit/kit_core.h"

namespace kit {
namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kWriterThread = false;
#else
constexpr bool kWriterThread = true;
#endif

// Far beyond any screen, yet small enough for every reader of the format.
constexpr int kMaxPointerCoordinate = 1000000;

struct InputSnapshot {
  int x = 0;
  int y = 0;
  int buttons = 0;
  std::bitset<256> keys;

  bool operator==(const InputSnapshot&) const = default;
};

struct Recorder {
  bool on = false;
  int fd = -1;
  uint32_t startTick = 0;
  uint32_t frameMs = 0;
  bool headerDone = false;
  std::string waiting;    // lines written before the seed is known
  InputSnapshot last;     // as the kit starts: nothing down, pointer at 0, 0
  bool closeWritten = false;

  std::mutex mutex;
  std::condition_variable wake;
  std::string pending;    // handed to the writer thread
  bool stopping = false;
  std::thread writer;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;   // a full disk loses the rest, never the game
    done += size_t(written);
  }
}

void WriterLoop(Recorder* recorder) {
  std::string batch;
  std::unique_lock lock(recorder->mutex);
  for (;;) {
    recorder->wake.wait(lock, [&] { return !recorder->pending.empty() || recorder->stopping; });
    if (recorder->pending.empty() && recorder->stopping) return;
    batch.swap(recorder->pending);
    lock.unlock();
    WriteAll(recorder->fd, batch);
    batch.clear();
    lock.lock();
  }
}

void Hand(Recorder& recorder, const std::string& text) {
  if (!kWriterThread) {
    WriteAll(recorder.fd, text);
    return;
  }
  {
    std::lock_guard lock(recorder.mutex);
    recorder.pending += text;
  }
  recorder.wake.notify_one();
}

void Emit(Recorder& recorder, const std::string& line) {
  if (recorder.headerDone) {
    Hand(recorder, line);
  } else {
    recorder.waiting += line;
  }
}

void WriteHeader(Recorder& recorder, const uint32_t* seed) {
  if (recorder.headerDone) return;
  char header[160];
  int length = std::snprintf(header, sizeof header, "varnock-input 1 start=%u frame=%u",
                             recorder.startTick, recorder.frameMs);
  if (seed) std::snprintf(header + length, sizeof header - size_t(length), " seed=%u", *seed);
  recorder.headerDone = true;
  Hand(recorder, std::string("# Varnock input recording\n") + header + "\n" + recorder.waiting);
  recorder.waiting.clear();
}

// A letter key is recorded as the key that types that letter on the US
// layout, where a replay looks for it: under another layout the confirm key
// Z is some other key, and the game asks the layout which one.
int RecordedKey(int scanCode) {
  if (Headless()) return scanCode;
  for (uint32_t letter = 'A'; letter <= 'Z'; ++letter) {
    if (real::LetterScanCode(letter) == scanCode) return ScanCodeFromVirtualKey(letter);
  }
  return scanCode;
}

InputSnapshot TakeSnapshot() {
  InputSnapshot now;
  KitGetMousePosition(&now.x, &now.y);
  auto clamp = [](int value) {
    return value < -kMaxPointerCoordinate  ? -kMaxPointerCoordinate
           : value > kMaxPointerCoordinate ? kMaxPointerCoordinate
                                           : value;
  };
  now.x = clamp(now.x);
  now.y = clamp(now.y);
  now.buttons = InputPhysicalButtons();
  for (int code = 1; code < 256; ++code) {
    if (InputPhysicalKey(code)) now.keys.set(size_t(RecordedKey(code)));
  }
  return now;
}

std::string StateLine(uint32_t tick, const InputSnapshot& state) {
  std::string line = std::to_string(tick) + " x=" + std::to_string(state.x) +
                     " y=" + std::to_string(state.y) +
                     " buttons=" + std::to_string(state.buttons) + " keys=";
  bool any = false;
  for (int code = 1; code < 256; ++code) {
    if (!state.keys[size_t(code)]) continue;
    if (any) line += ',';
    line += std::to_string(code);
    any = true;
  }
  if (!any) line += '-';
  return line + '\n';
}

void StopAtExit() {
  if (TheRecorder().on) RecordStop(NowTick());
}

}  // namespace

void RecordStart(uint32_t tick, uint32_t frameMs) {
  Recorder& recorder = TheRecorder();
  if (recorder.on) return;
  const char* path = std::getenv("VARNOCK_RECORD");
  if (!path || !*path) return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "varnock: cannot record the input to %s: %s\n", path, std::strerror(errno));
    return;
  }
  recorder.fd = fd;
  recorder.startTick = tick;
  recorder.frameMs = frameMs;
  recorder.headerDone = false;
  recorder.waiting.clear();
  recorder.last = InputSnapshot{};
  recorder.closeWritten = false;
  recorder.stopping = false;
  recorder.pending.clear();
  if (kWriterThread) recorder.writer = std::thread(WriterLoop, &recorder);
  recorder.on = true;
  static bool atExitSet = false;
  if (!atExitSet) {
    // Also a program that leaves without KitEnd keeps what it recorded.
    std::atexit(StopAtExit);
    atExitSet = true;
  }
}

void RecordPump(uint32_t tick, bool closed) {
  Recorder& recorder = TheRecorder();
  if (!recorder.on) return;
  InputSnapshot now = TakeSnapshot();
  if (!(now == recorder.last)) {
    recorder.last = now;
    Emit(recorder, StateLine(tick, now));
  }
  if (closed && !recorder.closeWritten) {
    recorder.closeWritten = true;
    Emit(recorder, std::to_string(tick) + " close\n");
  }
}

void RecordStop(uint32_t tick) {
  Recorder& recorder = TheRecorder();
  if (!recorder.on) return;
  WriteHeader(recorder, nullptr);
  Hand(recorder, std::to_string(tick) + " end\n");
  if (kWriterThread) {
    {
      std::lock_guard lock(recorder.mutex);
      recorder.stopping = true;
    }
    recorder.wake.notify_one();
    recorder.writer.join();
  }
  ::close(recorder.fd);
  recorder.fd = -1;
  recorder.on = false;
}

}  // namespace kit

void KitRecordSeed(uint32_t seed) {
  kit::Recorder& recorder = kit::TheRecorder();
  if (recorder.on) kit::WriteHeader(recorder, &seed);
}
