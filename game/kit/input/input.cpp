// The kit's input state: what the devices report, masked by the synthetic
// releases of SendInput, and the scan-code tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/kit.h"
#include "kit/input/input.h"

namespace kit {
namespace {

// Physical device state plus masks: a masked key or button reads as up to the game until the
// device reports a change for it. pumpButtons and pumpKeys mark what already changed in the
// current pump, so each changes at most once per pump.
struct InputState {
  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;             // physical
  int maskedButtons = 0;       // released by SendInput while physically down
  uint8_t keys[256] = {};      // physical
  uint8_t maskedKeys[256] = {};
  bool padButton = false;
  int pumpButtons = 0;         // changed in the pump under way
  uint8_t pumpKeys[256] = {};
};

InputState input;

bool KeyDown(int scanCode) {
  // Out-of-range codes read as up. A key counts only while physically down and not masked.
  return scanCode >= 0 && scanCode < 256 && input.keys[scanCode] && !input.maskedKeys[scanCode];
}

}  // namespace

void InputReset() { input = InputState{}; }

void InputSetMouse(int x, int y) {
  input.mouseX = x;
  input.mouseY = y;
}

void InputSetButtons(int bits) {
  bits &= kKitMouseLeft | kKitMouseRight | kKitMouseMiddle;
  // A button reported up, or newly down, is no longer masked.
  int changed = bits ^ input.buttons;
  // Example: buttons 3 (left and right), right masked (2). If the device reports 1, then changed
  // is 2 and the mask becomes 2 & ~2 & 1 = 0. If it reports 3 again, changed is 0 and the mask
  // stays 2.
  input.maskedButtons &= ~changed & bits;
  input.buttons = bits;
}

void InputSetKey(int scanCode, bool down) {
  if (scanCode <= 0 || scanCode >= 256) return;
  // Only a real change in physical state clears the mask; reporting the same state again keeps the
  // key masked.
  if (bool(input.keys[scanCode]) != down) input.maskedKeys[scanCode] = 0;
  input.keys[scanCode] = down ? 1 : 0;
}

void InputReleaseAll() {
  InputSetButtons(0);
  // Each key is released through InputSetKey, so the mask of every key that was down is cleared
  // with it.
  for (int code = 1; code < 256; ++code) InputSetKey(code, false);
  input.padButton = false;
}

// Bits not physically down are ignored.
void InputSyntheticButtonUp(int bits) { input.maskedButtons |= bits & input.buttons; }

void InputSyntheticKeyUp(int scanCode) {
  if (scanCode > 0 && scanCode < 256 && input.keys[scanCode]) input.maskedKeys[scanCode] = 1;
}

void InputSetPadButtonDown(bool down) { input.padButton = down; }

void InputPumpBegin() {
  input.pumpButtons = 0;
  std::memset(input.pumpKeys, 0, sizeof input.pumpKeys);
}

bool InputPumpButtons(int bits, bool down) {
  bits &= kKitMouseLeft | kKitMouseRight | kKitMouseMiddle;
  // Only bits that actually flip count. Pressing left while it is already down gives 0, which is
  // accepted without any effect.
  int changing = down ? bits & ~input.buttons : bits & input.buttons;
  // Example: left went down earlier in this pump, and left up now arrives. changing & pumpButtons
  // is 1, so the call refuses and changes no state.
  if (changing & input.pumpButtons) return false;
  input.pumpButtons |= changing;
  InputSetButtons(down ? input.buttons | bits : input.buttons & ~bits);
  return true;
}

bool InputPumpKey(int scanCode, bool down) {
  // Out-of-range codes and reports that change nothing count as handled, so they never hold up the
  // pump.
  if (scanCode <= 0 || scanCode >= 256 || bool(input.keys[scanCode]) == down) return true;
  if (input.pumpKeys[scanCode]) return false;
  input.pumpKeys[scanCode] = 1;
  InputSetKey(scanCode, down);
  return true;
}

bool InputPumpReleaseKeys() {
  for (int code = 1; code < 256; ++code) {
    // All or nothing: if any held key already changed in this pump, nothing is released now.
    if (input.keys[code] && input.pumpKeys[code]) return false;
  }
  for (int code = 1; code < 256; ++code) {
    if (input.keys[code]) {
      input.pumpKeys[code] = 1;
      InputSetKey(code, false);
    }
  }
  return true;
}

int PointerToBackBuffer(double offset, double size, int full) {
  // A size of zero, a negative size or NaN is taken as 1. Example: offset 300 in size 600 with
  // full 1200 gives 600; offset -0.5 floors to -1, outside.
  if (!(size > 0)) size = 1;
  // Far outside is outside all the same, and stays an int.
  return int(std::clamp(std::floor(offset * full / size), -1e9, 1e9));
}

int InputPhysicalButtons() { return input.buttons; }

bool InputPhysicalKey(int scanCode) { return scanCode > 0 && scanCode < 256 && input.keys[scanCode]; }

}  // namespace kit

int KitGetMousePosition(int* x, int* y) {
  if (x) *x = kit::input.mouseX;
  if (y) *y = kit::input.mouseY;
  return 0;
}

// Masked buttons read as up.
int KitGetMouseButtons() { return kit::input.buttons & ~kit::input.maskedButtons; }

int KitGetKeyStateAll(uint8_t* state) {
  if (!state) return -1;
  for (int code = 0; code < 256; ++code) state[code] = kit::KeyDown(code) ? 1 : 0;
  return 0;
}

int KitIsKeyDown(int scanCode) { return kit::KeyDown(scanCode) ? 1 : 0; }

// Returns the subset of the requested sources that have anything down. Caps Lock, Kana and Kanji
// are skipped.
int KitAnyInputDown(int sources) {
  int found = 0;
  if (sources & kKitInputKeyboard) {
    for (int code = 1; code < 256; ++code) {
      if (code == kScanCapsLock || code == kScanKana || code == kScanKanji) continue;
      if (kit::KeyDown(code)) {
        found |= kKitInputKeyboard;
        break;
      }
    }
  }
  if ((sources & kKitInputPads) && kit::input.padButton) found |= kKitInputPads;
  if ((sources & kKitInputMouse) && KitGetMouseButtons() != 0) found |= kKitInputMouse;
  return found;
}
