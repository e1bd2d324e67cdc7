// A picture the platform has already decoded, off the game's thread: the web
// page decodes its pictures in workers as they arrive. Desktops have none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

struct Pixels;

// Fills out with the pixels decoded from exactly these bytes of the file at
// path (as DecodePng would make them, before any colour key) and returns
// true; false when the platform has none, and the caller decodes.
bool TakePlatformDecodedPicture(const char* path, const uint8_t* bytes, size_t size, Pixels& out);

}  // namespace kit
