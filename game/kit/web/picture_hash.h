// What a picture decoded off the page's thread is matched to its file by:
// the bytes' length and this hash of them (FNV-1a), computed alike by the
// decoding workers and by the kit's load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit::web {

inline uint32_t PictureHash(const uint8_t* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

}  // namespace kit::web
