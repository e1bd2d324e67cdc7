// Plays what a sound fuzz target's decoder accepted through the mixer: a
// looping play converted to 48 kHz stereo, for a few callbacks' worth.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "kit/sound/sound_decode.h"
#include "kit/sound/sound_mixer.h"

inline void FuzzPlay(const std::shared_ptr<const kit::SoundData>& data) {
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
