// Arbitrary bytes through the Ogg Vorbis loader, then whatever it accepts
// through a looping play of the mixer, converted to 48 kHz stereo.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_play.h"

namespace {

// Mutated pages rarely keep a good checksum and stop at the page check; a
// copy with every page's checksum put right reaches the decoder itself, as a
// deliberately crafted file would.
std::vector<uint8_t> WithGoodChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  size_t pos = 0;
  while (pos + 27 <= bytes.size()) {
    if (std::memcmp(&bytes[pos], "OggS", 4) != 0) {
      ++pos;
      continue;
    }
    size_t header = 27 + bytes[pos + 26];
    if (pos + header > bytes.size()) break;
    size_t body = 0;
    for (size_t i = 27; i < header; ++i) body += bytes[pos + i];
    if (pos + header + body > bytes.size()) break;
    ogg_page page{&bytes[pos], static_cast<long>(header), &bytes[pos + header], static_cast<long>(body)};
    ogg_page_checksum_set(&page);
    pos += header + body;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzPlay(kit::DecodeVorbisBytes(std::vector<uint8_t>(data, data + size), 48000));
  // Decoded whole when short, streamed otherwise: both paths.
  std::vector<uint8_t> repaired = WithGoodChecksums(data, size);
  FuzzPlay(kit::DecodeVorbisBytes(repaired, 48000));
  FuzzPlay(kit::DecodeVorbisBytes(repaired, 0));
  return 0;
}
