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

// Whether the platform holds the pixels of the picture file at path as it is
// now, so that TakePlatformDecodedPicture will give them: a background load
// of it then cannot fail and costs only a copy. Such a load counts as done
// while it is still queued, and runs as soon as its pixels are needed (a
// draw, a cut) if the loaders have not come to it by then. Null, as on the
// desktops: none is.
using PictureReadyQuery = bool (*)(const char* path);
void SetPictureReadyQuery(PictureReadyQuery query);

}  // namespace kit
