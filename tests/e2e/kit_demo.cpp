// A small program on the real kit for the end-to-end checks and for
// measurements. Modes:
//   kit_demo window [seconds]  set up as the game does, then draw frames until
//                              Escape, the close box or the time limit; prints
//                              "ready", "escape", "closed", "click X Y" lines
//   kit_demo idle SECONDS      clear and present only; prints the CPU time used
//   kit_demo box               shows an error box with Japanese text
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "kit/sdl/sdl.h"
#include "kit/win32.h"

namespace {

bool SetUp() {
  KitSetWindowIcon(101);
  KitSetWindowTitle("Varnock");
  KitSetScreenMode(1200, 800, 16, 60);
  KitSetLogFileOutput(0);
  KitSetAllowSecondInstance(0);
  KitSetRunWhileInactive(1);
  KitChangeWindowMode(1);
  if (KitInit() != 0) {
    std::printf("init failed\n");
    return false;
  }
  KitSetDrawTarget(kKitBackBuffer);
  return true;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int RunWindow(uint32_t seconds) {
  if (!SetUp()) return 3;
  std::printf("ready %s\n", kit::sdl::PresentPath().c_str());
  std::fflush(stdout);
  uint32_t start = GetTickCount();
  int previousButtons = 0;
  int frame = 0;
  for (;;) {
    // A frame: a moving bar and a frame around the back buffer.
    KitDrawRect(0, 0, 1200, 800, KitMakeColour(255, 255, 255), 0);
    KitDrawRect(frame % 1100, 350, frame % 1100 + 100, 450, KitMakeColour(40, 120, 220), 1);
    KitDrawLine(0, 0, 1200, 800, KitMakeColour(1, 255, 12), 1);
    ++frame;
    if (KitPresentFrame() != 0) {
      std::printf("present failed\n");
      break;
    }
    if (KitPumpMessages() != 0) {
      std::printf("closed\n");
      break;
    }
    KitClearScreen();
    if (KitIsKeyDown(kScanEscape)) {
      std::printf("escape\n");
      break;
    }
    int buttons = KitGetMouseButtons();
    if ((buttons & kKitMouseLeft) && !(previousButtons & kKitMouseLeft)) {
      int x = 0, y = 0;
      KitGetMousePosition(&x, &y);
      std::printf("click %d %d\n", x, y);
      std::fflush(stdout);
    }
    previousButtons = buttons;
    if (seconds && GetTickCount() - start >= seconds * 1000) {
      std::printf("time\n");
      break;
    }
  }
  std::fflush(stdout);
  KitEnd();
  return 0;
}

int RunIdle(uint32_t seconds) {
  if (!SetUp()) return 3;
  uint32_t start = GetTickCount();
  double cpuStart = CpuSeconds();
  int frames = 0;
  while (GetTickCount() - start < seconds * 1000) {
    if (KitPresentFrame() != 0 || KitPumpMessages() != 0 || KitClearScreen() != 0) break;
    ++frames;
  }
  double wall = double(GetTickCount() - start) / 1000.0;
  double cpu = CpuSeconds() - cpuStart;
  std::printf("path %s frames %d seconds %.2f fps %.1f cpu %.1f%%\n", kit::sdl::PresentPath().c_str(),
              frames, wall, frames / wall, 100.0 * cpu / wall);
  KitEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "window";
  uint32_t seconds = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 0;
  if (std::strcmp(mode, "window") == 0) return RunWindow(seconds);
  if (std::strcmp(mode, "idle") == 0) return RunIdle(seconds ? seconds : 10);
  if (std::strcmp(mode, "box") == 0) {
    MessageBoxA(nullptr, "ゲームキットの初期化に失敗しました。", "エラー", MB_OK | MB_ICONERROR);
    return 0;
  }
  std::fprintf(stderr, "usage: kit_demo window [seconds] | idle SECONDS | box\n");
  return 2;
}
