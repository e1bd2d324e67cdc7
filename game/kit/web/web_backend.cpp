// The web back end: the page's <canvas id="screen"> instead of a window, DOM
// keyboard and pointer events as the kit's input, message boxes shown by the
// page, and presents paced by the browser's animation frames (by a timer
// when the frame changed nothing; a screen at rest wakes the page only every
// third frame, pacing.h). The page side is library.js.
//
// The game's loops block as on the desktop; ASYNCIFY unwinds them at every
// wait (the next animation frame, Sleep, a message box) so the browser keeps
// running. There are no threads on the web: the background loads run in the
// time between frames and in sleeps (loads.cpp).
//
// Only the rectangles the kit says changed are converted and put into the
// canvas. The canvas holds the 1200 x 800 back buffer itself; the page
// scales it with CSS, so pointer positions are mapped back through the
// canvas's box.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/input/input.h"
#include "kit/input/pointer_nav.h"
#include "kit/kit.h"
#include "kit/loader.h"
#include "kit/session.h"
#include "kit/web/pacing.h"
#include "kit/web/web.h"

// library.js.
extern "C" {
int varnock_page_open(const char* knownCodes, int width, int height);
void varnock_page_close();
void varnock_page_queue_scan_code(int scanCode, int down);
void varnock_page_count_present();
int varnock_page_input_queued();
void varnock_page_poll_pads();
int varnock_page_next_event(double* values, char* name, int nameSize);
void varnock_page_put_rect(const uint32_t* pixels, int x, int y, int w, int h);
void varnock_page_first_frame();
}

// The two waits go through ASYNCIFY, which knows them by these imports.
EM_ASYNC_JS(void, JsWaitUntil, (double due, int shown, int rest), {
  await VarnockPage.waitUntil(due, shown, rest);
});

EM_ASYNC_JS(void, JsMessageBox, (const char* caption, const char* text), {
  await VarnockPage.messageBox(UTF8ToString(caption), UTF8ToString(text));
});

namespace kit::web {
namespace {

enum EventType {
  kKeyDown = 1, kKeyUp, kPointerMove, kButtonDown, kButtonUp, kFocusLost, kPadButton, kPadAxis, kPadGone
};

// The standard gamepad's buttons (the Gamepad API's numbering) as the
// pointer's pad buttons; the triggers (6, 7) are nothing.
constexpr int kStandardButtons[] = {kPadA,         kPadB,          kPadX,         kPadY,
                                    kPadLeftShoulder, kPadRightShoulder, -1,         -1,
                                    kPadBack,      kPadStart,      kPadLeftStick, kPadRightStick,
                                    kPadUp,        kPadDown,       kPadLeft,      kPadRight,
                                    kPadGuide};

// One input event of the page's queue: its kind, its numbers and, for a key,
// its KeyboardEvent.code.
struct PageEvent {
  int type = 0;
  double values[6] = {};
  char name[32] = {};
};

struct PageState {
  bool open = false;
  std::vector<uint32_t> converted;   // the frame in the canvas's RGBA byte order
  bool loadedSignalled = false;
  FramePacer pacer;
  // The scan code each key position went down as: its release is that key's
  // even when the letter it types has changed meanwhile (a modifier let go).
  std::map<std::string, int> keysDown;
  // An event that would have hidden an earlier change of its pump: the first
  // one the next pump takes.
  std::optional<PageEvent> held;
};

PageState page;

// 0xAARRGGBB as the canvas's R, G, B, A bytes, opaque.
inline uint32_t CanvasPixel(uint32_t argb) {
  return 0xFF000000u | (argb & 0x0000FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

void PutRect(const uint32_t* pixels, const DamageRect& rect) {
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const uint32_t* from = pixels + size_t(y) * kScreenWidth + rect.x;
    uint32_t* to = page.converted.data() + size_t(y) * kScreenWidth + rect.x;
    for (int x = 0; x < rect.w; ++x) to[x] = CanvasPixel(from[x]);
  }
  varnock_page_put_rect(page.converted.data(), rect.x, rect.y, rect.w, rect.h);
}

// Converts and puts what the kit says changed; whether anything was put.
bool PutDamage(const uint32_t* pixels, const FrameDamage& damage) {
  if (damage.full) {
    PutRect(pixels, {0, 0, kScreenWidth, kScreenHeight});
    return true;
  }
  for (const DamageRect& rect : damage.rects) PutRect(pixels, rect);
  return !damage.rects.empty();
}

// The scan code of a key event: a letter goes by the key that types it, as
// on the desktop (its US position); the page's own buttons give theirs.
int ScanCodeOf(const PageEvent& event) {
  if (event.name[0] == 0) return int(event.values[1]);
  if (event.type == kKeyUp) {
    auto found = page.keysDown.find(event.name);
    if (found != page.keysDown.end()) return found->second;
  }
  uint32_t letter = uint32_t(event.values[0]);
  if (letter >= 'A' && letter <= 'Z') return ScanCodeFromVirtualKey(letter);
  return ScanCodeFromKeyName(event.name);
}

void SetPointer(const double* at) {
  InputSetMouse(PointerToBackBuffer(at[0], at[2], kScreenWidth),
                PointerToBackBuffer(at[1], at[3], kScreenHeight));
}

// Makes the event's change of the input state; false (and nothing changed)
// when it must wait for the next pump.
bool HandleEvent(const PageEvent& event) {
  switch (event.type) {
    case kKeyDown:
    case kKeyUp: {
      const bool down = event.type == kKeyDown;
      int scan = ScanCodeOf(event);
      const bool pointers = NavTakeKey(ThePointerNav(), scan, down, GameTick());
      if (!pointers && !InputPumpKey(scan, down)) return false;
      if (event.name[0] != 0) {
        if (down) {
          page.keysDown[event.name] = scan;
        } else {
          page.keysDown.erase(event.name);
        }
      }
      return true;
    }
    case kPointerMove:
      NavMouseMoved(ThePointerNav());
      SetPointer(event.values + 1);
      return true;
    case kButtonDown:
    case kButtonUp:
      // The pointer moves with the press or release, not before it.
      if (!InputPumpButtons(int(event.values[0]), event.type == kButtonDown)) return false;
      SetPointer(event.values + 1);
      return true;
    case kFocusLost:
      // Key releases now go elsewhere: forget the held keys.
      if (!InputPumpReleaseKeys()) return false;
      page.keysDown.clear();
      NavForgetSource(ThePointerNav(), kNavKeyboard);
      return true;
    case kPadButton: {
      const int button = int(event.values[1]);
      if (button >= 0 && button < int(std::size(kStandardButtons)) && kStandardButtons[button] >= 0) {
        NavPadButtonEvent(ThePointerNav(), int(event.values[0]), kStandardButtons[button], event.values[2] != 0,
                          GameTick());
      }
      return true;
    }
    case kPadAxis:
      NavStickEvent(ThePointerNav(), int(event.values[0]), int(event.values[1]),
                    int(std::lround(std::clamp(event.values[2], -1.0, 1.0) * 32767)), GameTick());
      return true;
    case kPadGone:
      NavForgetSource(ThePointerNav(), int(event.values[0]));
      return true;
    default:
      return true;
  }
}

// What is left of a frame once it is presented: the loads and the sound
// take their share, then the page waits for the next frame's time.
void BetweenFrames(bool shown, bool stillFrame) {
  RunLoadsAfterFrame(page.pacer.NextFrame(), stillFrame);
  AudioFrame();
  FramePacer::Wait wait = page.pacer.Presented(PageNow(), shown,
                                               !page.held && !varnock_page_input_queued() && !LoadJobsInFlight());
  if (wait.yield) JsWaitUntil(wait.until, shown ? 1 : 0, wait.rest ? 1 : 0);
}

}  // namespace
}  // namespace kit::web

// The contract (backend.h).
namespace kit::platform {

using namespace web;

bool Init(const Settings&) {
  // The runtime starts with a mask of 0777: files the game makes with the
  // mask in mind (score.dat) would get no permissions at all.
  umask(022);
  page = PageState{};
  if (!varnock_page_open(KnownKeyNames().c_str(), kScreenWidth, kScreenHeight)) return false;
  page.converted.assign(size_t(kScreenWidth) * kScreenHeight, 0);
  page.open = true;
  page.pacer = FramePacer(PageNow());
  NavReset(ThePointerNav());
  WatchGrowingFiles();
  WatchDecodedPictures();
  return true;
}

void End() {
  if (page.open) varnock_page_close();
  page = PageState{};
  NavReset(ThePointerNav());
}

int Present(const uint32_t* pixels, const FrameDamage& damage) {
  if (!page.open) return -1;
  bool shown = PutDamage(pixels, damage);
  varnock_page_count_present();
  if (!page.loadedSignalled) {
    page.loadedSignalled = true;
    varnock_page_first_frame();
  }
  BetweenFrames(shown, !damage.full && damage.rects.empty());
  return 0;
}

int Pump() {
  if (!page.open) return -1;
  varnock_page_poll_pads();
  PumpEvents(page.held, [](PageEvent& event) {
    event.type = varnock_page_next_event(event.values, event.name, sizeof event.name);
    return event.type != 0;
  }, HandleEvent);
  // Keys and pads move the pointer, and the game reads it as it always does.
  NavStep(ThePointerNav(), GameTick());
  NavApply(ThePointerNav());
  return 0;
}

void* Window() { return page.open ? &page : nullptr; }

void ShowMessageBox(const char* caption, const char* text) { JsMessageBox(caption, text); }

// Stands still while the page is hidden (game_clock.cpp).
uint32_t Tick() { return GameTick(); }

void Sleep(uint32_t milliseconds) {
  double due = PageNow() + milliseconds;
  LoadRun run = RunLoadsInSleep(due);
  // A sleep that ran the last queued load ends with it: on the web the loads
  // are what a sleep during loading waits for (the loading bar's, between its
  // frames), and the rest of it would only hold back the next frame.
  if (run.ran && run.drained) return;
  // Yields even when the loads took all of it, so the page stays responsive.
  double left = due - run.now;
  emscripten_sleep(left > 0 ? static_cast<uint32_t>(std::ceil(left)) : 0);
}

// Letters are always reported at their US positions (the page maps each
// letter typed to that key), so the table's answer is the one that holds.
int LetterScanCode(uint32_t) { return 0; }

uint32_t FrameMs() { return 16; }

bool OpensAudioDevice() { return true; }

}  // namespace kit::platform

namespace kit {

unsigned BackgroundThreadLimit() { return 0; }

}  // namespace kit

// The page's on-screen buttons: the same as the physical key. Queued as the
// keyboard's keys are: a press and its release between two pumps must still
// be seen by the game for one frame.
extern "C" EMSCRIPTEN_KEEPALIVE void varnock_web_key(int scanCode, int down) {
  varnock_page_queue_scan_code(scanCode, down);
}
