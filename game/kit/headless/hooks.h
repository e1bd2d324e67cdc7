// What the shared parts of the kit ask of the headless driver: its faults on
// demand and its records. Each answers as if nothing were asked (no fault,
// nothing recorded) while the driver is off.
#pragma once

#include <cstdint>

namespace kit {

bool LoadRefused(const char* path);   // KitHeadlessRefuseLoads
bool ClearFails();                    // KitHeadlessFailClear

void RecordSoundPlay(int32_t handle, int playType);
void RecordSoundStop(int32_t handle);
void RecordSoundVolume(int32_t handle, int volume);

}  // namespace kit
