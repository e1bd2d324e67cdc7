// The headless driver: runs the real kit with no display and no sound card,
// for tests and benchmarks. Enable it before KitInit; KitInit then opens no
// window, no audio device and takes no instance lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct KitHeadlessConfig {
  uint32_t startTick = 100000;  // virtual GetTickCount at start
  uint32_t frameMs = 16;        // each KitPresentFrame advances the clock by this
};

struct KitHeadlessMessageBox {
  std::string caption;
  std::string text;
};

struct KitHeadlessSoundEvent {
  enum class Type { Play, Stop, Volume } type;
  int32_t handle;
  int value;        // play type for Play, volume for Volume, 0 for Stop
  uint32_t tick;    // virtual tick when it happened
};

void KitHeadlessEnable(const KitHeadlessConfig& config = {});
void KitHeadlessDisable();   // back to the real back end; call after KitEnd
bool KitHeadlessEnabled();

// Virtual clock: GetTickCount reads it, Sleep and each present advance it.
uint32_t KitHeadlessTick();
void KitHeadlessSetTick(uint32_t tick);
void KitHeadlessAdvance(uint32_t milliseconds);
void KitHeadlessSetFrameTime(uint32_t milliseconds);

// Scripted input, as the physical state of the devices.
void KitHeadlessSetMouse(int x, int y);       // back-buffer pixels
void KitHeadlessSetButtons(int bits);         // 1 left, 2 right, 4 middle
void KitHeadlessSetKey(int scanCode, bool down);
void KitHeadlessReleaseAll();                 // no key or button down
void KitHeadlessCloseWindow();                // as the window's close box
void KitHeadlessFailPresent(bool fail);       // KitPresentFrame reports failure
void KitHeadlessFailClear(bool fail);         // KitClearScreen reports failure
// Image and sound requests whose path contains this text are refused at once
// (-1), as a kit that cannot accept a request would; empty: none are.
void KitHeadlessRefuseLoads(const std::string& pathPart);

// Called at every KitPresentFrame, after the frame was captured and before the
// clock advances; the argument counts presents from 1. The hook may change
// input, the clock, or anything else a test needs. Pass nullptr to remove.
using KitHeadlessPresentHook = std::function<void(uint64_t presentCount)>;
void KitHeadlessOnPresent(KitHeadlessPresentHook hook);

// Records since KitHeadlessEnable or the last KitHeadlessClearRecords.
const std::vector<KitHeadlessMessageBox>& KitHeadlessMessageBoxes();
const std::vector<KitHeadlessSoundEvent>& KitHeadlessSoundEvents();
void KitHeadlessClearRecords();
uint64_t KitHeadlessPresentCount();

// Pixels, 0xAARRGGBB, 1200 x 800, row by row.
const uint32_t* KitHeadlessFramePixels();   // the last presented frame
const uint32_t* KitBackBufferPixels();      // the back buffer as drawn so far (any back end)

// Blocks until no background load is in flight (tests that need determinism).
void KitHeadlessWaitForLoads();
