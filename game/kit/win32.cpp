// The Windows stand-ins, on the kit's clock, input state and message boxes.
#include "kit/win32.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kit/backend.h"
#include "kit/quit.h"
#include "kit/input/input.h"
#include "kit/session.h"

uint32_t GetTickCount() { return kit::NowTick(); }

void Sleep(uint32_t milliseconds) { kit::backend::Sleep(milliseconds); }

namespace {

// A letter's key follows the keyboard layout of the window (the key that
// types that letter now); everything else uses the US positions.
int ScanCodeOf(uint32_t virtualKey) {
  if (kit::Running()) {
    if (int code = kit::backend::LetterScanCode(virtualKey)) return code;
  }
  return kit::ScanCodeFromVirtualKey(virtualKey);
}

}  // namespace

uint32_t MapVirtualKeyA(uint32_t code, uint32_t mapType) {
  if (mapType != 0) return 0;
  return static_cast<uint32_t>(ScanCodeOf(code));
}

uint32_t SendInput(uint32_t count, const INPUT* inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) return 0;
  constexpr uint32_t kScanCodeFlag = 0x0008;   // KEYEVENTF_SCANCODE
  constexpr uint32_t kMouseButtonUps = 0x0004 | 0x0010 | 0x0040;   // left, right, middle up
  uint32_t done = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const INPUT& event = inputs[i];
    if (event.type == INPUT_MOUSE) {
      uint32_t flags = event.mi.dwFlags;
      int bits = 0;
      if (flags & MOUSEEVENTF_LEFTUP) bits |= 1;
      if (flags & 0x0010) bits |= 2;
      if (flags & 0x0040) bits |= 4;
      if (flags & ~kMouseButtonUps) continue;   // only releases are taken
      kit::InputSyntheticButtonUp(bits);
    } else if (event.type == INPUT_KEYBOARD) {
      if (!(event.ki.dwFlags & KEYEVENTF_KEYUP)) continue;   // only releases are taken
      int scan = event.ki.wScan;
      if (!(event.ki.dwFlags & kScanCodeFlag) || scan == 0) {
        scan = ScanCodeOf(event.ki.wVk);
      }
      kit::InputSyntheticKeyUp(scan);
    } else {
      continue;
    }
    ++done;
  }
  return done;
}

int MessageBoxA(HWND, const char* text, const char* caption, uint32_t) {
  // Once asked to quit, the game is only on its way out: what fails on that
  // way is not news to the player.
  if (kit::QuitRequested()) return IDOK;
  if (!text) text = "";
  if (!caption) caption = "";
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  kit::backend::ShowMessageBox(caption, text);
  return IDOK;
}

std::string GetCurrentDirectoryA() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}
