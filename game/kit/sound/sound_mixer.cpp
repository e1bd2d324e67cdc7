#include "kit/sound/sound_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr int kDecodeFrames = 1024;
constexpr int kDecodeAheadBlocks = 4;

using Graveyard = std::vector<std::unique_ptr<Voice>>;

// Ended plays leave the mixer here and are freed once the lock is let go.
void ReapLocked(Mixer& mixer, Graveyard& graveyard) {
  for (auto& voice : mixer.voices) {
    if (voice && voice->done) graveyard.push_back(std::move(voice));
  }
}

// Up to frames of converted stereo from one play; marks the play done at its end.
int PullVoice(Voice& voice, float* out, int frames) {
  constexpr int kFrameBytes = kMixerChannels * static_cast<int>(sizeof(float));
  const int channels = voice.data->channels;
  const int need = frames * kFrameBytes;
  // Short of this block, a play decodes several blocks ahead at once: the
  // decoder's and converter's tables are then warm for all but the first,
  // rather than cold at every callback. The samples are the same.
  const int ahead = voice.framesDue < 0 && SDL_AudioStreamAvailable(voice.stream) < need
                        ? kDecodeAheadBlocks * kMixBlockFrames * kFrameBytes
                        : 0;
  while (voice.framesDue < 0 && SDL_AudioStreamAvailable(voice.stream) < std::max(need, ahead)) {
    int n = ReadSoundFrames(*voice.reader, voice.decoded.data(), kDecodeFrames);
    // A tune still arriving: what is decoded plays, silence after it, and the
    // next callback tries again.
    if (n == kSoundFramesWaiting) break;
    if (n > 0) {
      voice.emptyRewinds = 0;
      if (SDL_AudioStreamPut(voice.stream, voice.decoded.data(),
                             n * channels * static_cast<int>(sizeof(float))) == 0) {
        voice.framesIn += n;
        continue;
      }
    } else if (n == 0 && voice.loop && voice.emptyRewinds < 2 && RewindSound(*voice.reader)) {
      // The converter keeps running across the seam, so a loop has no gap.
      ++voice.emptyRewinds;
      continue;
    }
    voice.framesDue = voice.framesIn * voice.outputRate / voice.data->rate;
  }
  if (voice.framesDue >= 0) {
    // SDL's converter holds back the last samples even when flushed, so the
    // end is pushed out with silence and cut to the exact length.
    int64_t left = voice.framesDue - voice.framesOut;
    std::fill(voice.decoded.begin(), voice.decoded.end(), 0.0f);
    for (int pads = 0; pads < 16 && SDL_AudioStreamAvailable(voice.stream) < need &&
                       SDL_AudioStreamAvailable(voice.stream) / kFrameBytes < left;
         ++pads) {
      if (SDL_AudioStreamPut(voice.stream, voice.decoded.data(),
                             kDecodeFrames * channels * static_cast<int>(sizeof(float))) != 0) {
        break;
      }
    }
    frames = static_cast<int>(std::min<int64_t>(frames, left));
  }
  int got = frames > 0 ? SDL_AudioStreamGet(voice.stream, out, frames * kFrameBytes) : 0;
  if (got < 0) {
    voice.done = true;
    return 0;
  }
  got /= kFrameBytes;
  voice.framesOut += got;
  if (voice.framesDue >= 0 && (voice.framesOut >= voice.framesDue || got < frames)) voice.done = true;
  return got;
}

}  // namespace

Voice::~Voice() {
  if (stream) SDL_FreeAudioStream(stream);
}

void MixerInit(Mixer& mixer, int rate, bool silent) {
  MixerClear(mixer);
  mixer.rate = rate;
  mixer.silent = silent;
  mixer.scratch.assign(static_cast<size_t>(kMixBlockFrames) * kMixerChannels, 0.0f);
}

std::unique_ptr<Voice> MakeVoice(const Mixer& mixer, int32_t handle, std::shared_ptr<const SoundData> data,
                                 std::shared_ptr<const std::atomic<float>> gain, bool loop) {
  if (!data || !gain || data->frames <= 0) return nullptr;
  auto voice = std::make_unique<Voice>();
  voice->handle = handle;
  voice->loop = loop;
  voice->data = std::move(data);
  voice->gain = std::move(gain);
  if (mixer.silent) return voice;
  voice->reader = OpenSoundReader(voice->data);
  if (!voice->reader) return nullptr;
  voice->stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(voice->data->channels),
                                     voice->data->rate, AUDIO_F32SYS, kMixerChannels, mixer.rate);
  if (!voice->stream) return nullptr;
  voice->decoded.resize(static_cast<size_t>(kDecodeFrames) * voice->data->channels);
  voice->outputRate = mixer.rate;
  return voice;
}

void MixerStart(Mixer& mixer, std::unique_ptr<Voice> voice, int maxPlays) {
  if (!voice) return;
  Graveyard graveyard;
  graveyard.reserve(kMaxVoices);
  {
    std::lock_guard guard(mixer.lock);
    ReapLocked(mixer, graveyard);
    auto oldest = [&](bool sameHandle) {
      std::unique_ptr<Voice>* found = nullptr;
      for (auto& slot : mixer.voices) {
        if (!slot || (sameHandle && (slot->handle != voice->handle || slot->stopping))) continue;
        if (!found || slot->serial < (*found)->serial) found = &slot;
      }
      return found;
    };
    for (;;) {
      int count = 0;
      for (auto& slot : mixer.voices) count += slot && !slot->stopping && slot->handle == voice->handle;
      if (count < std::max(1, maxPlays)) break;
      graveyard.push_back(std::move(*oldest(true)));
    }
    auto free = std::find(mixer.voices.begin(), mixer.voices.end(), nullptr);
    if (free == mixer.voices.end()) {
      std::unique_ptr<Voice>* victim = oldest(false);
      graveyard.push_back(std::move(*victim));
      free = mixer.voices.begin() + (victim - mixer.voices.data());
    }
    voice->serial = mixer.nextSerial++;
    *free = std::move(voice);
  }
}

void MixerStop(Mixer& mixer, int32_t handle) {
  Graveyard graveyard;
  graveyard.reserve(kMaxVoices);
  std::lock_guard guard(mixer.lock);
  ReapLocked(mixer, graveyard);
  for (auto& slot : mixer.voices) {
    if (!slot || slot->handle != handle || slot->stopping) continue;
    if (mixer.silent) {
      graveyard.push_back(std::move(slot));
    } else {
      slot->stopping = true;
      slot->fadeFrames = std::max(1, mixer.rate * (slot->loop ? kLoopStopFadeMs : kStopFadeMs) / 1000);
      slot->fadeLeft = slot->fadeFrames;
    }
  }
  // graveyard is destroyed after the guard: destructors run outside the lock
}

int MixerPlayCount(Mixer& mixer, int32_t handle) {
  std::lock_guard guard(mixer.lock);
  int count = 0;
  for (auto& slot : mixer.voices) count += slot && !slot->done && !slot->stopping && slot->handle == handle;
  return count;
}

void MixerClear(Mixer& mixer) {
  Graveyard graveyard;
  std::lock_guard guard(mixer.lock);
  for (auto& slot : mixer.voices) {
    if (slot) graveyard.push_back(std::move(slot));
  }
}

void MixerAdvance(Mixer& mixer, uint64_t milliseconds) {
  std::lock_guard guard(mixer.lock);
  for (auto& slot : mixer.voices) {
    if (!slot || slot->done) continue;
    Voice& voice = *slot;
    voice.elapsedMs += milliseconds;
    // Ends once its whole length has gone by, to the millisecond.
    if (!voice.loop && voice.elapsedMs * static_cast<uint64_t>(voice.data->rate) >=
                           static_cast<uint64_t>(voice.data->frames) * 1000u) {
      voice.done = true;
    }
  }
}

void MixerMix(Mixer& mixer, float* out, int frames) {
  std::fill(out, out + static_cast<ptrdiff_t>(frames) * kMixerChannels, 0.0f);
  std::lock_guard guard(mixer.lock);
  if (mixer.silent) return;
  float* scratch = mixer.scratch.data();
  for (int start = 0; start < frames; start += kMixBlockFrames) {
    int block = std::min(kMixBlockFrames, frames - start);
    float* target = out + static_cast<ptrdiff_t>(start) * kMixerChannels;
    for (auto& slot : mixer.voices) {
      if (!slot || slot->done) continue;
      Voice& voice = *slot;
      const bool first = voice.framesOut == 0;
      int got = PullVoice(voice, scratch, voice.stopping ? std::min(block, voice.fadeLeft) : block);
      if (first && got > 0 && (std::abs(scratch[0]) > kSilentStart || std::abs(scratch[1]) > kSilentStart)) {
        voice.rampFrames = std::max(1, mixer.rate * kStartRampMs / 1000);
      }
      float gain = voice.gain->load(std::memory_order_relaxed);
      if (!voice.stopping && voice.rampDone >= voice.rampFrames) {
        for (int i = 0; i < got * kMixerChannels; ++i) target[i] += scratch[i] * gain;
        continue;
      }
      // Straight ramps, one step per output frame: up from silence at the
      // start, down to silence after a stop.
      for (int f = 0; f < got; ++f) {
        float g = gain;
        if (voice.rampDone < voice.rampFrames) {
          ++voice.rampDone;
          g *= static_cast<float>(voice.rampDone) / static_cast<float>(voice.rampFrames);
        }
        if (voice.stopping) {
          g *= static_cast<float>(voice.fadeLeft - f - 1) / static_cast<float>(voice.fadeFrames);
        }
        for (int c = 0; c < kMixerChannels; ++c) target[f * kMixerChannels + c] += scratch[f * kMixerChannels + c] * g;
      }
      if (voice.stopping) {
        voice.fadeLeft -= got;
        if (voice.fadeLeft <= 0) voice.done = true;
      }
    }
  }
  for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(frames) * kMixerChannels; ++i) {
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }
}

}  // namespace kit
