#include "shell/frame_pump.h"

#include "kit/kit.h"

namespace {

constexpr int kHeldSlots = 3;

}  // namespace

bool PumpFrame(SystemContext& context) {
  if (KitPresentFrame() != 0) {
    ShowError(context, Text("画面の更新に失敗しました。"));
    return false;
  }
  // A closed window or a quit request ends the scene quietly.
  if (KitPumpMessages() != 0) return false;
  if (KitClearScreen() != 0) {
    ShowError(context, Text("画面の初期化に失敗しました。"));
    return false;
  }
  CaptureKeys(context);
  for (int32_t key : context.heldKeys) {
    if (key == kScanEscape) return false;
  }
  return true;
}

void CaptureKeys(SystemContext& context) {
  KitGetKeyStateAll(context.keyState);
  int count = 0;
  // Caps Lock, Kana and Kanji alone do not count as input, so they are never
  // listed unless some other key or button is down with them.
  if (KitAnyInputDown(kKitInputKeyboard | kKitInputPads | kKitInputMouse) != 0) {
    for (int code = 0; code < 256 && count < kHeldSlots; ++code) {
      if (context.keyState[code] == 1) context.heldKeys[count++] = code;
    }
  }
  for (; count < kHeldSlots; ++count) context.heldKeys[count] = -1;
}
