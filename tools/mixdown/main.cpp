// varnock-mixdown: plays a session's sounds through the kit's own mixer, as
// the audio device would pull them, and writes what comes out as a WAV file
// of 32-bit float stereo. The session is text on standard input in the form
// varnock-replay prints (other lines are skipped):
//
//   TICK sound play FILE
//   TICK sound stop FILE
//
// FILE is looked up in ASSETS/bgm (played as a loop at the music volume) and
// ASSETS/se (played once at the effect volume); the volumes are the game's
// defaults unless given. The mix runs from the first tick to the last, then
// on for the tail.
//
//   varnock-mixdown ASSETS OUT.wav [--rate HZ] [--bgm V] [--se V] [--tail MS]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/sound/sound_decode.h"
#include "kit/sound/sound_mixer.h"
#include "config/settings.h"

namespace {

const char kUsage[] = "usage: varnock-mixdown ASSETS OUT.wav [--rate HZ] [--bgm V] [--se V] [--tail MS]";

struct Sound {
  int32_t handle = 0;
  bool loop = false;
  std::shared_ptr<const kit::SoundData> data;
  std::shared_ptr<std::atomic<float>> gain;
};

bool Readable(const std::string& path) { return static_cast<bool>(std::ifstream(path, std::ios::binary)); }

void Put32(std::ofstream& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.write(b, 4);
}

void Put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(float));
  out.write("RIFF", 4);
  Put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 3);   // IEEE float
  Put16(out, kit::kMixerChannels);
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate * kit::kMixerChannels * sizeof(float)));
  Put16(out, kit::kMixerChannels * sizeof(float));
  Put16(out, 32);
  out.write("data", 4);
  Put32(out, bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string assets = argv[1];
  const std::string outPath = argv[2];
  VolumeSettings defaults;
  int rate = 48000;
  int bgm = defaults.bgmVolume;
  int se = defaults.seVolume;
  long tail = 2000;
  for (int i = 3; i + 1 < argc; i += 2) {
    long v = std::strtol(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rate") && v >= 8000 && v <= 192000) {
      rate = static_cast<int>(v);
    } else if (!std::strcmp(argv[i], "--bgm") && v >= 0 && v <= 255) {
      bgm = static_cast<int>(v);
    } else if (!std::strcmp(argv[i], "--se") && v >= 0 && v <= 255) {
      se = static_cast<int>(v);
    } else if (!std::strcmp(argv[i], "--tail") && v >= 0 && v <= 600000) {
      tail = v;
    } else {
      std::fprintf(stderr, "%s\n", kUsage);
      return 2;
    }
  }

  kit::Mixer mixer;
  kit::MixerInit(mixer, rate, false);
  std::map<std::string, Sound> sounds;
  std::vector<float> mix;
  int64_t firstTick = -1;
  int64_t mixedFrames = 0;
  // Mixes up to the frame at which tick falls, as the device would have.
  auto mixTo = [&](int64_t tick) {
    int64_t until = (tick - firstTick) * rate / 1000;
    while (mixedFrames < until) {
      int block = static_cast<int>(std::min<int64_t>(kit::kMixBlockFrames, until - mixedFrames));
      size_t at = mix.size();
      mix.resize(at + static_cast<size_t>(block) * kit::kMixerChannels);
      kit::MixerMix(mixer, mix.data() + at, block);
      mixedFrames += block;
    }
  };

  std::string line;
  int64_t lastTick = 0;
  int32_t nextHandle = 1;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    int64_t tick = 0;
    std::string what, verb, file;
    if (!(words >> tick >> what >> verb >> file) || what != "sound" || (verb != "play" && verb != "stop")) continue;
    if (firstTick < 0) firstTick = tick;
    if (tick < lastTick) {
      std::fprintf(stderr, "varnock-mixdown: ticks go back at \"%s\"\n", line.c_str());
      return 2;
    }
    mixTo(tick);
    lastTick = tick;
    auto it = sounds.find(file);
    if (it == sounds.end()) {
      Sound sound;
      std::string path = assets + "/bgm/" + file;
      sound.loop = Readable(path);
      if (!sound.loop) path = assets + "/se/" + file;
      if (!sound.loop && !Readable(path)) {
        std::fprintf(stderr, "varnock-mixdown: no bgm/%s or se/%s in %s\n", file.c_str(), file.c_str(),
                     assets.c_str());
        return 1;
      }
      // Loaded as the game loads it: music streams from its file.
      sound.data = kit::DecodeSoundFile(path.c_str());
      if (!sound.data) {
        std::fprintf(stderr, "varnock-mixdown: %s is not a sound the kit plays\n", file.c_str());
        return 1;
      }
      // The factor KitSetSoundVolume gives: 10·log10(v/255) dB of power.
      sound.gain = std::make_shared<std::atomic<float>>(
          static_cast<float>(std::sqrt((sound.loop ? bgm : se) / 255.0)));
      sound.handle = nextHandle++;
      it = sounds.emplace(file, std::move(sound)).first;
    }
    const Sound& sound = it->second;
    if (verb == "stop") {
      kit::MixerStop(mixer, sound.handle);
    } else {
      kit::MixerStart(mixer, kit::MakeVoice(mixer, sound.handle, sound.data, sound.gain, sound.loop), 3);
    }
  }
  if (firstTick < 0) {
    std::fprintf(stderr, "varnock-mixdown: no sound lines on standard input\n");
    return 2;
  }
  mixTo(lastTick + tail);
  if (!WriteWav(outPath, mix, rate)) {
    std::fprintf(stderr, "varnock-mixdown: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}
