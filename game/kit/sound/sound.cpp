// Sound handles and the Kit*Sound* operations; the audio device and its callback.
#include "kit/sound/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <string>
#include <unordered_map>

#include "kit/kit.h"
#include "kit/headless/hooks.h"
#include "kit/loader.h"
#include "kit/session.h"
#include "kit/sound/sound_mixer.h"

namespace kit {
namespace {

constexpr int kVirtualRate = 48000;
// The rate the delivered sounds are made at: a device that takes it plays
// them without resampling every voice on the audio thread.
constexpr int kDeviceRate = 44100;
constexpr int kMaxPlaysPerHandle = 8;

struct SoundEntry {
  bool pending = true;
  std::shared_ptr<const SoundData> data;
  std::shared_ptr<std::atomic<float>> gain = std::make_shared<std::atomic<float>>(1.0f);
  int maxPlays = 3;
};

struct SoundState {
  std::mutex lock;   // the entries; loader threads finish loads under it
  std::unordered_map<int32_t, SoundEntry> entries;
  Mixer mixer;
  bool started = false;
  bool headless = false;
  bool ownsAudioSubsystem = false;
  SDL_AudioDeviceID device = 0;
  uint32_t lastTick = 0;   // silent real runs: the clock the plays have caught up to

  std::mutex holdLock;
  std::condition_variable holdChanged;
  bool holdLoads = false;
};

SoundState& State() {
  static SoundState state;
  return state;
}

void AudioCallback(void* userdata, Uint8* stream, int length) {
  auto* mixer = static_cast<Mixer*>(userdata);
  MixerMix(*mixer, reinterpret_cast<float*>(stream),
           length / static_cast<int>(kMixerChannels * sizeof(float)));
}

void CloseDevice(SoundState& state) {
  if (state.device) {
    SDL_CloseAudioDevice(state.device);
    state.device = 0;
  }
}

// Without a device, plays keep time by the tick count (headless runs are
// advanced by the driver instead). When the device goes away mid-run (a
// headset unplugged), the plays under way carry on silently by the same clock.
void CatchUp() {
  SoundState& state = State();
  if (!state.started) return;
  if (state.device && SDL_GetAudioDeviceStatus(state.device) == SDL_AUDIO_STOPPED) {
    CloseDevice(state);
    std::lock_guard guard(state.mixer.lock);
    state.mixer.silent = true;
    state.lastTick = NowTick();
  }
  if (state.headless || !state.mixer.silent) return;
  uint32_t now = NowTick();
  MixerAdvance(state.mixer, now - state.lastTick);
  state.lastTick = now;
}

// A copy of a loaded entry, or false when the handle is unknown or still loading.
bool LoadedEntry(int32_t handle, SoundEntry& out) {
  SoundState& state = State();
  std::lock_guard guard(state.lock);
  auto it = state.entries.find(handle);
  if (it == state.entries.end() || it->second.pending) return false;
  out = it->second;
  return true;
}

void WaitWhileLoadsHeld() {
  SoundState& state = State();
  std::unique_lock guard(state.holdLock);
  state.holdChanged.wait(guard, [&] { return !state.holdLoads; });
}

// identity, when given, is the file as it was before it was read: a file that
// changes while it is read then counts as changed.
std::shared_ptr<const SoundData> ReadAndDecode(const char* path, FileIdentity* identity) {
  if (identity) *identity = IdentityOf(path);
  return DecodeSoundFile(path);
}

std::string PrefetchName(const char* path) { return std::string("sound") + '\0' + path; }

// The end of a background load: the samples, or the handle forgotten when
// there are none (KitIsLoadPending then answers -1).
void FinishLoad(int32_t handle, std::shared_ptr<const SoundData> data) {
  SoundState& state = State();
  std::lock_guard guard(state.lock);
  auto it = state.entries.find(handle);
  if (it == state.entries.end() || !it->second.pending) return;   // released meanwhile
  if (!data) {
    state.entries.erase(it);
    return;
  }
  it->second.data = std::move(data);
  it->second.pending = false;
}

}  // namespace

std::shared_ptr<const SoundData> LoadSoundFile(const char* path) { return DecodeSoundFile(path); }

void PrefetchSound(const char* path) {
  if (!path || !*path) return;
  std::string file = path;
  Prefetch(PrefetchName(path), path, [file](FileIdentity& identity) -> PrefetchResult {
    return ReadAndDecode(file.c_str(), &identity);
  });
}

bool SoundStartup(bool openDevice) {
  SoundState& state = State();
  if (state.started) return true;
  state.headless = !openDevice;
  state.started = true;
  state.lastTick = NowTick();
  MixerInit(state.mixer, kVirtualRate, true);
  if (!openDevice) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_Log("Sound is off: %s", SDL_GetError());
    return true;
  }
  state.ownsAudioSubsystem = true;
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = kMixerChannels;
  want.samples = 1024;
  want.callback = AudioCallback;
  want.userdata = &state.mixer;
  SDL_AudioSpec have{};
  state.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!state.device) {
    SDL_Log("Sound is off: %s", SDL_GetError());
    return true;
  }
  MixerInit(state.mixer, have.freq, false);
  SDL_PauseAudioDevice(state.device, 0);
  return true;
}

void SoundShutdown() {
  SoundState& state = State();
  CloseDevice(state);
  MixerClear(state.mixer);
  if (state.ownsAudioSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.ownsAudioSubsystem = false;
  }
  {
    std::lock_guard guard(state.lock);
    state.entries.clear();
  }
  state.mixer.silent = true;
  state.started = false;
}

bool SoundOwns(int32_t handle) {
  SoundState& state = State();
  std::lock_guard guard(state.lock);
  return state.entries.count(handle) != 0;
}

int SoundLoadPending(int32_t handle) {
  SoundState& state = State();
  std::lock_guard guard(state.lock);
  auto it = state.entries.find(handle);
  if (it == state.entries.end()) return -1;
  return it->second.pending ? 1 : 0;
}

bool SoundRelease(int32_t handle) {
  SoundState& state = State();
  {
    std::lock_guard guard(state.lock);
    if (state.entries.erase(handle) == 0) return false;
  }
  MixerStop(state.mixer, handle);
  return true;
}

void SoundAdvance(uint32_t milliseconds) {
  SoundState& state = State();
  // Only the headless driver's clock; a silent real run follows the tick count.
  if (state.started && state.headless) MixerAdvance(state.mixer, milliseconds);
}

int SoundPlayCount(int32_t handle) {
  SoundEntry entry;
  if (!LoadedEntry(handle, entry)) return -1;
  CatchUp();
  return MixerPlayCount(State().mixer, handle);
}

float SoundGain(int32_t handle) {
  SoundEntry entry;
  if (!LoadedEntry(handle, entry)) return -1.0f;
  return entry.gain->load();
}

std::shared_ptr<const SoundData> SoundDataOf(int32_t handle) {
  SoundEntry entry;
  if (!LoadedEntry(handle, entry)) return nullptr;
  return entry.data;
}

int SoundOutputRate() { return State().mixer.rate; }

bool SoundDeviceOpen() { return State().device != 0; }

void SoundHoldLoads(bool hold) {
  SoundState& state = State();
  {
    std::lock_guard guard(state.holdLock);
    state.holdLoads = hold;
  }
  state.holdChanged.notify_all();
}

}  // namespace kit

using namespace kit;

int32_t KitLoadSound(const char* path, int bufferCount, int32_t shareWith) {
  SoundState& state = State();
  SoundEntry entry;
  entry.maxPlays = std::clamp(bufferCount, 1, kMaxPlaysPerHandle);
  if (shareWith != -1) {
    // Same samples, its own plays and volume.
    SoundEntry source;
    if (!LoadedEntry(shareWith, source)) return -1;
    entry.pending = false;
    entry.data = source.data;
  } else if (!path || !*path || LoadRefused(path)) {
    return -1;
  } else if (!AsyncLoadingOn()) {
    PrefetchTaken taken = TakePrefetch(PrefetchName(path), path, false,
                                       [&entry](bool, PrefetchResult result) {
      entry.data = std::static_pointer_cast<const SoundData>(std::move(result));
    });
    if (taken == PrefetchTaken::None) entry.data = LoadSoundFile(path);
    if (!entry.data) return -1;
    entry.pending = false;
  }
  int32_t handle = NewHandle();
  if (handle == -1) return -1;
  bool background = entry.pending;
  {
    std::lock_guard guard(state.lock);
    state.entries.emplace(handle, std::move(entry));
  }
  if (!background) return handle;
  std::string file = path;
  PrefetchAdopt adopt = [handle, file](bool adopted, PrefetchResult result) {
    FinishLoad(handle, adopted ? std::static_pointer_cast<const SoundData>(std::move(result))
                               : LoadSoundFile(file.c_str()));
  };
  if (TakePrefetch(PrefetchName(path), path, true, adopt) != PrefetchTaken::None) return handle;
  PostLoadJob([handle, file] {
    WaitWhileLoadsHeld();
    {
      // Released while waiting: nothing to do.
      SoundState& state = State();
      std::lock_guard guard(state.lock);
      auto it = state.entries.find(handle);
      if (it == state.entries.end() || !it->second.pending) return;
    }
    FinishLoad(handle, LoadSoundFile(file.c_str()));
  }, path);
  return handle;
}

int KitPlaySound(int32_t handle, int playType, int fromStart) {
  (void)fromStart;   // every play starts from the beginning
  SoundState& state = State();
  SoundEntry entry;
  if (!state.started || !LoadedEntry(handle, entry)) return -1;
  if (playType != kKitPlayBackground && playType != kKitPlayLoop) return -1;
  CatchUp();
  std::unique_ptr<Voice> voice =
      MakeVoice(state.mixer, handle, entry.data, entry.gain, playType == kKitPlayLoop);
  if (!voice) return -1;
  MixerStart(state.mixer, std::move(voice), entry.maxPlays);
  RecordSoundPlay(handle, playType);
  return 0;
}

int KitStopSound(int32_t handle) {
  SoundState& state = State();
  SoundEntry entry;
  if (!LoadedEntry(handle, entry)) return -1;
  CatchUp();
  MixerStop(state.mixer, handle);
  RecordSoundStop(handle);
  return 0;
}

int KitIsSoundPlaying(int32_t handle) {
  SoundState& state = State();
  {
    std::lock_guard guard(state.lock);
    auto it = state.entries.find(handle);
    if (it == state.entries.end()) return -1;
    if (it->second.pending) return 0;
  }
  CatchUp();
  return MixerPlayCount(state.mixer, handle) > 0 ? 1 : 0;
}

int KitSetSoundVolume(int volume, int32_t handle) {
  SoundState& state = State();
  volume = std::clamp(volume, 0, 255);
  std::lock_guard guard(state.lock);
  auto it = state.entries.find(handle);
  if (it == state.entries.end() || it->second.pending) return -1;
  // 10·log10(v/255) dB of power: the amplitude goes with the square root.
  it->second.gain->store(static_cast<float>(std::sqrt(volume / 255.0)));
  RecordSoundVolume(handle, volume);
  return 0;
}
