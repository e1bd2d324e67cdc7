// The SDL2 back end: the window, presentation of the back buffer, input
// events and message boxes.
//
// Presentation has two paths, chosen by what they cost on this machine. The
// framebuffer path blits into SDL's window surface (XShm on X11, with
// SDL_FRAMEBUFFER_ACCELERATION=0 so that SDL does not route it through
// OpenGL); under Xvfb it presents a whole frame in about half a millisecond.
// The renderer path uploads to a streaming texture that the GPU scales, with
// vertical sync; creating it costs a second where OpenGL is a CPU rasteriser.
// The kit starts on the framebuffer path and measures the CPU time of its
// presents; only when they cost more than kFramebufferBudgetMs (a large,
// scaled window, an X server without shared memory) does it measure the
// renderer once and keep whichever is cheaper. On both paths only the rows
// that changed since the last present are uploaded, nothing for an identical
// frame, and presents are paced to 60 a second by sleeping, so a running game
// never spins a core (vertical sync, where the renderer has it, simply leaves
// nothing to sleep).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "kit/kit.h"
#include "kit/kit_core.h"

namespace kit::sdl {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr double kFramebufferBudgetMs = 2.0;   // CPU per present before the renderer is tried
constexpr int kCostWindow = 60;                // presents per cost measurement
constexpr int kMeasuredPresents = 6;
constexpr std::chrono::microseconds kFrameInterval{16667};

struct Backend {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;   // null: the framebuffer path
  SDL_Texture* texture = nullptr;
  bool rendererTried = false;
  double costMs = 0;      // CPU time of the framebuffer presents measured so far
  int costCount = 0;
  SDL_Surface* shadowSurface = nullptr;   // wraps shadow
  std::vector<uint32_t> shadow;           // the frame as last uploaded
  bool fullRedraw = true;
  SDL_Surface* lastWindowSurface = nullptr;
  bool closed = false;
  bool pads = false;   // the joystick subsystem is optional
  int lockFd = -1;
  // A press and its release within one pump would never be seen by a game
  // that polls once a frame: such a release waits for the next pump.
  int pressedButtons = 0;
  int deferredButtons = 0;
  std::bitset<256> pressedKeys;
  std::bitset<256> deferredKeys;
  std::set<std::pair<SDL_JoystickID, int>> padButtons;
  std::vector<SDL_Joystick*> joysticks;
  std::chrono::steady_clock::time_point nextPresent{};
};

Backend backend;

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The back buffer's place in a window of the given size: as large as fits
// with the shape kept, centred.
SDL_Rect Letterbox(int width, int height) {
  SDL_Rect rect{0, 0, width, height};
  if (int64_t{width} * kScreenHeight > int64_t{height} * kScreenWidth) {
    rect.w = std::max(1, int(int64_t{height} * kScreenWidth / kScreenHeight));
    rect.x = (width - rect.w) / 2;
  } else {
    rect.h = std::max(1, int(int64_t{width} * kScreenHeight / kScreenWidth));
    rect.y = (height - rect.h) / 2;
  }
  return rect;
}

// Rows [first, last) that differ from the shadow, copied into it; an empty
// range when the frame is the same.
std::pair<int, int> TakeChangedRows(const uint32_t* pixels) {
  const size_t rowBytes = size_t(kScreenWidth) * sizeof(uint32_t);
  auto rowDiffers = [&](int y) {
    return std::memcmp(pixels + size_t(y) * kScreenWidth,
                       backend.shadow.data() + size_t(y) * kScreenWidth, rowBytes) != 0;
  };
  int first = 0;
  int last = kScreenHeight;
  if (!backend.fullRedraw) {
    while (first < kScreenHeight && !rowDiffers(first)) ++first;
    if (first == kScreenHeight) return {0, 0};
    while (last - 1 > first && !rowDiffers(last - 1)) --last;
  }
  std::memcpy(backend.shadow.data() + size_t(first) * kScreenWidth,
              pixels + size_t(first) * kScreenWidth, rowBytes * size_t(last - first));
  return {first, last};
}

bool PresentRenderer(std::pair<int, int> rows) {
  if (rows.first < rows.second) {
    SDL_Rect band{0, rows.first, kScreenWidth, rows.second - rows.first};
    if (SDL_UpdateTexture(backend.texture, &band,
                          backend.shadow.data() + size_t(rows.first) * kScreenWidth,
                          kScreenWidth * 4) != 0) {
      return false;
    }
  } else if (!backend.fullRedraw) {
    return true;   // same frame: the screen already shows it
  }
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(backend.renderer, &width, &height) != 0) return false;
  SDL_Rect target = Letterbox(width, height);
  SDL_SetRenderDrawColor(backend.renderer, 0, 0, 0, 255);
  SDL_RenderClear(backend.renderer);
  if (SDL_RenderCopy(backend.renderer, backend.texture, nullptr, &target) != 0) return false;
  SDL_RenderPresent(backend.renderer);
  backend.fullRedraw = false;
  return true;
}

bool PresentFramebuffer(std::pair<int, int> rows) {
  SDL_Surface* surface = SDL_GetWindowSurface(backend.window);
  if (!surface) return false;
  if (surface != backend.lastWindowSurface) {
    backend.lastWindowSurface = surface;   // new or resized: draw it all
    backend.fullRedraw = true;
  }
  if (rows.first == rows.second && !backend.fullRedraw) return true;
  SDL_Rect target = Letterbox(surface->w, surface->h);
  bool scaled = target.w != kScreenWidth || target.h != kScreenHeight;
  if (backend.fullRedraw) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    rows = {0, kScreenHeight};
  }
  int result = 0;
  SDL_Rect updated = target;
  if (scaled) {
    result = SDL_BlitScaled(backend.shadowSurface, nullptr, surface, &target);
  } else {
    SDL_Rect source{0, rows.first, kScreenWidth, rows.second - rows.first};
    updated = SDL_Rect{target.x, target.y + rows.first, kScreenWidth, rows.second - rows.first};
    SDL_Rect destination = updated;
    result = SDL_BlitSurface(backend.shadowSurface, &source, surface, &destination);
  }
  if (result != 0) return false;
  if (backend.fullRedraw) {
    result = SDL_UpdateWindowSurface(backend.window);
  } else {
    result = SDL_UpdateWindowSurfaceRects(backend.window, &updated, 1);
  }
  backend.fullRedraw = false;
  return result == 0;
}

// Sleeps away what is left of this frame's sixtieth of a second.
void Pace() {
  auto now = std::chrono::steady_clock::now();
  if (backend.nextPresent > now) std::this_thread::sleep_for(backend.nextPresent - now);
  backend.nextPresent += kFrameInterval;
  // More than a frame late (a slow frame, a stop in a debugger): count anew
  // rather than rushing to catch up.
  if (backend.nextPresent < now) backend.nextPresent = now + kFrameInterval;
}

// Presents a few frames through the renderer and keeps it when one present
// costs the process less CPU time than the framebuffer path's measured cost.
bool TryRenderer(double framebufferMs) {
  backend.rendererTried = true;
  backend.renderer = SDL_CreateRenderer(backend.window, -1,
                                        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!backend.renderer) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(backend.renderer, &info);
  backend.texture = SDL_CreateTexture(backend.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  bool keep = false;
  if (backend.texture && !(info.flags & SDL_RENDERER_SOFTWARE)) {
    backend.fullRedraw = true;
    PresentRenderer({0, kScreenHeight});   // warm-up: shaders, first upload
    double start = ProcessCpuMs();
    for (int i = 0; i < kMeasuredPresents; ++i) {
      backend.fullRedraw = true;
      if (!PresentRenderer({0, kScreenHeight})) break;
    }
    double perPresent = (ProcessCpuMs() - start) / kMeasuredPresents;
    keep = perPresent < framebufferMs;
  }
  if (!keep) {
    if (backend.texture) SDL_DestroyTexture(backend.texture);
    SDL_DestroyRenderer(backend.renderer);
    backend.texture = nullptr;
    backend.renderer = nullptr;
  }
  backend.fullRedraw = true;
  return keep;
}

// Adds one framebuffer present's CPU time; after each window of presents,
// tries the renderer once if the framebuffer path turned out costly.
void MeasureFramebuffer(double milliseconds) {
  if (backend.rendererTried) return;
  backend.costMs += milliseconds;
  if (++backend.costCount < kCostWindow) return;
  double average = backend.costMs / backend.costCount;
  backend.costMs = 0;
  backend.costCount = 0;
  if (average > kFramebufferBudgetMs && !TryRenderer(average)) {
    SDL_GetWindowSurface(backend.window);   // back on the framebuffer path
  }
}

void SetIcon() {
  if (kKitIconPngSize == 0) return;
  Pixels icon;
  if (!DecodePng(kKitIconPng, kKitIconPngSize, icon)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.argb.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(backend.window, surface);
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
  SDL_Rect fit = Letterbox(std::max(roomW, 120), std::max(roomH, 80));
  width = fit.w;
  height = fit.h;
}

void UpdateMouse() {
  int globalX = 0, globalY = 0, windowX = 0, windowY = 0, width = 0, height = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  SDL_GetWindowPosition(backend.window, &windowX, &windowY);
  SDL_GetWindowSize(backend.window, &width, &height);
  SDL_Rect target = Letterbox(std::max(width, 1), std::max(height, 1));
  // Back-buffer pixels, rounded towards minus infinity; outside the drawn
  // area they fall outside 0..1199 / 0..799.
  auto map = [](int64_t position, int origin, int size, int full) {
    int64_t scaled = (position - origin) * full;
    return int(scaled >= 0 ? scaled / size : -((-scaled + size - 1) / size));
  };
  InputSetMouse(map(globalX - windowX, target.x, target.w, kScreenWidth),
                map(globalY - windowY, target.y, target.h, kScreenHeight));
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      backend.closed = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          backend.closed = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          backend.fullRedraw = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Key releases now go to another window: forget the held keys.
          for (int code = 1; code < 256; ++code) InputSetKey(code, false);
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = ScanCodeFromSdl(event.key.keysym.scancode);
      if (event.key.repeat || code == 0) break;
      if (event.type == SDL_KEYDOWN) {
        backend.pressedKeys.set(code);
        backend.deferredKeys.reset(code);
        InputSetKey(code, true);
      } else if (backend.pressedKeys.test(code)) {
        backend.deferredKeys.set(code);
      } else {
        InputSetKey(code, false);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = event.button.button == SDL_BUTTON_LEFT     ? kKitMouseLeft
                : event.button.button == SDL_BUTTON_RIGHT  ? kKitMouseRight
                : event.button.button == SDL_BUTTON_MIDDLE ? kKitMouseMiddle
                                                           : 0;
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        backend.pressedButtons |= bit;
        backend.deferredButtons &= ~bit;
        InputSetButtons(InputPhysicalButtons() | bit);
      } else if (backend.pressedButtons & bit) {
        backend.deferredButtons |= bit;
      } else {
        InputSetButtons(InputPhysicalButtons() & ~bit);
      }
      break;
    }
    case SDL_JOYDEVICEADDED:
      if (SDL_Joystick* joystick = SDL_JoystickOpen(event.jdevice.which)) {
        backend.joysticks.push_back(joystick);
      }
      break;
    case SDL_JOYBUTTONDOWN:
      backend.padButtons.insert({event.jbutton.which, event.jbutton.button});
      InputSetPadButtonDown(true);
      break;
    case SDL_JOYBUTTONUP:
      backend.padButtons.erase({event.jbutton.which, event.jbutton.button});
      InputSetPadButtonDown(!backend.padButtons.empty());
      break;
    default:
      break;
  }
}

void Release() {
  if (backend.texture) SDL_DestroyTexture(backend.texture);
  if (backend.renderer) SDL_DestroyRenderer(backend.renderer);
  if (backend.shadowSurface) SDL_FreeSurface(backend.shadowSurface);
  for (SDL_Joystick* joystick : backend.joysticks) SDL_JoystickClose(joystick);
  if (backend.window) SDL_DestroyWindow(backend.window);
  ReleaseInstanceLock(backend.lockFd);
  if (backend.pads) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  backend = Backend{};
  SDL_QuitSubSystem(kSubsystems);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

bool Init(const Settings& settings) {
  backend = Backend{};
  if (!settings.allowSecondInstance) {
    backend.lockFd = AcquireInstanceLock(settings.title);
    if (backend.lockFd < 0) return false;
  }
  // The framebuffer path must stay SDL's own software surface, and the
  // window's class is its title.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");   // runs while inactive
  setenv("SDL_VIDEO_X11_WMCLASS", settings.title.c_str(), 0);
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    SDL_Log("KitInit: %s", SDL_GetError());
    ReleaseInstanceLock(backend.lockFd);
    backend.lockFd = -1;
    return false;
  }
  backend.pads = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  int width = 0, height = 0;
  InitialSize(width, height);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  backend.window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, width, height, flags);
  backend.shadow.assign(size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
  backend.shadowSurface = SDL_CreateRGBSurfaceWithFormatFrom(
      backend.shadow.data(), kScreenWidth, kScreenHeight, 32, kScreenWidth * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!backend.window || !backend.shadowSurface) {
    SDL_Log("KitInit: %s", SDL_GetError());
    Release();
    return false;
  }
  SDL_SetSurfaceBlendMode(backend.shadowSurface, SDL_BLENDMODE_NONE);
  SDL_SetWindowMinimumSize(backend.window, kScreenWidth / 8, kScreenHeight / 8);
  if (settings.iconId == 101) SetIcon();
  SDL_ShowWindow(backend.window);
  if (!SDL_GetWindowSurface(backend.window)) {
    SDL_Log("KitInit: %s", SDL_GetError());
    Release();
    return false;
  }
  backend.fullRedraw = true;
  backend.nextPresent = std::chrono::steady_clock::now();
  SDL_PumpEvents();
  return true;
}

void End() { Release(); }

int Present(const uint32_t* pixels) {
  if (backend.closed || !backend.window) return -1;
  std::pair<int, int> rows = TakeChangedRows(pixels);
  bool ok = false;
  if (backend.renderer) {
    ok = PresentRenderer(rows);
  } else if (rows.first == rows.second && !backend.fullRedraw) {
    ok = true;   // the same frame: nothing to upload
  } else {
    double start = ProcessCpuMs();
    ok = PresentFramebuffer(rows);
    MeasureFramebuffer(ProcessCpuMs() - start);
  }
  if (!ok) return -1;
  Pace();
  return 0;
}

int Pump() {
  if (!backend.window) return -1;
  // Releases held back from the last pump take effect now.
  if (backend.deferredButtons) InputSetButtons(InputPhysicalButtons() & ~backend.deferredButtons);
  if (backend.deferredKeys.any()) {
    for (int code = 1; code < 256; ++code) {
      if (backend.deferredKeys.test(code)) InputSetKey(code, false);
    }
  }
  backend.pressedButtons = backend.deferredButtons = 0;
  backend.pressedKeys.reset();
  backend.deferredKeys.reset();
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (backend.closed) {
    SDL_HideWindow(backend.window);
    return 1;
  }
  UpdateMouse();
  return 0;
}

void* Window() { return backend.window; }

std::string PresentPath() {
  if (!backend.window) return "none";
  return backend.renderer ? "renderer" : "framebuffer";
}

// SDL's X11 box draws with X bitmap fonts and only under a UTF-8 locale,
// which it takes from the environment: make sure that locale is UTF-8 for the
// call, whatever the player's is, and put everything back afterwards.
void ShowMessageBox(const char* caption, const char* text) {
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
}

}  // namespace kit::sdl
