// Input recording: with VARNOCK_RECORD=FILE in the environment at KitInit,
// the kit writes the physical input state to FILE, one line whenever it has
// changed at the end of a pump, stamped with the tick count the game reads.
// The game thread only appends text to a buffer; a thread of the recorder's
// own writes it out, so a slow disk or a slow reader never holds up a frame.
// The header waits for the random seed, which the program reports once
// start-up is done.
//
// Recording must never cost the player anything. FILE is used only when it
// is new, an earlier recording (replaced by a rename, never truncated), or a
// pipe with a reader (opened without blocking, written without blocking);
// anything else is refused with one line on standard error and the game
// plays unrecorded. A writer that cannot get rid of its text (a reader that
// stopped reading, a disk that hangs) is waited for a moment at the end and
// then left behind; a failed write is said once. On the web there are no
// threads: the text is written at once to the in-memory file system.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/kit.h"
#include "kit/backend.h"
#include "kit/input/input.h"
#include "kit/record.h"
#include "kit/session.h"

namespace kit {
namespace {

// Far beyond any screen, yet small enough for every reader of the format.
constexpr int kMaxPointerCoordinate = 1000000;
constexpr char kFirstLine[] = "# Varnock input recording\n";
// How long the end of the game waits for the writer to finish the recording
// (a platform without threads has no writer: it writes as it goes).
constexpr auto kStopWait = std::chrono::milliseconds(1500);
constexpr int kPollMs = 100;

struct InputSnapshot {
  int x = 0;
  int y = 0;
  int buttons = 0;
  std::bitset<256> keys;

  bool operator==(const InputSnapshot&) const = default;
};

// What the writer shares with the game thread. Held by a shared pointer, so
// a writer left behind at the end keeps what it uses.
struct Channel {
  int fd = -1;
  bool pipe = false;        // written without blocking, waiting with poll
  std::string path;
  std::atomic<bool> failed{false};   // said once; later text is dropped
  bool writer = false;      // a writer thread takes the text
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::string pending;      // handed to the writer thread
  bool stopping = false;
  bool abandoned = false;
  bool finished = false;
};

struct Recorder {
  bool on = false;
  uint32_t startTick = 0;
  uint32_t frameMs = 0;
  bool headerDone = false;
  std::string language;   // the pictures' edition, empty for Japanese
  std::string waiting;    // lines written before the seed is known
  InputSnapshot last;     // as the kit starts: nothing down, pointer at 0, 0
  bool closeWritten = false;
  std::shared_ptr<Channel> channel;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

void SayIncomplete(Channel& channel, const char* why) {
  channel.failed = true;
  std::fprintf(stderr, "varnock: the recording in %s is incomplete: %s\n", channel.path.c_str(), why);
}

// Writes the text, waiting on a pipe that is full until `keepTrying` says
// no. False when the text could not all be written.
template <typename KeepTrying>
bool WriteAll(Channel& channel, const std::string& text, KeepTrying keepTrying) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(channel.fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && channel.pipe) {
      if (!keepTrying()) return false;
      pollfd wait{channel.fd, POLLOUT, 0};
      poll(&wait, 1, kPollMs);
      continue;
    }
    if (written <= 0) {
      SayIncomplete(channel, written < 0 && errno == EPIPE ? "its reader went away"
                             : written < 0                 ? std::strerror(errno)
                                                           : "nothing could be written");
      return false;
    }
    done += size_t(written);
  }
  return true;
}

void WriterLoop(std::shared_ptr<Channel> channel) {
  std::string batch;
  std::unique_lock lock(channel->mutex);
  for (;;) {
    channel->wake.wait(lock, [&] { return !channel->pending.empty() || channel->stopping; });
    if (channel->pending.empty() && channel->stopping) break;
    batch.swap(channel->pending);
    lock.unlock();
    if (!channel->failed) {
      WriteAll(*channel, batch, [&] {
        std::lock_guard check(channel->mutex);
        return !channel->abandoned;
      });
    }
    batch.clear();
    lock.lock();
    if (channel->abandoned) break;
  }
  ::close(channel->fd);
  channel->finished = true;
  channel->done.notify_all();
}

void Hand(Recorder& recorder, const std::string& text) {
  Channel& channel = *recorder.channel;
  if (!channel.writer) {
    if (!channel.failed) WriteAll(channel, text, [] { return false; });
    return;
  }
  {
    std::lock_guard lock(channel.mutex);
    channel.pending += text;
  }
  channel.wake.notify_one();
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
  // A Japanese session says nothing: recordings from before there were
  // other editions are Japanese ones.
  std::string language = recorder.language.empty() ? "" : " language=" + recorder.language;
  recorder.headerDone = true;
  Hand(recorder, std::string(kFirstLine) + header + language + "\n" + recorder.waiting);
  recorder.waiting.clear();
}

// Whether the open file begins as a recording does, or is empty.
bool HoldsRecording(int fd) {
  char start[sizeof kFirstLine - 1];
  size_t got = 0;
  while (got < sizeof start) {
    ssize_t count = ::read(fd, start + got, sizeof start - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += size_t(count);
  }
  return got == 0 || (got == sizeof start && std::memcmp(start, kFirstLine, sizeof start) == 0);
}

// A new file in place of the earlier recording at `target` (a link to one is
// followed, so the link stays): made beside it and renamed over it, so the
// old recording is whole until the new one takes its name.
int ReplaceRecording(const std::string& target, mode_t mode, std::string& why) {
  char* resolved = realpath(target.c_str(), nullptr);
  if (!resolved) {
    why = std::strerror(errno);
    return -1;
  }
  std::string file = resolved;
  free(resolved);
  std::string temporary = file + ".new-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  fchmod(fd, mode & 07777);
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    why = std::strerror(errno);
    unlink(temporary.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens what VARNOCK_RECORD names for recording, or says in `why` why not.
int OpenTarget(const std::string& path, bool& pipe, std::string& why) {
  pipe = false;
  struct stat link{};
  if (lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      why = std::strerror(errno);
      return -1;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) why = std::strerror(errno);
    return fd;
  }
  // Never blocks: a FIFO without a reader fails at once (ENXIO).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info{};
  if (fd >= 0 && fstat(fd, &info) != 0) info.st_mode = 0;
  if (fd < 0 && S_ISLNK(link.st_mode) && errno == ENOENT) {
    why = "a link to nothing";
    return -1;
  }
  if (fd >= 0 && S_ISFIFO(info.st_mode)) {
    ::close(fd);
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      why = errno == ENXIO ? "a pipe nobody reads" : std::strerror(errno);
      return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
      ::close(fd);
      why = "not a regular file";
      return -1;
    }
    pipe = true;
    return fd;
  }
  if (fd < 0) {
    // A pipe opened only for writing by its owner, for one.
    if (errno == EACCES && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0 && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        pipe = true;
        return fd;
      }
      if (fd >= 0) ::close(fd);
      why = errno == ENXIO ? "a pipe nobody reads" : std::strerror(errno);
      return -1;
    }
    why = std::strerror(errno);
    return -1;
  }
  bool regular = S_ISREG(info.st_mode);
  bool recording = regular && HoldsRecording(fd);
  ::close(fd);
  if (!regular) {
    why = "not a regular file";
    return -1;
  }
  if (!recording) {
    why = "not an earlier recording, left as it is";
    return -1;
  }
  return ReplaceRecording(path, info.st_mode, why);
}

// A letter key is recorded as the key that types that letter on the US
// layout, where a replay looks for it: under another layout the confirm key
// Z is some other key, and the game asks the layout which one.
int RecordedKey(int scanCode) {
  for (uint32_t letter = 'A'; letter <= 'Z'; ++letter) {
    int code = backend::LetterScanCode(letter);
    if (code != 0 && code == scanCode) return ScanCodeFromVirtualKey(letter);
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
  bool pipe = false;
  std::string why;
  int fd = OpenTarget(path, pipe, why);
  if (fd < 0) {
    std::fprintf(stderr, "varnock: not recording the input to %s: %s\n", path, why.c_str());
    return;
  }
  recorder.channel = std::make_shared<Channel>();
  recorder.channel->fd = fd;
  recorder.channel->pipe = pipe;
  recorder.channel->path = path;
  recorder.startTick = tick;
  recorder.frameMs = frameMs;
  recorder.headerDone = false;
  recorder.waiting.clear();
  recorder.last = InputSnapshot{};
  recorder.closeWritten = false;
  recorder.channel->writer = BackgroundThreadLimit() > 0;
  if (recorder.channel->writer) std::thread(WriterLoop, recorder.channel).detach();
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

void RecordLanguage(const std::string& language) { TheRecorder().language = language; }

void RecordStop(uint32_t tick) {
  Recorder& recorder = TheRecorder();
  if (!recorder.on) return;
  recorder.on = false;
  WriteHeader(recorder, nullptr);
  Hand(recorder, std::to_string(tick) + " end\n");
  std::shared_ptr<Channel> channel = std::move(recorder.channel);
  if (!channel->writer) {
    ::close(channel->fd);
    return;
  }
  std::unique_lock lock(channel->mutex);
  channel->stopping = true;
  channel->wake.notify_one();
  if (!channel->done.wait_for(lock, kStopWait, [&] { return channel->finished; })) {
    // The writer keeps the channel; whatever it still holds is given up.
    channel->abandoned = true;
    bool said = channel->failed;
    lock.unlock();
    if (!said) {
      std::fprintf(stderr, "varnock: the recording in %s is incomplete: its end could not be written in time\n",
                   channel->path.c_str());
    }
  }
}

}  // namespace kit

void KitRecordSeed(uint32_t seed) {
  kit::Recorder& recorder = kit::TheRecorder();
  if (recorder.on) kit::WriteHeader(recorder, &seed);
}
