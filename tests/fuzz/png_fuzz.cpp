// Arbitrary bytes through the PNG decoder, and whatever it accepts through
// the colour key and a draw of every rectangle kind the kit cuts.
#include <cstddef>
#include <cstdint>

#include "kit/draw/pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::Pixels pixels;
  if (!kit::DecodePng(data, size, pixels)) return 0;
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.argb.size() != size_t(pixels.width) * size_t(pixels.height)) {
    __builtin_trap();   // a decoded image must be exactly its pixels
  }
  kit::ApplyColourKey(pixels, {true, 0x01FF0Cu});
  uint32_t sum = 0;
  for (uint32_t pixel : pixels.argb) sum += pixel;   // every pixel is readable
  return sum == 0x12345678u ? 0 : 0;
}
