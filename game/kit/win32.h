// Stand-ins for the few Windows functions the game calls, under their Windows
// names, so the game code reads like the behaviour it implements.
#pragma once

#include <cstdint>
#include <string>

using HWND = void*;

// Milliseconds since an arbitrary start, wrapping after 49.7 days. Compare
// ticks only as unsigned differences.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

// mapType 0: Windows virtual-key code to PC set-1 scan code (0 if unknown).
uint32_t MapVirtualKeyA(uint32_t code, uint32_t mapType);

constexpr uint32_t INPUT_MOUSE = 0;
constexpr uint32_t INPUT_KEYBOARD = 1;
constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;

struct MOUSEINPUT {
  int32_t dx;
  int32_t dy;
  uint32_t mouseData;
  uint32_t dwFlags;
  uint32_t time;
  uintptr_t dwExtraInfo;
};

struct KEYBDINPUT {
  uint16_t wVk;
  uint16_t wScan;
  uint32_t dwFlags;
  uint32_t time;
  uintptr_t dwExtraInfo;
};

struct INPUT {
  uint32_t type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
  };
};

// Acts on the kit's own input state only: a released button or key reads as
// up until it is physically pressed again. Nothing reaches the desktop.
uint32_t SendInput(uint32_t count, const INPUT* inputs, int size);

constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_ICONERROR = 0x0010;
constexpr int IDOK = 1;

// A modal message box with the caption and text as given (UTF-8), also
// written to standard error.
int MessageBoxA(HWND owner, const char* text, const char* caption, uint32_t type);

// The current directory, without a length limit.
std::string GetCurrentDirectoryA();
