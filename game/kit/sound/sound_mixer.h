// The mixer: the plays that sound now, mixed to float stereo at the output
// rate. With a device the audio callback pulls the mix; without one (headless,
// or no sound card) the plays only keep time, so they still end when they should.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/sound/sound_decode.h"

struct _SDL_AudioStream;

namespace kit {

constexpr int kMixerChannels = 2;
constexpr int kMaxVoices = 32;        // plays of all sounds together
constexpr int kMixBlockFrames = 1024; // the mix is made in blocks of this many frames
constexpr int kStopFadeMs = 5;        // a stopped play fades out over this long instead of clicking
constexpr int kLoopStopFadeMs = 250;  // a stopped loop (music) fades out over this long: no cut mid-bar
constexpr int kStartRampMs = 5;       // a sound whose first frame is not silent rises over this long
// A first frame louder than this (about -60 dBFS) would click as the play starts.
constexpr float kSilentStart = 1.0f / 1024.0f;

// One play of a sound.
struct Voice {
  Voice() = default;
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  ~Voice();

  int32_t handle = -1;
  uint64_t serial = 0;      // start order: the lowest is the oldest
  bool loop = false;
  bool done = false;        // ended; its slot is free
  bool stopping = false;    // stopped, fading out: no longer counts as playing
  int fadeFrames = 0;       // length of the stop's fade in output frames
  int fadeLeft = 0;         // output frames of the fade still to come
  int rampFrames = 0;       // length of the starting ramp; 0 when the sound starts from silence
  int rampDone = 0;         // output frames of it already mixed
  std::shared_ptr<const SoundData> data;
  std::shared_ptr<const std::atomic<float>> gain;   // the handle's, so volume changes reach it

  // With a device: decoder, converter to the output format, and their buffers.
  std::unique_ptr<SoundReader> reader;
  _SDL_AudioStream* stream = nullptr;
  std::vector<float> decoded;
  int outputRate = 0;
  int64_t framesIn = 0;     // source frames given to the converter
  int64_t framesOut = 0;    // output frames taken from it
  int64_t framesDue = -1;   // once the source ended: all the output it makes
  int emptyRewinds = 0;

  // Without one: time played.
  uint64_t elapsedMs = 0;
};

struct Mixer {
  std::mutex lock;          // held by the callback while mixing one block, never long elsewhere
  int rate = 48000;
  bool silent = true;
  uint64_t nextSerial = 1;
  std::array<std::unique_ptr<Voice>, kMaxVoices> voices;
  std::vector<float> scratch;
};

void MixerInit(Mixer& mixer, int rate, bool silent);

// Prepares a play outside the mixer's lock (decoder and converter when mixing
// for real); nullptr when they cannot be made.
std::unique_ptr<Voice> MakeVoice(const Mixer& mixer, int32_t handle, std::shared_ptr<const SoundData> data,
                                 std::shared_ptr<const std::atomic<float>> gain, bool loop);

// Starts a play. A handle with maxPlays plays already loses its oldest; with
// every slot taken, the oldest play of all makes room.
void MixerStart(Mixer& mixer, std::unique_ptr<Voice> voice, int maxPlays);
// Stops every play of the handle: at once for the play count, fading out in the
// mix over kLoopStopFadeMs for a loop and kStopFadeMs for a single play. A
// fading play is no longer the handle's: a new play starts beside it at full
// level and does not count it against the handle's limit.
void MixerStop(Mixer& mixer, int32_t handle);
int MixerPlayCount(Mixer& mixer, int32_t handle);
void MixerClear(Mixer& mixer);

// Silent plays advance by virtual time.
void MixerAdvance(Mixer& mixer, uint64_t milliseconds);
// Mixes frames of interleaved stereo into out (overwritten), clipped to [-1, 1].
void MixerMix(Mixer& mixer, float* out, int frames);

}  // namespace kit
