// The one contract every back end implements: the window (or page, or
// nothing) the frames go to, the input that comes from it, its clock and its
// message boxes. The build links one platform slot (sdl/ on desktops, web/ in
// a browser) and the headless slot beside it; the session picks one of them
// and nothing else asks which.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct Settings;

// What changed in the back buffer since the back end's last present, in
// back-buffer pixels. full: everything (the first present, and whenever the
// kit is not sure); otherwise only the rectangles changed, and none at all
// means the frame is the one presented last. Rectangles lie inside the back
// buffer, are never empty and may overlap.
struct DamageRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
struct FrameDamage {
  bool full = true;
  std::vector<DamageRect> rects;
};

struct Backend {
  // Opens the window and whatever the slot needs; false when it cannot.
  bool (*init)(const Settings& settings);
  void (*end)();
  // Shows the back buffer; it may leave alone whatever the damage leaves out.
  // 0 done, nonzero failure (also every call once the window has closed).
  int (*present)(const uint32_t* pixels, const FrameDamage& damage);
  // Takes the input that arrived into the kit's input state; nonzero once the
  // window has been closed.
  int (*pump)();
  void* (*window)();   // the window handle, null while there is none
  void (*showMessageBox)(const char* caption, const char* text);
  uint32_t (*tick)();   // milliseconds, wrapping like the Windows tick count
  void (*sleep)(uint32_t milliseconds);
  // The scan code of the key that types a letter (virtual key 'A'-'Z') in
  // the current keyboard layout; 0 when the US position holds.
  int (*letterScanCode)(uint32_t virtualKey);
  // How far the clock moves between two presents, as recordings note it.
  uint32_t (*frameMs)();
  bool opensAudioDevice;
};

const Backend& PlatformBackend();   // the platform slot the build chose
const Backend& HeadlessBackend();   // headless/
// The headless slot while it is enabled, the platform slot otherwise: the
// one place the choice is made.
const Backend& CurrentBackend();

}  // namespace kit
