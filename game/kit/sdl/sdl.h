// What the desktop slot's files (and their tests) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

// The second-instance lock: a descriptor holding
// an flock on a file named after the title, -1 when another process holds it
// (or the file is not safe to use), kNoLockFolder when no private folder can
// be found.
constexpr int kNoLockFolder = -2;
std::string InstanceLockFolder();
int AcquireInstanceLock(const std::string& title);
void ReleaseInstanceLock(int fd);

// The window icon (resource 101), a PNG built into the program; size 0 when
// the program was built without one.
extern const uint8_t kKitIconPng[];
extern const size_t kKitIconPngSize;

namespace sdl {
std::string PresentPath();   // "framebuffer", or "none" without a window
}  // namespace sdl

}  // namespace kit
