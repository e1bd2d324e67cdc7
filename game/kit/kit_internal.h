// What the parts of the kit share among themselves; not for the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

constexpr int kScreenWidth = 1200;
constexpr int kScreenHeight = 800;

// One handle space for images and sounds: never reused within a run.
int32_t NewHandle();

// True between KitSetAsyncLoading(1) and KitSetAsyncLoading(0).
bool AsyncLoadingOn();

// Runs job on the background loaders (KitEnd drops the jobs not yet started
// and waits for the running ones). Queued file jobs start largest file
// first, so the last to finish is a small one and no core idles while another
// works through a big picture; `path` is the file the job reads, if any. A
// job without a file starts after everything posted before it and before
// everything posted after it.
void PostLoadJob(std::function<void()> job, const char* path = nullptr);

// Reads a whole file; false when it is missing, unreadable or over maxBytes.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes);

bool Headless();
bool LoadRefused(const char* path);   // headless: KitHeadlessRefuseLoads
uint32_t NowTick();   // GetTickCount of the active back end

// Headless records (no-ops unless headless).
void RecordSoundPlay(int32_t handle, int playType);
void RecordSoundStop(int32_t handle);
void RecordSoundVolume(int32_t handle, int volume);

// The sound side, implemented in the sound files.
bool SoundStartup(bool headless);     // opens the audio device unless headless; a
                                      // missing device leaves sound silent, not failed
void SoundShutdown();                 // stops the device, frees every sound
bool SoundOwns(int32_t handle);
int SoundLoadPending(int32_t handle); // as KitIsLoadPending
bool SoundRelease(int32_t handle);
void SoundAdvance(uint32_t milliseconds);  // headless: plays consume virtual time

}  // namespace kit
