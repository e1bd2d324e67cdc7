// The kit session: set-up values, KitInit and KitEnd, frames, and the choice
// between the real back end (SDL, or the page on the web) and the headless driver.
#include <time.h>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/kit_core.h"
#include "kit/pointer_nav.h"

namespace kit {
namespace {

bool running = false;

}  // namespace

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

bool Running() { return running; }

uint32_t RealTick() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);   // wraps like the Windows tick count
}

void RealSleep(uint32_t milliseconds) {
#ifdef __EMSCRIPTEN__
  // The page keeps running meanwhile, and the background loads use the time.
  web::Sleep(milliseconds);
#else
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
#endif
}

bool Headless() { return KitHeadlessEnabled(); }

uint32_t NowTick() { return Headless() ? headless::Tick() : RealTick(); }

}  // namespace kit

int KitSetWindowIcon(int resourceId) {
  kit::CurrentSettings().iconId = resourceId;
  return resourceId == 101 ? 0 : -1;
}

int KitSetWindowTitle(const char* title) {
  if (!title) return -1;
  kit::CurrentSettings().title = title;
  return 0;
}

// The back buffer is always 1200 x 800 with 32-bit pixels; a 16-bit request is
// accepted and drawn in 32 bits, which shows the same colours or better.
int KitSetScreenMode(int width, int height, int colourBits, int) {
  if (width != kit::kScreenWidth || height != kit::kScreenHeight) return -1;
  return colourBits == 16 || colourBits == 24 || colourBits == 32 ? 0 : -1;
}

int KitSetLogFileOutput(int) { return 0; }   // the kit never writes a log file

KitWindow KitGetMainWindow() {
  if (!kit::Running()) return nullptr;
  return kit::Headless() ? kit::headless::Window() : kit::real::Window();
}

int KitSetAllowSecondInstance(int allow) {
  kit::CurrentSettings().allowSecondInstance = allow != 0;
  return 0;
}

int KitSetRunWhileInactive(int run) {
  kit::CurrentSettings().runWhileInactive = run != 0;
  return 0;
}

int KitChangeWindowMode(int windowed) {
  kit::CurrentSettings().windowed = windowed != 0;
  return 0;
}

int KitInit() {
  if (kit::Running()) return -1;
  // Before SDL starts, which keeps a handler it finds in place.
  kit::WatchQuitSignals();
  kit::ResetFrames();
  bool headless = kit::Headless();
  bool ok = headless ? kit::headless::Init() : kit::real::Init(kit::CurrentSettings());
  if (!ok) return -1;
  if (!headless) kit::WatchDisplayConnection();
  if (!kit::SoundStartup(headless)) {
    if (headless) {
      kit::headless::End();
    } else {
      kit::real::End();
    }
    return -1;
  }
  kit::running = true;
  // The real back end paces its presents to 60 a second.
  kit::RecordStart(kit::NowTick(), headless ? kit::headless::FrameMs() : 16);
  return 0;
}

// Waits for the background loads, frees everything and puts every set-up
// value back to its default, so the kit can be started again.
int KitEnd() {
  kit::RecordStop(kit::NowTick());
  kit::StopLoaders();
  kit::SoundShutdown();
  kit::ImagesReset();
  if (kit::Running()) {
    if (kit::Headless()) {
      kit::headless::End();
    } else {
      kit::real::End();
    }
  }
  kit::running = false;
  kit::CurrentSettings() = {};
  kit::InputReset();
  kit::ResetFrames();
  kit::ForgetQuitRequest();
  return 0;
}

int KitSetDepthBufferUse(int use) { return use == 0 ? 0 : -1; }

int KitSetDrawTarget(int32_t target) { return target == kKitBackBuffer ? 0 : -1; }

int KitPresentFrame() {
  if (!kit::Running()) return -1;
  // On top of everything the game drew, while keys or a pad move the pointer.
  kit::NavDrawMarker(kit::ThePointerNav());
  const kit::FrameDamage damage = kit::FinishFrame();
  const uint32_t* back = kit::BackBuffer();
  int result = kit::Headless() ? kit::headless::Present(back, damage) : kit::real::Present(back, damage);
  if (result != 0) kit::FramePresentFailed();
  return result;
}

int KitPumpMessages() {
  if (!kit::Running()) return -1;
  // A quit signal ends the game as a closed window does, and is recorded so.
  int result = kit::QuitRequested()  ? 1
               : kit::Headless()     ? kit::headless::Pump()
                                     : kit::real::Pump();
  // Every change of the input state happens in a pump.
  kit::RecordPump(kit::NowTick(), result != 0);
  return result;
}

const uint32_t* KitBackBufferPixels() { return kit::BackBuffer(); }
