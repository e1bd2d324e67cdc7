// The quick PNG path against libpng: whatever the quick path accepts, libpng
// must accept with the same pixels. One known gap is let through: libdeflate
// tolerates a few malformed deflate streams that zlib refuses (code length
// counts past the last symbol, a one-code code-length code, fixed-code
// symbols 286/287 and 30/31); those show as libpng refusing a file whose
// image data zlib cannot inflate, which is checked here directly.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/draw/pixels.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// True when zlib itself refuses the joined IDAT data as a zlib stream.
bool ZlibRefusesImageData(const uint8_t* data, size_t size, size_t expected) {
  std::vector<uint8_t> stream;
  size_t position = 8;
  while (size - position >= 12) {
    uint32_t length = Be32(data + position);
    if (length > size - position - 12) break;
    if (Be32(data + position + 4) == 0x49444154u) {   // IDAT
      stream.insert(stream.end(), data + position + 8, data + position + 8 + length);
    }
    position += size_t{length} + 12;
  }
  std::vector<uint8_t> out(expected + 1);
  uLongf outSize = uLongf(out.size());
  uLong inSize = uLong(stream.size());
  int result = uncompress2(out.data(), &outSize, stream.data(), &inSize);
  return result != Z_OK || outSize != expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::Pixels direct;
  if (!kit::DecodePngDirect(data, size, direct)) return 0;
  if (direct.width <= 0 || direct.height <= 0 ||
      direct.argb.size() != size_t(direct.width) * size_t(direct.height)) {
    __builtin_trap();
  }
  kit::Pixels reference;
  if (!kit::DecodePngWithLibpng(data, size, reference)) {
    // The header was valid for the quick path: the filtered size follows from it.
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    size_t bits = size_t(kChannels[data[25]]) * data[24];
    size_t expected = (size_t(direct.width) * bits + 7) / 8 * direct.height + direct.height;
    if (ZlibRefusesImageData(data, size, expected)) return 0;
    __builtin_trap();   // accepted what libpng refuses, for another reason
  }
  if (reference.width != direct.width || reference.height != direct.height ||
      reference.argb != direct.argb) {
    __builtin_trap();   // pixels differ from libpng's
  }
  return 0;
}
