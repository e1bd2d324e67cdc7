// The SDL2 back end: the window, presentation of the back buffer, input
// events and message boxes.
//
// Presentation blits into SDL's window surface (XShm on X11, with
// SDL_FRAMEBUFFER_ACCELERATION=0 so that SDL does not route it through
// OpenGL). That path is the only one: it is decided before the window exists,
// so the window is never replaced, and it never loads an OpenGL driver, which
// on most machines without a GPU is a CPU rasteriser costing a second and
// tens of megabytes. At exactly 1:1 rows are copied as they are; any other
// size goes through the kit's own filter (bilinear when enlarging, area
// averaging when shrinking). Only the rectangles the kit reports changed are
// written and uploaded, nothing for an identical frame, and the whole window
// whenever its surface may have lost them (new, resized, exposed); presents
// are paced to 60 a second by sleeping, so a running game never spins a core.
//
// The window surface is as large as the window, so the window is kept within
// the screens' own size: a larger one (a window manager's or a user's doing)
// is asked back to that size and shows nothing meanwhile.
#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "kit/backend.h"
#include "kit/draw/pixels.h"
#include "kit/input/input.h"
#include "kit/input/pointer_nav.h"
#include "kit/kit.h"
#include "kit/loader.h"
#include "kit/quit.h"
#include "kit/sdl/edge_bars.h"
#include "kit/sdl/scale.h"
#include "kit/sdl/sdl.h"
#include "kit/session.h"

namespace kit::sdl {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr std::chrono::microseconds kFrameInterval{16667};

struct WindowState {
  SDL_Window* window = nullptr;
  PictureInWindow picture;
  EdgeBars bars;   // beside or above and below a picture of another shape than the window
  SDL_Surface* scratch = nullptr;   // for window surfaces not in 32-bit RGB
  bool fullRedraw = true;
  SDL_Surface* lastWindowSurface = nullptr;
  int askedWidth = 0;     // the size last asked of an oversized window
  int askedHeight = 0;
  bool closed = false;
  bool pads = false;   // the joystick subsystem is optional
  int lockFd = -1;
  // An event that would have hidden an earlier change of its pump: the first
  // one the next pump takes.
  std::optional<SDL_Event> held;
  // Keys taken by the kit itself (the fullscreen toggles) until released.
  std::bitset<SDL_NUM_SCANCODES> kitKeys;
  std::set<std::pair<SDL_JoystickID, int>> padButtons;
  std::vector<SDL_Joystick*> joysticks;
  std::vector<SDL_GameController*> controllers;   // pads SDL knows a mapping for
  std::chrono::steady_clock::time_point nextPresent{};
};

WindowState state;

// Set when the last KitInit found no display: error boxes then go to
// standard error only, instead of SDL trying (and failing, slowly) to open
// one box after another.
bool noDisplay = false;

SDL_Rect ToSdl(const DamageRect& rect) { return {rect.x, rect.y, rect.w, rect.h}; }

// The largest window the kit draws into: the size of the area all displays
// cover, and never less than the back buffer itself.
void WindowCap(int& width, int& height) {
  int left = 0, top = 0, right = kScreenWidth, bottom = kScreenHeight;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    left = std::min(left, bounds.x);
    top = std::min(top, bounds.y);
    right = std::max(right, bounds.x + bounds.w);
    bottom = std::max(bottom, bounds.y + bounds.h);
  }
  width = std::max(kScreenWidth, right - left);
  height = std::max(kScreenHeight, bottom - top);
}

// True when the window surface is 32-bit xRGB, which the rows are written
// into directly.
bool DirectFormat(const SDL_Surface* surface) {
  const SDL_PixelFormat* format = surface->format;
  return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u &&
         format->Gmask == 0x0000FF00u && format->Bmask == 0x000000FFu;
}

// Fills the room the picture leaves in the window with its edge's colours
// (edge_bars.h): all of it on a full redraw, else only where a change of the
// picture's edge (in the source rows given) changed them. Adds the window
// areas painted to rects.
bool PaintBars(SDL_Surface* surface, const SDL_Rect& target, const uint32_t* pixels, bool full,
               std::pair<int, int> rows, std::vector<SDL_Rect>& rects) {
  const bool sides = target.w < surface->w;
  if (!sides && target.h >= surface->h) return true;
  const int length = sides ? surface->h : surface->w;
  EdgeBars& bars = state.bars;
  if (full || bars.sides != sides || bars.length != length) EdgeBarsSetSize(bars, sides, length);
  auto [from, to] = EdgeBarsUpdate(bars, pixels, kScreenWidth, kScreenHeight, rows);
  if (from == to) return true;
  // The bars: before the picture, and after it up to the window's edge.
  SDL_Rect painted[2];
  if (sides) {
    painted[0] = SDL_Rect{0, from, target.x, to - from};
    painted[1] = SDL_Rect{target.x + target.w, from, surface->w - target.x - target.w, to - from};
  } else {
    painted[0] = SDL_Rect{from, 0, to - from, target.y};
    painted[1] = SDL_Rect{from, target.y + target.h, to - from, surface->h - target.y - target.h};
  }
  for (int t = from; t < to; ++t) {
    for (int k = 0; k < 2; ++k) {
      SDL_Rect line = painted[k];
      if (sides) {
        line.y = t;
        line.h = 1;
      } else {
        line.x = t;
        line.w = 1;
      }
      uint32_t colour = (k == 0 ? bars.before : bars.after)[size_t(t)];
      Uint32 mapped = SDL_MapRGB(surface->format, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour));
      if (line.w > 0 && line.h > 0 && SDL_FillRect(surface, &line, mapped) != 0) return false;
    }
  }
  for (const SDL_Rect& rect : painted) {
    if (rect.w > 0 && rect.h > 0) rects.push_back(rect);
  }
  return true;
}

// Writes the damaged parts of the frame into the window surface and uploads
// them.
bool PresentFramebuffer(const uint32_t* pixels, const FrameDamage& damage) {
  SDL_Surface* surface = SDL_GetWindowSurface(state.window);
  if (!surface) return false;
  if (surface != state.lastWindowSurface) {
    state.lastWindowSurface = surface;   // new or resized: draw it all
    state.fullRedraw = true;
  }
  const bool full = state.fullRedraw || damage.full;
  if (!full && damage.rects.empty()) return true;
  state.picture.place = Letterbox(surface->w, surface->h);
  const DamageRect& place = state.picture.place;
  const FrameDamage everything;
  const FrameDamage& drawn = full ? everything : damage;
  std::vector<DamageRect> written;
  if (DirectFormat(surface)) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    written = PresentDamage(state.picture, pixels, drawn, static_cast<uint32_t*>(surface->pixels),
                            surface->pitch / 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // Another pixel format: write into a surface of our own of the window's
    // size and let SDL convert what was written.
    SDL_Surface*& scratch = state.scratch;
    if (!scratch || scratch->w != surface->w || scratch->h != surface->h) {
      if (scratch) SDL_FreeSurface(scratch);
      scratch = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!scratch) return false;
      SDL_SetSurfaceBlendMode(scratch, SDL_BLENDMODE_NONE);
    }
    written = PresentDamage(state.picture, pixels, drawn, static_cast<uint32_t*>(scratch->pixels),
                            scratch->pitch / 4);
    for (const DamageRect& rect : written) {
      SDL_Rect source = ToSdl(rect);
      SDL_Rect destination = source;
      if (SDL_BlitSurface(scratch, &source, surface, &destination) != 0) return false;
    }
  }
  // The source rows the damage spans, for the bars' edges.
  std::pair<int, int> rows{0, kScreenHeight};
  if (!full) {
    rows = {kScreenHeight, 0};
    for (const DamageRect& rect : damage.rects) {
      rows = {std::min(rows.first, rect.y), std::max(rows.second, rect.y + rect.h)};
    }
  }
  std::vector<SDL_Rect> rects;
  for (const DamageRect& rect : written) rects.push_back(ToSdl(rect));
  if (!PaintBars(surface, ToSdl(place), pixels, full, rows, rects)) return false;
  int result = 0;
  if (full) {
    result = SDL_UpdateWindowSurface(state.window);
  } else if (!rects.empty()) {
    result = SDL_UpdateWindowSurfaceRects(state.window, rects.data(), int(rects.size()));
  }
  state.fullRedraw = result != 0;
  return result == 0;
}

// A window larger than the cap gets no surface: it is asked back to the cap
// (once for each size it takes) and shows nothing until it is there.
bool Oversized() {
  int width = 0, height = 0, capWidth = 0, capHeight = 0;
  SDL_GetWindowSize(state.window, &width, &height);
  WindowCap(capWidth, capHeight);
  if (width <= capWidth && height <= capHeight) {
    state.askedWidth = state.askedHeight = 0;
    return false;
  }
  if (width != state.askedWidth || height != state.askedHeight) {
    state.askedWidth = width;
    state.askedHeight = height;
    if (!(SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN)) {
      SDL_SetWindowSize(state.window, std::min(width, capWidth), std::min(height, capHeight));
    }
  }
  state.fullRedraw = true;
  return true;
}

// Sleeps away what is left of this frame's sixtieth of a second.
void Pace() {
  auto now = std::chrono::steady_clock::now();
  if (state.nextPresent > now) std::this_thread::sleep_for(state.nextPresent - now);
  state.nextPresent += kFrameInterval;
  // More than a frame late (a slow frame, a stop in a debugger): count anew
  // rather than rushing to catch up.
  if (state.nextPresent < now) state.nextPresent = now + kFrameInterval;
}

void SetIcon() {
  if (kKitIconPngSize == 0) return;
  Pixels icon;
  if (!DecodePng(kKitIconPng, kKitIconPngSize, icon)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.argb.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(state.window, surface);
  SDL_FreeSurface(surface);
}

// The client size: 1200 x 800, or the largest size of that shape that fits
// the usable area of the display (less room for the title bar).
void InitialSize(int& width, int& height) {
  width = kScreenWidth;
  height = kScreenHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  constexpr int kDecorationAllowance = 40;
  int roomW = usable.w;
  int roomH = usable.h - kDecorationAllowance;
  if (roomW >= kScreenWidth && roomH >= kScreenHeight) return;
  DamageRect fit = Letterbox(std::max(roomW, 120), std::max(roomH, 80));
  width = fit.w;
  height = fit.h;
}

// The pointer in back-buffer pixels. Inside the window its position comes
// from the window's own events, which every way of moving it produces (a
// mouse, XTest, a remote desktop); outside it only the global query knows
// where it is.
void UpdateMouse() {
  int x = 0, y = 0, width = 0, height = 0;
  if (SDL_GetMouseFocus() == state.window) {
    SDL_GetMouseState(&x, &y);
  } else {
    int windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(state.window, &windowX, &windowY);
    x -= windowX;
    y -= windowY;
  }
  SDL_GetWindowSize(state.window, &width, &height);
  DamageRect target = Letterbox(std::max(width, 1), std::max(height, 1));
  InputSetMouse(PointerToBackBuffer(x - target.x, target.w, kScreenWidth),
                PointerToBackBuffer(y - target.y, target.h, kScreenHeight));
}

// Borderless fullscreen on the window's display, or back to the window as it
// was; SDL keeps the windowed size and place.
void ToggleFullscreen() {
  bool on = SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(state.window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  state.fullRedraw = true;
}

// F11 and Alt+Enter belong to the kit: they toggle fullscreen, and neither
// their press nor their release reaches the game's key state.
bool TakeKitKey(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  if (key.type == SDL_KEYUP) {
    if (!state.kitKeys.test(code)) return false;
    state.kitKeys.reset(code);
    return true;
  }
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  bool alt = (key.keysym.mod & KMOD_ALT) && !(key.keysym.mod & (KMOD_CTRL | KMOD_GUI));
  bool f11 = code == SDL_SCANCODE_F11 && !(key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
  if (!f11 && !(enter && alt) && !state.kitKeys.test(code)) return false;
  if (!key.repeat && !state.kitKeys.test(code)) ToggleFullscreen();
  state.kitKeys.set(code);
  return true;
}

// A pad's event for the pointer (pointer_nav.h); each pad is a source of its
// own, numbered by its instance id.
void HandlePadEvent(const SDL_Event& event) {
  PointerNav& nav = ThePointerNav();
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
      if (!pad) break;
      state.controllers.push_back(pad);
      // Where its stick stands now: an axis off centre from the start moves nothing.
      int source = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) + 1;
      NavStickEvent(nav, source, 0, SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX), platform::Tick());
      NavStickEvent(nav, source, 1, SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY), platform::Tick());
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      NavForgetSource(nav, event.cdevice.which + 1);
      auto& pads = state.controllers;
      for (auto it = pads.begin(); it != pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads.erase(it);
          break;
        }
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      NavPadButtonEvent(nav, event.cbutton.which + 1, event.cbutton.button,
                        event.type == SDL_CONTROLLERBUTTONDOWN, platform::Tick());
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        NavStickEvent(nav, event.caxis.which + 1, event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY,
                      event.caxis.value, platform::Tick());
      }
      break;
    default:
      break;
  }
}

// Makes the event's change; false (and nothing changed) when it must wait for
// the next pump.
bool HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      state.closed = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          state.closed = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          state.fullRedraw = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Key releases now go to another window: forget the held keys.
          if (!InputPumpReleaseKeys()) return false;
          NavForgetSource(ThePointerNav(), kNavKeyboard);
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (TakeKitKey(event.key)) break;
      int code = ScanCodeFromSdl(event.key.keysym.scancode);
      if (event.key.repeat || code == 0) break;
      if (NavTakeKey(ThePointerNav(), code, event.type == SDL_KEYDOWN, platform::Tick())) break;
      return InputPumpKey(code, event.type == SDL_KEYDOWN);
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = event.button.button == SDL_BUTTON_LEFT     ? kKitMouseLeft
                : event.button.button == SDL_BUTTON_RIGHT  ? kKitMouseRight
                : event.button.button == SDL_BUTTON_MIDDLE ? kKitMouseMiddle
                                                           : 0;
      return InputPumpButtons(bit, event.type == SDL_MOUSEBUTTONDOWN);
    }
    case SDL_MOUSEMOTION:
      NavMouseMoved(ThePointerNav());
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      HandlePadEvent(event);
      break;
    case SDL_JOYDEVICEADDED:
      if (SDL_Joystick* joystick = SDL_JoystickOpen(event.jdevice.which)) {
        state.joysticks.push_back(joystick);
      }
      break;
    case SDL_JOYBUTTONDOWN:
      state.padButtons.insert({event.jbutton.which, event.jbutton.button});
      InputSetPadButtonDown(true);
      break;
    case SDL_JOYBUTTONUP:
      state.padButtons.erase({event.jbutton.which, event.jbutton.button});
      InputSetPadButtonDown(!state.padButtons.empty());
      break;
    default:
      break;
  }
  return true;
}

void Release() {
  if (state.scratch) SDL_FreeSurface(state.scratch);
  for (SDL_GameController* pad : state.controllers) SDL_GameControllerClose(pad);
  for (SDL_Joystick* joystick : state.joysticks) SDL_JoystickClose(joystick);
  if (state.window) SDL_DestroyWindow(state.window);
  ReleaseInstanceLock(state.lockFd);
  if (state.pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  NavReset(ThePointerNav());
  state = WindowState{};
  SDL_QuitSubSystem(kSubsystems);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Without a display SDL would fall back to drivers that show nothing
// (offscreen, dummy), and the game would run unseen holding its lock: only
// the desktop drivers are tried, unless the user names one in SDL_VIDEODRIVER.
void ChooseVideoDrivers() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return;
  std::string drivers;
  for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n; ++i) {
    std::string name = SDL_GetVideoDriver(i);
    if (name != "x11" && name != "wayland") continue;
    drivers += (drivers.empty() ? "" : ",") + name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "x11" : drivers.c_str());
}

}  // namespace

std::string PresentPath() { return state.window ? "framebuffer" : "none"; }

}  // namespace kit::sdl

// The contract (backend.h).
namespace kit::platform {

using namespace sdl;

bool Init(const Settings& settings) {
  state = WindowState{};
  if (!settings.allowSecondInstance) {
    state.lockFd = AcquireInstanceLock(settings.title);
    if (state.lockFd == kNoLockFolder) {
      std::fprintf(stderr,
                   "%s: no private folder for the second-instance lock; "
                   "running without it\n",
                   settings.title.c_str());
    } else if (state.lockFd < 0) {
      return false;
    }
  }
  ChooseVideoDrivers();
  // The framebuffer path must stay SDL's own software surface, and the
  // window's class is its title.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");   // runs while inactive
  setenv("SDL_VIDEO_X11_WMCLASS", settings.title.c_str(), 0);
  // Wayland's app id names the desktop entry, which is the title in lower case.
  std::string appId = settings.title;
  for (char& c : appId) c = char(std::tolower(static_cast<unsigned char>(c)));
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId.c_str(), 0);
  WatchWindowSystemErrors();
  noDisplay = SDL_InitSubSystem(kSubsystems) != 0;
  if (noDisplay) {
    SDL_Log("KitInit: %s", SDL_GetError());
    ReleaseInstanceLock(state.lockFd);
    state.lockFd = -1;
    return false;
  }
  state.pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  NavReset(ThePointerNav());
  int width = 0, height = 0;
  InitialSize(width, height);
  // SDL's Wayland driver has no software window surface of its own: there
  // the surface is a texture of SDL's accelerated renderer.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  state.window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!state.window) {
    SDL_Log("KitInit: %s", SDL_GetError());
    Release();
    return false;
  }
  SDL_SetWindowMinimumSize(state.window, kScreenWidth / 8, kScreenHeight / 8);
  if (settings.iconId == 101) SetIcon();
  SDL_ShowWindow(state.window);
  if (!SDL_GetWindowSurface(state.window)) {
    SDL_Log("KitInit: %s", SDL_GetError());
    Release();
    return false;
  }
  state.fullRedraw = true;
  state.nextPresent = std::chrono::steady_clock::now();
  SDL_PumpEvents();
  WatchDisplayConnection();
  return true;
}

void End() { Release(); }

int Present(const uint32_t* pixels, const FrameDamage& damage) {
  if (state.closed || !state.window) return -1;
  if (!Oversized() && !PresentFramebuffer(pixels, damage)) {
    state.fullRedraw = true;
    return -1;
  }
  Pace();
  return 0;
}

int Pump() {
  if (!state.window) return -1;
  PumpEvents(state.held, [](SDL_Event& event) { return SDL_PollEvent(&event) != 0; }, HandleEvent);
  if (state.closed) {
    SDL_HideWindow(state.window);
    return 1;
  }
  NavStep(ThePointerNav(), platform::Tick());
  UpdateMouse();
  NavApply(ThePointerNav());
  return 0;
}

void* Window() { return state.window; }

int LetterScanCode(uint32_t virtualKey) {
  if (!state.window || virtualKey < 'A' || virtualKey > 'Z') return 0;
  SDL_Scancode code = SDL_GetScancodeFromKey(SDL_Keycode(SDLK_a + (virtualKey - 'A')));
  return code == SDL_SCANCODE_UNKNOWN ? 0 : ScanCodeFromSdl(code);
}

// SDL's X11 box draws with X bitmap fonts and only under a UTF-8 locale,
// which it takes from the environment: make sure that locale is UTF-8 for the
// call, whatever the player's is, and put everything back afterwards.
void ShowMessageBox(const char* caption, const char* text) {
  if (noDisplay) return;
  // A quit signal that comes while the box is up ends the process (quit.cpp).
  SetInsideMessageBox(true);
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  Saved saved[] = {{"LC_ALL", false, {}}, {"LC_CTYPE", false, {}}};
  for (Saved& variable : saved) {
    if (const char* value = std::getenv(variable.name)) {
      variable.had = true;
      variable.value = value;
    }
  }
  std::string oldCtype = std::setlocale(LC_CTYPE, nullptr) ? std::setlocale(LC_CTYPE, nullptr) : "C";
  const char* current = std::setlocale(LC_CTYPE, "");
  bool utf8 = current && (std::strstr(current, "UTF-8") || std::strstr(current, "utf8") ||
                          std::strstr(current, "UTF8") || std::strstr(current, "utf-8"));
  std::setlocale(LC_CTYPE, oldCtype.c_str());
  if (!utf8) {
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "C.UTF-8", 1);
  }
  // SDL shows the box from a forked child, which inherits any lock a decoding
  // worker holds at that moment and may hang on it: let the queued decodes
  // finish first (they take a fraction of a second).
  WaitForLoadJobs();
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0) {
    SDL_Log("MessageBoxA: %s", SDL_GetError());
  }
  if (!utf8) {
    for (Saved& variable : saved) {
      if (variable.had) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
  }
  SetInsideMessageBox(false);
}

uint32_t FrameMs() { return 16; }   // presents are paced to 60 a second

bool OpensAudioDevice() { return true; }

}  // namespace kit::platform
