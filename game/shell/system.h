// The one record every scene refers to, and the program's way of reporting errors.
#pragma once

#include <cstdint>
#include <string>

#include "config/messages.h"
#include "kit/win32.h"

struct SystemContext {
  uint8_t bgmVolume = 0;       // 0 silent .. 255 full
  uint8_t seVolume = 0;
  int32_t confirmKey = 0;      // virtual-key code, 90 (Z)
  int32_t undoKey = 0;         // virtual-key code, 88 (X)
  HWND mainWindow = nullptr;   // owner of error boxes
  uint8_t keyState[256] = {};  // 1 while the key with that scan code is down
  int32_t heldKeys[3] = {-1, -1, -1};  // ascending scan codes, -1 for empty slots
  std::string settingsPath;
};

// A modal box with the caption "エラー", the text and an OK button, both in
// the player's language: texts are marked with Text and translated here.
void ShowError(const SystemContext& context, const char* text);

// The folder of the current language's twins of the pictures with words, for
// KitSetImageLanguage: none for Japanese, which is the pictures themselves.
const char* ImageLanguage();

// Kit set-up and context; true when the kit is running and the context filled.
bool InitSystem(SystemContext& context);
