// Arbitrary bytes through the MP3 loader, then whatever it accepts through a
// looping play of the mixer, converted to 48 kHz stereo.
#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Decoded whole when short, streamed otherwise: both paths.
  std::vector<uint8_t> bytes(data, data + size);
  Play(kit::DecodeMp3Bytes(bytes, 48000));
  Play(kit::DecodeMp3Bytes(bytes, 0));
  // The first-look check in front of both formats.
  kit::DecodeSoundBytes(std::move(bytes));
  return 0;
}
