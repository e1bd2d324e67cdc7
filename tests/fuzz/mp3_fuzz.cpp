// Arbitrary bytes through the MP3 loader, then whatever it accepts through a
// looping play of the mixer, converted to 48 kHz stereo.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Decoded whole when short, streamed otherwise: both paths.
  std::vector<uint8_t> bytes(data, data + size);
  FuzzPlay(kit::DecodeMp3Bytes(bytes, 48000));
  FuzzPlay(kit::DecodeMp3Bytes(bytes, 0));
  // The first-look check in front of both formats.
  kit::DecodeSoundBytes(std::move(bytes));
  return 0;
}
