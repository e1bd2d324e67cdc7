// Arbitrary bytes through the Ogg Vorbis loader, then whatever it accepts
// through a looping play of the mixer, converted to 48 kHz stereo.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/sound_decode.h"
#include "kit/sound_mixer.h"

namespace {

void Play(const std::shared_ptr<const kit::SoundData>& data) {
  if (!data) return;
  kit::Mixer mixer;
  kit::MixerInit(mixer, 48000, false);
  auto gain = std::make_shared<std::atomic<float>>(1.0f);
  auto voice = kit::MakeVoice(mixer, 1, data, gain, true);
  if (!voice) return;
  kit::MixerStart(mixer, std::move(voice), 3);
  std::vector<float> out(2 * 4096);
  for (int i = 0; i < 24 && kit::MixerPlayCount(mixer, 1) > 0; ++i) kit::MixerMix(mixer, out.data(), 4096);
}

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
  Play(kit::DecodeVorbisBytes(std::vector<uint8_t>(data, data + size), 48000));
  // Decoded whole when short, streamed otherwise: both paths.
  std::vector<uint8_t> repaired = WithGoodChecksums(data, size);
  Play(kit::DecodeVorbisBytes(repaired, 48000));
  Play(kit::DecodeVorbisBytes(repaired, 0));
  return 0;
}
