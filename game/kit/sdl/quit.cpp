// Ending the game from outside: SIGINT and SIGTERM ask it to quit as the
// window's close box does, and a display that goes away ends it.
//
// The signal handler only records the request and wakes a watchdog thread.
// The game sees the request at its next KitPumpMessages and leaves through its
// ordinary shutdown, so it never stops halfway through writing a file; from
// then on no new message box is shown, since the failures that follow a
// cut-short loading screen are not the player's. A box that was already open
// holds the game thread in the toolkit's own loop, which no signal ends: when
// the watchdog finds the game thread inside a box after a quit request, it
// ends the process with _exit(0). That is safe because boxes are shown by the
// game thread only, never while it writes a file, and the score file is
// replaced by an atomic rename, so no file is half-written when the process
// goes. SDL shows its X11 box from a child process of ours that the game
// thread waits for; that child is ended first, or the box would stay on the
// screen without its game. A second signal takes the signal's default
// action, for a game that is stuck somewhere else.
//
// Xlib calls its I/O error handler when the X server goes away, on the thread
// that used the connection (the game thread: presents, events, boxes), and
// its default handler calls exit(), whose static destructors would run under
// the loader threads. Ours finishes the input recording, writes one line and
// ends the process with _exit(0) for the same reason as above. A protocol
// error (another program destroyed our window, say) would end the same way
// under Xlib's default handler; ours writes one line and turns it into a quit
// request, so the game leaves through its ordinary shutdown with its files
// whole. SDL loads Xlib itself, so the handlers are set through the library
// SDL has loaded, after SDL has set its own. The protocol error handler is
// set before SDL starts as well: SDL keeps the handler it found and puts it
// back when it ends, and the errors of destroying a window that is already
// gone arrive after that.
//
// A reader that goes away (a pipe on standard error or the recording) must
// not kill the game with SIGPIPE: writes to it fail instead, as writes do.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

#include "kit/quit.h"
#include "kit/record.h"
#include "kit/backend.h"
#include "kit/session.h"

namespace kit {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<int> quitSignal{0};
std::atomic<bool> windowSystemFailed{false};
std::atomic<bool> insideMessageBox{false};

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
constexpr uint32_t kWatchdogPollMs = 20;

int wakePipe[2] = {-1, -1};

void Wake() {
  char byte = 1;
  ssize_t ignored = write(wakePipe[1], &byte, 1);
  (void)ignored;
}

void OnQuitSignal(int signalNumber) {
  int savedErrno = errno;
  int none = 0;
  if (!quitSignal.compare_exchange_strong(none, signalNumber)) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
  }
  Wake();
  errno = savedErrno;
}

// Kills every child process: the only ones the game has are those that
// show its message boxes.
void EndChildren() {
  DIR* processes = opendir("/proc");
  if (!processes) return;
  const pid_t self = getpid();
  while (dirent* entry = readdir(processes)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[512];
    ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) continue;
    stat[got] = '\0';
    // "pid (name) state ppid ...": the name may hold anything but ends at the
    // last parenthesis.
    const char* afterName = std::strrchr(stat, ')');
    char state = 0;
    long parent = 0;
    if (afterName && std::sscanf(afterName + 1, " %c %ld", &state, &parent) == 2 &&
        parent == self) {
      kill(pid_t(pid), SIGKILL);
    }
  }
  closedir(processes);
}

// Sleeps until a signal arrives, then watches for a box holding the game
// thread until the request is forgotten (KitEnd) or the process ends.
void Watchdog() {
  for (;;) {
    char byte = 0;
    ssize_t got = read(wakePipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    while (QuitRequested()) {
      if (insideMessageBox.load()) {
        EndChildren();
        // The game thread is held in the box and touches no recording.
        RecordStop(NowTick());
        _exit(0);
      }
      platform::Sleep(kWatchdogPollMs);
    }
  }
}

int OnDisplayLost(void*) {
  const std::string line = DisplayLostMessage() + '\n';
  RecordStop(NowTick());
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(0);
}

// Xlib's XErrorEvent as its header lays it out; Xlib is SDL's, not linked here.
struct XErrorEventView {
  int type;
  void* display;
  unsigned long resourceId;
  unsigned long serial;
  unsigned char errorCode;
  unsigned char requestCode;
  unsigned char minorCode;
};

// The core protocol's error names, by code.
const char* XErrorName(unsigned code) {
  static const char* const kNames[] = {"Success",   "BadRequest", "BadValue",          "BadWindow",
                                       "BadPixmap", "BadAtom",    "BadCursor",         "BadFont",
                                       "BadMatch",  "BadDrawable", "BadAccess",        "BadAlloc",
                                       "BadColor",  "BadGC",      "BadIDChoice",       "BadName",
                                       "BadLength", "BadImplementation"};
  return code < std::size(kNames) ? kNames[code] : "an extension's error";
}

// Called by Xlib on the game thread; it must not call Xlib itself.
int OnXError(void*, XErrorEventView* event) {
  if (!windowSystemFailed.exchange(true)) {
    const std::string& message = WindowSystemErrorMessage();
    size_t name = message.find("%s");
    std::string line = name == std::string::npos
                           ? message
                           : message.substr(0, name) + XErrorName(event ? event->errorCode : 0) + message.substr(name + 2);
    std::fprintf(stderr, "%s\n", line.c_str());
    Wake();
  }
  return 0;
}

}  // namespace

void WatchQuitSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Writes to a reader that went away fail with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(wakePipe, O_CLOEXEC) != 0) return;
    // A flood of signals must never block the handler.
    fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(Watchdog).detach();
    struct sigaction action{};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kQuitSignals) sigaction(signalNumber, &action, nullptr);
  });
}

void WatchWindowSystemErrors() {
  // Loaded for good: SDL loads the same library, or none.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
  if (!xlib) return;
  using ErrorHandler = int (*)(void*, XErrorEventView*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"))) set(OnXError);
}

void WatchDisplayConnection() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;   // not on X11
  using IoHandler = int (*)(void*);
  using SetIoHandler = IoHandler (*)(IoHandler);
  if (auto set = reinterpret_cast<SetIoHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(OnDisplayLost);
  using ErrorHandler = int (*)(void*, XErrorEventView*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"))) set(OnXError);
  dlclose(xlib);   // SDL keeps it loaded
}

bool QuitRequested() { return quitSignal.load() != 0 || windowSystemFailed.load(); }

void ForgetQuitRequest() {
  quitSignal = 0;
  windowSystemFailed = false;
}

void SetInsideMessageBox(bool inside) { insideMessageBox = inside; }

}  // namespace kit
