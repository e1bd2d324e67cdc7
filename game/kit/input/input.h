// The kit's input state, shared by every back end, and the scan-code tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Input state shared by every back end (input.cpp). "Physical" is
// what the devices report; a synthetic release masks a held key or button
// until the device reports it released.
void InputReset();
void InputSetMouse(int x, int y);
void InputSetButtons(int bits);
void InputSetKey(int scanCode, bool down);
void InputReleaseAll();
void InputSyntheticButtonUp(int bits);
void InputSyntheticKeyUp(int scanCode);
void InputSetPadButtonDown(bool down);
int InputPhysicalButtons();
bool InputPhysicalKey(int scanCode);

// A pump's device events (input.cpp): within one pump each button
// and key changes once at most, so a game that looks once a frame sees every
// press and every release in a frame of its own, however many events pile up
// between two pumps. A back end calls InputPumpBegin at the start of each
// pump and gives each change through the calls below; false means the change
// would hide one made earlier in this pump and was not made: the back end
// keeps that event, takes no more, and hands it over first at the next pump.
void InputPumpBegin();
bool InputPumpButtons(int bits, bool down);
bool InputPumpKey(int scanCode, bool down);
bool InputPumpReleaseKeys();   // all keys up (focus gone elsewhere)

// A back end's pump: the event held back by the last pump first, then each
// event next(event) gives until it gives none, each made by handle(event);
// the first that handle declines is held for the next pump.
template <typename Event, typename Next, typename Handle>
void PumpEvents(std::optional<Event>& held, Next next, Handle handle) {
  InputPumpBegin();
  for (;;) {
    Event event{};
    if (held) {
      event = *held;
      held.reset();
    } else if (!next(event)) {
      return;
    }
    if (!handle(event)) {
      held = event;
      return;
    }
  }
}

// PC set-1 scan code (the kit's numbering: extended keys have 0x80 added) of a
// Windows virtual-key code, or 0.
int ScanCodeFromVirtualKey(uint32_t virtualKey);
// The same for an SDL scancode (SDL_Scancode value), or 0.
int ScanCodeFromSdl(int sdlScancode);
// The same for a browser's name of a key position (KeyboardEvent.code:
// "KeyZ", "Escape", "ArrowUp"), or 0; and every name that gives one,
// separated by spaces.
int ScanCodeFromKeyName(std::string_view name);
std::string KnownKeyNames();

// A pointer's offset from the picture's edge, in a picture shown `size`
// wide (window or CSS pixels), as back-buffer pixels of a picture `full`
// wide, rounded towards minus infinity: outside the picture it falls
// outside 0..full-1.
int PointerToBackBuffer(double offset, double size, int full);

}  // namespace kit
