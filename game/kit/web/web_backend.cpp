// The web back end: the page's <canvas id="screen"> instead of a window, DOM
// keyboard and pointer events as the kit's input, message boxes shown by the
// page, and presents paced by the browser's animation frames (by a timer
// when the frame changed nothing; a screen at rest wakes the page only every
// third frame, pacing.h).
//
// The game's loops block as on the desktop; ASYNCIFY unwinds them at every
// wait (the next animation frame, Sleep, a message box) so the browser keeps
// running. There are no threads on the web: the background loads run here,
// a few each frame, which keeps the loading bar moving.
//
// Only what changed since the last present is converted and put into the
// canvas: the kit's damaged rectangles, or the rows that differ when the kit
// is not sure. The canvas holds the 1200 x 800 back buffer itself; the
// page scales it with CSS, so pointer positions are mapped back through the
// canvas's bounding rectangle.
//
// The game's idle time is the loads' time: what is left of each frame once
// it is presented, and the whole of every Sleep (the loading bar sleeps
// between its frames). A load is a whole file and cannot be cut short, so a
// sleep may end late by the last load it started.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_core.h"
#include "kit/web/pacing.h"
#include "kit/web/web.h"

namespace kit::web {
namespace {

// After a present the background loads run until the next frame is due, less
// this margin for the browser's own work; they get at least kLoadBudgetMs,
// and at least one load runs each frame, however long it takes.
constexpr double kFrameMarginMs = 3.0;
constexpr double kLoadBudgetMs = 10.0;
// A frame the same as the last one (a loading screen whose bar has not
// moved) shows nothing new at the next animation frame: the loads behind it
// may run this long after its present instead.
constexpr double kStillFrameLoadMs = 50.0;

enum EventType { kKeyDown = 1, kKeyUp, kPointerMove, kButtonDown, kButtonUp, kFocusLost };

struct Backend {
  bool open = false;
  std::vector<uint32_t> shadow;   // the frame as last put, in the canvas's RGBA byte order
  bool fullRedraw = true;
  bool loadedSignalled = false;
  FramePacer pacer;
  // An event that would have hidden an earlier change of its pump: the first
  // one the next pump takes.
  bool holding = false;
  int held[4] = {};
};

Backend backend;

// One stretch of background loading, from the first load run after the queue
// was empty to the last before it was empty again: what a scene's loading
// bar waits for. Reported to the page's performance timeline.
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

}  // namespace
}  // namespace kit::web

// The page side. Module.varnockWeb holds the canvas, its 2D context, an
// ImageData over the converted frame and the queue of input events, which
// the game takes at its next pump.
EM_JS(int, JsOpen, (), {
  var canvas = document.getElementById('screen') || Module['canvas'];
  if (!canvas || !canvas.getContext) return 0;
  var context = canvas.getContext('2d', {alpha: false});
  if (!context) return 0;
  canvas.width = 1200;
  canvas.height = 800;
  var web = Module['varnockWeb'] = {
    canvas: canvas, context: context, image: null, imageAt: 0, presents: 0,
    events: [], keys: {}, listeners: [], pointerId: null, wake: null
  };
  // Input ends a rest's wait.
  web.push = function(event) {
    web.events.push(event);
    if (web.wake) web.wake();
  };
  // Set-1 scan codes by key position; extended keys have 0x80 added.
  var codes = {
    Escape: 1, Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Digit5: 6, Digit6: 7, Digit7: 8,
    Digit8: 9, Digit9: 10, Digit0: 11, Minus: 12, Equal: 13, Backspace: 14, Tab: 15,
    KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20, KeyY: 21, KeyU: 22, KeyI: 23, KeyO: 24,
    KeyP: 25, BracketLeft: 26, BracketRight: 27, Enter: 28, ControlLeft: 29, KeyA: 30,
    KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34, KeyH: 35, KeyJ: 36, KeyK: 37, KeyL: 38,
    Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42, Backslash: 43, KeyZ: 44, KeyX: 45,
    KeyC: 46, KeyV: 47, KeyB: 48, KeyN: 49, KeyM: 50, Comma: 51, Period: 52, Slash: 53,
    ShiftRight: 54, NumpadMultiply: 55, AltLeft: 56, Space: 57, CapsLock: 58, F1: 59, F2: 60,
    F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, NumLock: 69,
    ScrollLock: 70, Numpad7: 71, Numpad8: 72, Numpad9: 73, NumpadSubtract: 74, Numpad4: 75,
    Numpad5: 76, Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80, Numpad3: 81,
    Numpad0: 82, NumpadDecimal: 83, IntlBackslash: 86, F11: 87, F12: 88, KanaMode: 0x70,
    IntlRo: 0x73, Convert: 0x79, NonConvert: 0x7B, IntlYen: 0x7D, NumpadEqual: 0x8D,
    NumpadEnter: 0x9C, ControlRight: 0x9D, NumpadDivide: 0xB5, PrintScreen: 0xB7,
    AltRight: 0xB8, Pause: 0xC5, Home: 0xC7, ArrowUp: 0xC8, PageUp: 0xC9, ArrowLeft: 0xCB,
    ArrowRight: 0xCD, End: 0xCF, ArrowDown: 0xD0, PageDown: 0xD1, Insert: 0xD2, Delete: 0xD3,
    MetaLeft: 0xDB, MetaRight: 0xDC, ContextMenu: 0xDD
  };
  // Letters go by the key that types them, as the desktop's do: the scan
  // code of that letter's key on the US layout.
  var letters = [30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31,
                 20, 22, 47, 17, 45, 21, 44];
  function scanOf(event) {
    var key = event.key || "";
    if (key.length == 1) {
      var letter = key.toUpperCase().charCodeAt(0) - 65;
      if (letter >= 0 && letter < 26) return letters[letter];
    }
    return codes[event.code] || 0;
  }
  function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    web.listeners.push([target, type, handler, options]);
  }
  function onKey(event) {
    var down = event.type == 'keydown';
    // The release belongs to the key its press was: the letter it typed may
    // differ by then (a modifier let go in between).
    var scan = down ? scanOf(event) : (web.keys[event.code] || scanOf(event));
    if (!scan) return;
    if (down) web.keys[event.code] = scan; else delete web.keys[event.code];
    // The browser's own shortcuts (with a modifier, or the function keys)
    // stay the browser's; every other key is the game's.
    var browsers = event.ctrlKey || event.metaKey || event.altKey ||
                   (scan >= 59 && scan <= 68) || scan == 87 || scan == 88;
    if (!browsers) event.preventDefault();
    if (!event.repeat) web.push([down ? 1 : 2, scan, 0, 0]);
  }
  // Back-buffer pixels through the canvas's place on the page, rounded
  // towards minus infinity; outside the picture they fall outside 0..1199
  // and 0..799.
  function where(event) {
    var box = web.canvas.getBoundingClientRect();
    var width = box.width || 1, height = box.height || 1;
    return [Math.floor((event.clientX - box.left) * 1200 / width),
            Math.floor((event.clientY - box.top) * 800 / height)];
  }
  // Mouse buttons keep their own bits (1 left, 2 right, 4 middle); a finger
  // or a pen is the left button.
  function bitOf(event) {
    if (event.pointerType != 'mouse') return 1;
    return event.button == 0 ? 1 : event.button == 2 ? 2 : event.button == 1 ? 4 : 0;
  }
  function onPointer(event) {
    if (!event.isPrimary) return;
    var at = where(event);
    if (event.type == 'pointermove') {
      web.push([3, at[0], at[1], 0]);
      return;
    }
    var bit = bitOf(event);
    if (event.type == 'pointerdown') {
      if (event.target !== web.canvas) return;
      event.preventDefault();
      try { web.canvas.setPointerCapture(event.pointerId); } catch (e) {}
      if (bit) web.push([4, bit, at[0], at[1]]);
    } else {
      if (bit || event.type == 'pointercancel') web.push([5, bit || 7, at[0], at[1]]);
    }
  }
  function onBlur() { web.keys = {}; web.push([6, 0, 0, 0]); }
  listen(window, 'keydown', onKey, true);
  listen(window, 'keyup', onKey, true);
  listen(canvas, 'pointerdown', onPointer, false);
  listen(window, 'pointermove', onPointer, true);
  listen(window, 'pointerup', onPointer, true);
  listen(window, 'pointercancel', onPointer, true);
  listen(window, 'blur', onBlur, false);
  listen(canvas, 'contextmenu', function(event) { event.preventDefault(); }, false);
  return 1;
});

EM_JS(void, JsClose, (), {
  var web = Module['varnockWeb'];
  if (!web) return;
  web.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
  web.listeners = [];
  web.events = [];
  web.closed = true;
});

// A key of the page's own buttons, behind the input already queued.
EM_JS(void, JsQueueKey, (int scan, int down), {
  var web = Module['varnockWeb'];
  if (web) web.push([down ? 1 : 2, scan, 0, 0]);
});

EM_JS(void, JsCountPresent, (), {
  var web = Module['varnockWeb'];
  if (web) web.presents++;
});

EM_JS(int, JsInputQueued, (), {
  var web = Module['varnockWeb'];
  return web && web.events.length > 0 ? 1 : 0;
});

// Takes the next input event into out[4]; 0 when there is none.
EM_JS(int, JsNextEvent, (int* out), {
  var web = Module['varnockWeb'];
  if (!web || web.events.length == 0) return 0;
  var event = web.events.shift();
  for (var i = 0; i < 4; i++) HEAP32[(out >> 2) + i] = event[i];
  return 1;
});

// The rectangle x, y, w, h of the RGBA frame at pixels onto the canvas. The
// image is a view of the frame in the module's memory, made again only when
// that memory has grown (which replaces its buffer): nothing is copied on the
// way but by putImageData itself.
EM_JS(void, JsPutRect, (const uint32_t* pixels, int x, int y, int w, int h), {
  var web = Module['varnockWeb'];
  if (!web.image || web.image.data.buffer !== HEAPU8.buffer || web.imageAt !== pixels) {
    web.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 1200 * 800 * 4), 1200, 800);
    web.imageAt = pixels;
  }
  web.context.putImageData(web.image, 0, 0, x, y, w, h);
});

// Waits until the time is due. After a frame that changed the canvas the
// wait ends at an animation frame, so what is shown keeps to the display's
// refresh; a frame that changed nothing waits on a timer alone, so a screen
// at rest costs the browser no rendering at all (an animation frame asked for
// is a rendering frame made, even when nothing changed). A rest's wait also
// ends at the next input. A hidden page waits until it is shown (pre.js).
// Module.varnockWeb.presents counts the frames presented.
EM_ASYNC_JS(void, JsWaitUntil, (double due, int shown, int rest), {
  var web = Module['varnockWeb'];
  var woken = false;
  if (Module['varnockStill']) await Module['varnockStill'].gate();
  for (;;) {
    await new Promise(function(resolve) {
      if (shown && !document.hidden) {
        requestAnimationFrame(resolve);
      } else {
        var timer = setTimeout(resolve, Math.max(0, due - performance.now()));
        if (rest) {
          web.wake = function() {
            woken = true;
            clearTimeout(timer);
            resolve();
          };
        }
      }
    });
    web.wake = null;
    if (woken || performance.now() >= due - 2) return;
  }
});

EM_ASYNC_JS(void, JsMessageBox, (const char* caption, const char* text), {
  var title = UTF8ToString(caption), message = UTF8ToString(text);
  // No frames are presented while the box is up.
  var web = Module['varnockWeb'] || {};
  web.blocked = true;
  try {
    if (typeof Module['varnockMessageBox'] == 'function') {
      try {
        await Module['varnockMessageBox'](title, message);
        return;
      } catch (e) {
        console.error(e);
      }
    }
    alert(title + '\n\n' + message);
  } finally {
    web.blocked = false;
  }
});

EM_JS(void, JsLoaded, (), {
  if (typeof performance != 'undefined' && performance.mark) performance.mark('varnock:first-frame');
  if (typeof Module['varnockLoaded'] == 'function') Module['varnockLoaded']();
});

// A stretch of background loading on the page's performance timeline (the
// times are performance.now()'s, as emscripten_get_now's are).
EM_JS(void, JsMeasureLoads, (double start, double end, int loads, double busy, double longest, int frames,
                             int sleeps, double overrun), {
  if (typeof performance == 'undefined' || !performance.measure) return;
  try {
    performance.measure('varnock:loads', {start: start, end: end, detail: {
      loads: loads, busyMs: busy, longestMs: longest, frames: frames, sleeps: sleeps,
      sleepOverrunMs: overrun}});
  } catch (e) {}
});

namespace kit::web {
namespace {

// 0xAARRGGBB as the canvas's R, G, B, A bytes, opaque.
inline uint32_t CanvasPixel(uint32_t argb) {
  return 0xFF000000u | (argb & 0x0000FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// Converts and puts the rows that differ from the last frame put; whether
// any did.
bool PutChangedRows(const uint32_t* pixels) {
  int first = kScreenHeight;
  int last = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint32_t* from = pixels + size_t(y) * kScreenWidth;
    uint32_t* to = backend.shadow.data() + size_t(y) * kScreenWidth;
    bool changed = backend.fullRedraw;
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t pixel = CanvasPixel(from[x]);
      if (pixel != to[x]) {
        to[x] = pixel;
        changed = true;
      }
    }
    if (changed) {
      first = std::min(first, y);
      last = y + 1;
    }
  }
  backend.fullRedraw = false;
  if (first >= last) return false;
  JsPutRect(backend.shadow.data(), 0, first, kScreenWidth, last - first);
  return true;
}

// Converts and puts only the rectangles the kit says changed; whether there
// were any.
bool PutDamage(const uint32_t* pixels, const FrameDamage& damage) {
  for (const DamageRect& rect : damage.rects) {
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
      const uint32_t* from = pixels + size_t(y) * kScreenWidth + rect.x;
      uint32_t* to = backend.shadow.data() + size_t(y) * kScreenWidth + rect.x;
      for (int x = 0; x < rect.w; ++x) to[x] = CanvasPixel(from[x]);
    }
    JsPutRect(backend.shadow.data(), rect.x, rect.y, rect.w, rect.h);
  }
  return !damage.rects.empty();
}

void CloseStretch() {
  if (!stretch.open) return;
  JsMeasureLoads(stretch.start, stretch.end, stretch.loads, stretch.busyMs, stretch.longestMs,
                 stretch.frames, stretch.sleeps, stretch.overrunMs);
  stretch = LoadStretch{};
}

struct LoadRun {
  double now = 0;        // the clock after the last load
  bool ran = false;      // at least one load ran
  bool drained = false;  // the queue was found empty
};

// Runs queued loads while the clock is before `until` (and one more when
// `atLeastOne`), counting the call as one of the stretch's frames or sleeps
// (`use`) when it ran any.
LoadRun RunLoadsUntil(double until, bool atLeastOne, int LoadStretch::*use) {
  LoadRun run;
  run.now = emscripten_get_now();
  while (atLeastOne || run.now < until) {
    atLeastOne = false;
    double began = run.now;
    if (!RunOneLoadJob()) {
      run.drained = true;
      break;
    }
    run.now = emscripten_get_now();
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

void RunLoadsForAFrame(bool stillFrame) {
  double now = emscripten_get_now();
  double until = std::max(now + kLoadBudgetMs, backend.pacer.NextFrame() - kFrameMarginMs);
  if (stillFrame) until = std::max(until, now + kStillFrameLoadMs);
  RunLoadsUntil(until, true, &LoadStretch::frames);
}

// Makes the event's change of the input state; false (and nothing changed)
// when it must wait for the next pump.
bool HandleEvent(const int event[4]) {
  switch (event[0]) {
    case kKeyDown:
    case kKeyUp:
      return InputPumpKey(event[1], event[0] == kKeyDown);
    case kPointerMove:
      InputSetMouse(event[1], event[2]);
      return true;
    case kButtonDown:
    case kButtonUp:
      // The pointer moves with the press or release, not before it.
      if (!InputPumpButtons(event[1], event[0] == kButtonDown)) return false;
      InputSetMouse(event[2], event[3]);
      return true;
    case kFocusLost:
      // Key releases now go elsewhere: forget the held keys.
      return InputPumpReleaseKeys();
    default:
      return true;
  }
}

}  // namespace

bool Init(const Settings&) {
  // The runtime starts with a mask of 0777: files the game makes with the
  // mask in mind (score.dat) would get no permissions at all.
  umask(022);
  backend = Backend{};
  if (!JsOpen()) return false;
  backend.shadow.assign(size_t(kScreenWidth) * kScreenHeight, 0);
  backend.open = true;
  backend.pacer = FramePacer(emscripten_get_now());
  WatchPlayerFiles();
  return true;
}

void End() {
  if (backend.open) JsClose();
  backend = Backend{};
  SyncPlayerFolder();
}

int Present(const uint32_t* pixels, const FrameDamage& damage) {
  if (!backend.open) return -1;
  bool shown = damage.full || backend.fullRedraw ? PutChangedRows(pixels) : PutDamage(pixels, damage);
  JsCountPresent();
  if (!backend.loadedSignalled) {
    backend.loadedSignalled = true;
    JsLoaded();
  }
  RunLoadsForAFrame(!damage.full && damage.rects.empty());
  AudioFrame();
  FramePacer::Wait wait = backend.pacer.Presented(emscripten_get_now(), shown,
                                                  !backend.holding && !JsInputQueued() && !LoadJobsInFlight());
  if (wait.yield) JsWaitUntil(wait.until, shown ? 1 : 0, wait.rest ? 1 : 0);
  return 0;
}

int Pump() {
  if (!backend.open) return -1;
  InputPumpBegin();
  int event[4];
  for (;;) {
    if (backend.holding) {
      std::copy(backend.held, backend.held + 4, event);
      backend.holding = false;
    } else if (!JsNextEvent(event)) {
      break;
    }
    if (!HandleEvent(event)) {
      std::copy(event, event + 4, backend.held);
      backend.holding = true;
      break;
    }
  }
  return 0;
}

void* Window() { return backend.open ? &backend : nullptr; }

void ShowMessageBox(const char* caption, const char* text) { JsMessageBox(caption, text); }

void Sleep(uint32_t milliseconds) {
  double due = emscripten_get_now() + milliseconds;
  LoadRun run = RunLoadsUntil(due, false, &LoadStretch::sleeps);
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
int LetterScanCode(uint32_t virtualKey) { return ScanCodeFromVirtualKey(virtualKey); }

// Queued as the keyboard's keys are: a press and its release between two
// pumps must still be seen by the game for one frame.
void Key(int scanCode, bool down) { JsQueueKey(scanCode, down ? 1 : 0); }

}  // namespace kit::web

// The page's on-screen buttons: the same as the physical key.
extern "C" EMSCRIPTEN_KEEPALIVE void varnock_web_key(int scanCode, int down) {
  kit::web::Key(scanCode, down != 0);
}
