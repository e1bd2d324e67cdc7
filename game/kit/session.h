// The kit session: its set-up values and run state, and what every part of
// the kit shares about it.
#pragma once

#include <cstdint>
#include <string>

#include "kit/kit.h"

namespace kit {

constexpr int kScreenWidth = kKitScreenWidth;
constexpr int kScreenHeight = kKitScreenHeight;

// Set-up values and run state of the kit session (game thread only).
struct Settings {
  int iconId = 0;
  std::string title;
  bool allowSecondInstance = true;
  bool runWhileInactive = false;
  bool windowed = true;
};
Settings& CurrentSettings();
bool Running();   // between a successful KitInit and KitEnd

// One handle space for images and sounds: never reused within a run.
int32_t NewHandle();

// True between KitSetAsyncLoading(1) and KitSetAsyncLoading(0).
bool AsyncLoadingOn();

uint32_t NowTick();

// Threads the kit may start beside the game's (each platform slot says):
// none on a page, where background work runs on the game's thread as it waits.
unsigned BackgroundThreadLimit();   // GetTickCount of the back end in use

}  // namespace kit
