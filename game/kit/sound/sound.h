// The sound side of the kit, as far as its own tests need to look inside.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/sound/sound_decode.h"

namespace kit {

// The session's side of sound.
bool SoundStartup(bool openDevice);   // a missing device leaves sound silent, not failed
void SoundShutdown();                 // stops the device, frees every sound
bool SoundOwns(int32_t handle);
int SoundLoadPending(int32_t handle); // as KitIsLoadPending
bool SoundRelease(int32_t handle);
void SoundAdvance(uint32_t milliseconds);  // headless: plays consume virtual time
void PrefetchSound(const char* path);

// Plays of the handle that sound now; -1 for a handle that is not a loaded sound.
int SoundPlayCount(int32_t handle);
// The amplitude factor the handle's plays are mixed with; -1 as above.
float SoundGain(int32_t handle);
// The loaded sound behind a handle; nullptr while loading or when unknown.
std::shared_ptr<const SoundData> SoundDataOf(int32_t handle);
// The output rate plays are converted to (the device's, or the virtual one).
int SoundOutputRate();
// True while a real audio device is open.
bool SoundDeviceOpen();

// While held, background sound loads wait before they start, so a test can
// see them pending. Releasing lets them run.
void SoundHoldLoads(bool hold);

// Reads and decodes a sound file, as a load does; nullptr when it fails.
std::shared_ptr<const SoundData> LoadSoundFile(const char* path);

}  // namespace kit
