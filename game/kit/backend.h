// The one contract every back end implements: the window (or page, or
// nothing) the frames go to, the input that comes from it, its clock and its
// message boxes. The build links one platform slot (sdl/ on desktops, web/ in
// a browser) and the headless slot beside it; KitInit picks one of them and
// nothing else asks which.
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

// The platform slot the build chose (sdl/ on desktops, web/ in a browser)
// and the headless slot (headless/) each implement the contract.
namespace platform {
#include "kit/backend_contract.h"
}  // namespace platform
namespace headless {
#include "kit/backend_contract.h"
}  // namespace headless

// The session's calls (backend.cpp): to the slot KitInit started, or before
// it to the one it would start (the headless slot while it is enabled).
// Calls, not pointers: the web build's waits must be reached by direct calls.
namespace backend {
#include "kit/backend_contract.h"
}  // namespace backend

}  // namespace kit
