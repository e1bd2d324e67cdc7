// Desktops decode every picture where it is loaded.
#include "kit/platform_pictures.h"

namespace kit {

bool TakePlatformDecodedPicture(const char*, const uint8_t*, size_t, Pixels&) { return false; }

}  // namespace kit
