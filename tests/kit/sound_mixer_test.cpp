// The mixer: conversion to the output format, gain, clipping, loops and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "kit/sound/sound_decode.h"
#include "kit/sound/sound_mixer.h"
#include "support/test_support.h"

namespace {

using kit::Mixer;

std::shared_ptr<const kit::SoundData> FixtureSound(const std::string& name) {
  std::ifstream in(SourcePath("tests/fixtures/sound/" + name), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return kit::DecodeSoundBytes(std::move(bytes));
}

std::shared_ptr<const kit::SoundData> Sine(int rate, int frames, double hertz, double level) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) {
    float s = static_cast<float>(level * std::sin(2 * std::numbers::pi * hertz * i / rate));
    samples.push_back(s);
    samples.push_back(s);
  }
  return kit::MakePcmSound(std::move(samples), rate, 2);
}

std::shared_ptr<std::atomic<float>> Gain(float value) { return std::make_shared<std::atomic<float>>(value); }

void Start(Mixer& mixer, int32_t handle, std::shared_ptr<const kit::SoundData> data, float gain, bool loop,
           int maxPlays = 3) {
  auto voice = kit::MakeVoice(mixer, handle, std::move(data), Gain(gain), loop);
  ASSERT_NE(voice, nullptr);
  kit::MixerStart(mixer, std::move(voice), maxPlays);
}

// Mixes until nothing plays (or limit frames), returning every frame mixed.
std::vector<float> MixOut(Mixer& mixer, int32_t handle, int limit) {
  std::vector<float> out;
  std::vector<float> block(2 * 512);
  while (static_cast<int>(out.size()) / 2 < limit && kit::MixerPlayCount(mixer, handle) > 0) {
    kit::MixerMix(mixer, block.data(), 512);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

double Rms(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(SoundMixer, VolumeFollowsTheDecibelCurve) {
  auto tone = Sine(48000, 48000, 1000, 0.5);
  std::vector<double> levels;
  const int volumes[] = {255, 200, 128, 64, 16, 1};
  for (int volume : volumes) {
    Mixer mixer;
    kit::MixerInit(mixer, 48000, false);
    // The factor KitSetSoundVolume gives a handle: sqrt(v / 255).
    Start(mixer, 1, tone, static_cast<float>(std::sqrt(volume / 255.0)), false);
    std::vector<float> out = MixOut(mixer, 1, 24000);
    ASSERT_GE(out.size(), 48000u);
    levels.push_back(Rms(out, 4800, 48000));
  }
  EXPECT_NEAR(levels[0], 0.5 / std::sqrt(2.0), 0.005);
  for (size_t i = 1; i < levels.size(); ++i) {
    double decibels = 20 * std::log10(levels[i] / levels[0]);
    EXPECT_NEAR(decibels, 10 * std::log10(volumes[i] / 255.0), 0.01) << "volume " << volumes[i];
  }
}

TEST(SoundMixer, VolumeZeroIsSilentAndAChangeReachesPlaysUnderWay) {
  Mixer mixer;
  kit::MixerInit(mixer, 48000, false);
  auto gain = Gain(0.0f);
  auto voice = kit::MakeVoice(mixer, 1, Sine(48000, 48000, 1000, 0.5), gain, true);
  kit::MixerStart(mixer, std::move(voice), 3);
  std::vector<float> out(2 * 4800);
  kit::MixerMix(mixer, out.data(), 4800);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  gain->store(1.0f);
  kit::MixerMix(mixer, out.data(), 4800);
  EXPECT_NEAR(Rms(out, 0, out.size()), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(SoundMixer, TheMixIsClipped) {
  Mixer mixer;
  kit::MixerInit(mixer, 48000, false);
  // Starting from a silent frame, so no starting ramp softens it.
  std::vector<float> samples(2 * 4800, 0.8f);
  samples[0] = samples[1] = 0.0f;
  auto loud = kit::MakePcmSound(std::move(samples), 48000, 2);
  for (int32_t handle : {1, 2}) Start(mixer, handle, loud, 1.0f, false);
  std::vector<float> out(2 * 2400);
  kit::MixerMix(mixer, out.data(), 2400);
  for (size_t i = 200; i < out.size(); ++i) ASSERT_EQ(out[i], 1.0f) << i;
}

struct Conversion {
  const char* file;
  int outputRate;
};

class MonoConversion : public ::testing::TestWithParam<Conversion> {};

// A 500 Hz mono tone at 22.05 kHz comes out as the same tone, as long, on
// both channels at the output rate.
TEST_P(MonoConversion, KeepsPitchLengthAndFillsBothChannels) {
  auto sound = FixtureSound(GetParam().file);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->rate, 22050);
  ASSERT_EQ(sound->channels, 1);
  const int rate = GetParam().outputRate;
  Mixer mixer;
  kit::MixerInit(mixer, rate, false);
  Start(mixer, 1, sound, 1.0f, false);
  std::vector<float> out = MixOut(mixer, 1, rate * 10);
  ASSERT_EQ(kit::MixerPlayCount(mixer, 1), 0);
  size_t last = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0.0f) last = i / 2 + 1;
  }
  double expected = static_cast<double>(sound->frames) * rate / 22050;
  EXPECT_NEAR(static_cast<double>(last), expected, expected * 0.01);
  int crossings = 0;
  for (size_t i = 0; i + 1 < last; ++i) {
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
    crossings += (out[2 * i] < 0) != (out[2 * i + 2] < 0);
  }
  double hertz = crossings / 2.0 / (static_cast<double>(last) / rate);
  EXPECT_NEAR(hertz, 500, 10);
}

INSTANTIATE_TEST_SUITE_P(Files, MonoConversion,
                         ::testing::Values(Conversion{"tone_22k_mono.ogg", 48000},
                                           Conversion{"tone_22k_mono.mp3", 48000},
                                           Conversion{"tone_22k_mono.ogg", 44100}));

TEST(SoundMixer, LoopsWithoutAGap) {
  // Exactly two periods long: a looped play is one unbroken sine.
  const int period = 480;
  Mixer mixer;
  kit::MixerInit(mixer, 48000, false);
  Start(mixer, 1, Sine(48000, 2 * period, 100, 0.5), 1.0f, true);
  std::vector<float> out = MixOut(mixer, 1, 10 * period);
  ASSERT_GE(out.size(), 20u * period);
  for (int i = 0; i < 10 * period; ++i) {
    ASSERT_NEAR(out[2 * i], 0.5 * std::sin(2 * std::numbers::pi * i / period), 1e-4) << "frame " << i;
  }
}

TEST(SoundMixer, StreamedLoopRepeatsTheWholeSound) {
  std::ifstream in(SourcePath("tests/fixtures/sound/tone_44k_stereo.ogg"), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto whole = kit::DecodeSoundBytes(bytes);
  auto streamed = kit::DecodeSoundBytes(bytes, 0);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(streamed, nullptr);
  ASSERT_TRUE(streamed->pcm.empty());
  Mixer mixer;
  kit::MixerInit(mixer, 44100, false);   // the file's own rate and channels: no resampling
  Start(mixer, 1, streamed, 1.0f, true);
  const size_t length = whole->pcm.size();
  std::vector<float> out = MixOut(mixer, 1, static_cast<int>(3 * whole->frames));
  ASSERT_GE(out.size(), 3 * length);
  // The tone does not start from silence: its first milliseconds ramp up.
  const size_t ramp = 44100 * kit::kStartRampMs / 1000;
  ASSERT_GT(std::abs(whole->pcm[0]) + std::abs(whole->pcm[1]), kit::kSilentStart);
  for (size_t i = 0; i < 3 * length; ++i) {
    float rise = std::min(1.0f, static_cast<float>(i / 2 + 1) / static_cast<float>(ramp));
    ASSERT_NEAR(out[i], std::clamp(whole->pcm[i % length], -1.0f, 1.0f) * rise, 1e-6) << "sample " << i;
  }
}

TEST(SoundMixer, OncePlaysEndAndFreeTheirSlot) {
  Mixer mixer;
  kit::MixerInit(mixer, 48000, false);
  Start(mixer, 7, Sine(48000, 1000, 440, 0.3), 1.0f, false);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 7), 1);
  std::vector<float> out(2 * 1024);
  kit::MixerMix(mixer, out.data(), 1024);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 7), 0);
  EXPECT_NE(out[2 * 999], 0.0f);
  for (size_t i = 2 * 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
}

// A stop mid-play ramps down over the fade instead of jumping to zero, no
// longer counts as playing, and a new play of the same sound starts at full
// level in the very next frame.
TEST(SoundMixer, AStopFadesOutWithoutAStepAndAPlayStartsAtOnce) {
  const int rate = 48000;
  const int fade = rate * kit::kStopFadeMs / 1000;
  const float level = 0.8f;
  const float gain = 0.5f;
  Mixer mixer;
  kit::MixerInit(mixer, rate, false);
  // One silent frame first, so the play starts without the starting ramp.
  std::vector<float> samples(2 * rate, level);
  samples[0] = samples[1] = 0.0f;
  auto flat = kit::MakePcmSound(std::move(samples), rate, 2);
  Start(mixer, 1, flat, gain, false);
  std::vector<float> out(2 * 1000);
  kit::MixerMix(mixer, out.data(), 1000);
  ASSERT_NEAR(out[2 * 999], level * gain, 1e-6);
  kit::MixerStop(mixer, 1);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 1), 0);
  kit::MixerMix(mixer, out.data(), 1000);
  const float largest = level * gain / static_cast<float>(fade) + 1e-6f;
  float previous = level * gain;
  for (int f = 0; f < 1000; ++f) {
    ASSERT_EQ(out[2 * f], out[2 * f + 1]) << "frame " << f;
    ASSERT_LE(std::abs(out[2 * f] - previous), largest) << "frame " << f;
    ASSERT_LE(out[2 * f], previous) << "frame " << f;
    if (f >= fade) {
      ASSERT_EQ(out[2 * f], 0.0f) << "frame " << f;
    }
    previous = out[2 * f];
  }
  EXPECT_GT(out[2 * (fade / 2)], 0.0f);

  // Stopping and restarting in one go, as an effect played again does.
  Start(mixer, 1, flat, gain, false);
  kit::MixerMix(mixer, out.data(), 10);
  kit::MixerStop(mixer, 1);
  Start(mixer, 1, flat, gain, false);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 1), 1);
  kit::MixerMix(mixer, out.data(), 1000);
  EXPECT_GT(out[2], level * gain * 1.9f);   // the new play at full level over the fading one
  for (int f = fade; f < 1000; ++f) ASSERT_NEAR(out[2 * f], level * gain, 1e-6) << "frame " << f;
}

struct StopFade {
  bool loop;
  int fadeMs;
};

class StoppedPlay : public ::testing::TestWithParam<StopFade> {};

// A stopped loop fades out over its long fade, a single play over the short
// one: each a straight ramp with no step larger than the ramp's own, silent
// from its end on. The loop is shorter than its fade, so the fade runs on
// across the loop point.
TEST_P(StoppedPlay, FadesOverItsFadeTime) {
  const int rate = 48000;
  const int fade = rate * GetParam().fadeMs / 1000;
  const float level = 0.8f;
  const float gain = 0.5f;
  Mixer mixer;
  kit::MixerInit(mixer, rate, false);
  Start(mixer, 1, kit::MakePcmSound(std::vector<float>(2 * 3000, level), rate, 2), gain, GetParam().loop);
  std::vector<float> out(2 * 2000);
  kit::MixerMix(mixer, out.data(), 2000);
  ASSERT_EQ(out[2 * 1999], level * gain);
  kit::MixerStop(mixer, 1);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 1), 0);
  out.resize(2 * (fade + 4800));
  kit::MixerMix(mixer, out.data(), fade + 4800);
  const float largest = level * gain / static_cast<float>(fade) + 1e-6f;
  float previous = level * gain;
  for (int f = 0; f < fade + 4800; ++f) {
    ASSERT_EQ(out[2 * f], out[2 * f + 1]) << "frame " << f;
    ASSERT_LE(std::abs(out[2 * f] - previous), largest) << "frame " << f;
    ASSERT_LE(out[2 * f], previous) << "frame " << f;
    if (f >= fade) {
      ASSERT_EQ(out[2 * f], 0.0f) << "frame " << f;
    }
    previous = out[2 * f];
  }
  EXPECT_NEAR(out[2 * (fade / 2)], level * gain / 2, largest * 2);
  EXPECT_GT(out[2 * (fade - 2)], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedPlay,
                         ::testing::Values(StopFade{true, kit::kLoopStopFadeMs}, StopFade{false, kit::kStopFadeMs}));

struct Opening {
  const char* name;
  float first;      // the sound's level from its first frame on
  int sourceRate;   // resampled to 48 kHz when different
  float slack;      // the largest step allowed against the ramp's own
};

class PlayStart : public ::testing::TestWithParam<Opening> {};

// A sound that starts on a loud sample rises to it over the starting ramp,
// resampled or not, with no step larger than the ramp's own; one that starts
// from silence is played as it is from its first frame.
TEST_P(PlayStart, RampsOnlyFromANonSilentFirstFrame) {
  const Opening& c = GetParam();
  const int rate = 48000;
  const int ramp = rate * kit::kStartRampMs / 1000;
  const float gain = 0.5f;
  std::vector<float> samples(2 * c.sourceRate / 10, 0.7f);
  samples[0] = samples[1] = c.first;
  Mixer mixer;
  kit::MixerInit(mixer, rate, false);
  Start(mixer, 1, kit::MakePcmSound(std::move(samples), c.sourceRate, 2), gain, true);
  std::vector<float> out(2 * 2 * ramp);
  kit::MixerMix(mixer, out.data(), 2 * ramp);
  if (c.first == 0.0f) {
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.7f * gain);
    return;
  }
  const float largest = 0.7f * gain / static_cast<float>(ramp) * c.slack;
  float previous = 0.0f;
  float steepest = 0.0f;
  for (int f = 0; f < 2 * ramp; ++f) {
    steepest = std::max(steepest, std::abs(out[2 * f] - previous));
    previous = out[2 * f];
  }
  EXPECT_LE(steepest, largest);
  EXPECT_LT(out[2 * (ramp / 2)], 0.7f * gain * 0.6f);
  EXPECT_NEAR(out[2 * (ramp + ramp / 2)], 0.7f * gain, 0.7f * gain * 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Openings, PlayStart,
                         // Resampling rings on the sound's first edge, ramped down with it.
                         ::testing::Values(Opening{"Loud", 0.7f, 48000, 1.001f},
                                           Opening{"Resampled", 0.7f, 44100, 3.0f},
                                           Opening{"Silent", 0.0f, 48000, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundMixer, EverySlotTakenMakesTheOldestPlayGiveWay) {
  Mixer mixer;
  kit::MixerInit(mixer, 48000, true);
  auto tone = Sine(48000, 48000, 440, 0.3);
  for (int32_t handle = 1; handle <= kit::kMaxVoices + 1; ++handle) Start(mixer, handle, tone, 1.0f, true);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 1), 0);
  for (int32_t handle = 2; handle <= kit::kMaxVoices + 1; ++handle) EXPECT_EQ(kit::MixerPlayCount(mixer, handle), 1);
}

// A tune whose file is still arriving: where its play catches up with the
// file, silence, the play still under way (no end, no jump back to the loop's
// start); the tune goes on once more has come.
bool tuneGrowing = false;

TEST(SoundMixer, ATuneStillArrivingWaitsInSilenceAndGoesOn) {
  std::ifstream in(SourcePath("assets/bgm/Title.ogg"), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TempPlayerDir dir;
  dir.WriteFile("tune", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 160 * 1024));
  tuneGrowing = true;
  kit::SetGrowingFileQuery([](const char*) { return tuneGrowing; });
  auto data = kit::DecodeSoundFile("tune");
  ASSERT_NE(data, nullptr);
  Mixer mixer;
  kit::MixerInit(mixer, 44100, false);
  Start(mixer, 1, data, 1.0f, true);
  const int second = 44100;
  std::vector<float> out = MixOut(mixer, 1, 30 * second);
  EXPECT_EQ(kit::MixerPlayCount(mixer, 1), 1);
  EXPECT_GT(Rms(out, 0, 2 * second), 0.01);
  EXPECT_EQ(Rms(out, out.size() - 2 * second, out.size()), 0.0);
  dir.WriteFile("tune", bytes);
  tuneGrowing = false;
  std::vector<float> on = MixOut(mixer, 1, 2 * second);
  EXPECT_GT(Rms(on, 0, on.size()), 0.01);
  kit::SetGrowingFileQuery(nullptr);
}

}  // namespace
