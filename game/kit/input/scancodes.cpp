// Scan-code tables: Windows virtual keys, SDL scancodes and the browser's
// key names to the kit's PC set-1 numbering (Escape 1, Z 0x2C; extended keys such as the arrows have
// 0x80 added, Up 0xC8).
#include <SDL_scancode.h>

#include <iterator>
#include <string>
#include <string_view>

#include "kit/input/input.h"

namespace kit {
namespace {

// One row of a lookup table read by Find: a code as its source reports it, and the kit's scan code
// for it.
struct Pair {
  // Find compares this for equality only and stops at the first row that matches.
  int from;
  // Every row in these tables holds a nonzero value here, so Find's 0 can only mean "not found".
  int to;
};

// Windows virtual-key codes.
constexpr Pair kVirtualKeys[] = {
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38},
    {0x13, 0xC5}, {0x14, 0x3A}, {0x15, 0x70}, {0x19, 0x94}, {0x1B, 0x01}, {0x1C, 0x79},
    {0x1D, 0x7B}, {0x20, 0x39}, {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7},
    {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0}, {0x2C, 0xB7}, {0x2D, 0xD2},
    {0x2E, 0xD3}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0x5D, 0xDD},
    // Numeric keypad 0-9, *, +, -, ., /.
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C},
    {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E},
    {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5},
    // F1-F12.
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
    {0x90, 0x45}, {0x91, 0x46},
    // Left and right shift, control, alt.
    {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0xA4, 0x38}, {0xA5, 0xB8},
    // Punctuation of the US layout.
    {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35},
    {0xC0, 0x29}, {0xDB, 0x1A}, {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28}, {0xE2, 0x56},
};

// Letters A-Z in alphabetical order.
constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// SDL scancodes that the rules in ScanCodeFromSdl do not cover (letters, digits, F1-F10). F11 and
// F12 sit here because their codes, 0x57 and 0x58, do not follow on from F10's 0x44.
constexpr Pair kSdlKeys[] = {
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
    // Japanese keyboards: ro, kana, yen, henkan, muhenkan, hankaku/zenkaku.
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_LANG3, 0x70},
    {SDL_SCANCODE_LANG4, 0x70}, {SDL_SCANCODE_LANG5, 0x94},
};

// The browser's names of key positions (KeyboardEvent.code) as SDL scancodes,
// which are the same USB positions; letters, digits and F1-F12 go by rule.
struct NamedKey {
  // Views string literals of static storage, so they stay valid for the whole run.
  std::string_view name;
  // An SDL_Scancode value, which ScanCodeFromKeyName then turns into the kit's code through
  // ScanCodeFromSdl.
  int sdl;
};
// Searched in order by exact, case-sensitive comparison. KnownKeyNames lists these names in this
// same order, after the names made by rule.
constexpr NamedKey kKeyNames[] = {
    {"Enter", SDL_SCANCODE_RETURN}, {"Escape", SDL_SCANCODE_ESCAPE},
    {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Tab", SDL_SCANCODE_TAB}, {"Space", SDL_SCANCODE_SPACE},
    {"Minus", SDL_SCANCODE_MINUS}, {"Equal", SDL_SCANCODE_EQUALS},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET}, {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH}, {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE}, {"Backquote", SDL_SCANCODE_GRAVE},
    {"Comma", SDL_SCANCODE_COMMA}, {"Period", SDL_SCANCODE_PERIOD}, {"Slash", SDL_SCANCODE_SLASH},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK}, {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Pause", SDL_SCANCODE_PAUSE},
    {"Insert", SDL_SCANCODE_INSERT}, {"Home", SDL_SCANCODE_HOME}, {"PageUp", SDL_SCANCODE_PAGEUP},
    {"Delete", SDL_SCANCODE_DELETE}, {"End", SDL_SCANCODE_END}, {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ArrowRight", SDL_SCANCODE_RIGHT}, {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowDown", SDL_SCANCODE_DOWN}, {"ArrowUp", SDL_SCANCODE_UP},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR}, {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY}, {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"Numpad1", SDL_SCANCODE_KP_1}, {"Numpad2", SDL_SCANCODE_KP_2}, {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad4", SDL_SCANCODE_KP_4}, {"Numpad5", SDL_SCANCODE_KP_5}, {"Numpad6", SDL_SCANCODE_KP_6},
    {"Numpad7", SDL_SCANCODE_KP_7}, {"Numpad8", SDL_SCANCODE_KP_8}, {"Numpad9", SDL_SCANCODE_KP_9},
    {"Numpad0", SDL_SCANCODE_KP_0}, {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"NumpadEqual", SDL_SCANCODE_KP_EQUALS}, {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {"ContextMenu", SDL_SCANCODE_APPLICATION}, {"IntlRo", SDL_SCANCODE_INTERNATIONAL1},
    {"KanaMode", SDL_SCANCODE_INTERNATIONAL2}, {"IntlYen", SDL_SCANCODE_INTERNATIONAL3},
    {"Convert", SDL_SCANCODE_INTERNATIONAL4}, {"NonConvert", SDL_SCANCODE_INTERNATIONAL5},
    {"ControlLeft", SDL_SCANCODE_LCTRL}, {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"AltLeft", SDL_SCANCODE_LALT}, {"MetaLeft", SDL_SCANCODE_LGUI},
    {"ControlRight", SDL_SCANCODE_RCTRL}, {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"AltRight", SDL_SCANCODE_RALT}, {"MetaRight", SDL_SCANCODE_RGUI},
};

// "Key" or "Digit" followed by one character of first..last: its offset.
int Suffix(std::string_view name, std::string_view prefix, char first, char last) {
  // The name must be exactly the prefix plus one character: "KeyA" passes, while "Key" and "KeyAB"
  // give -1.
  if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return -1;
  char c = name.back();
  // Gives the offset from first, so "KeyC" gives 2 and "Digit7" gives 7. A lower-case "Keyc" falls
  // outside 'A'..'Z' and gives -1.
  return c >= first && c <= last ? c - first : -1;
}

// Returns 0 (SDL_SCANCODE_UNKNOWN) for any name it does not know, and ScanCodeFromKeyName takes 0
// as the sign to stop.
int SdlFromKeyName(std::string_view name) {
  if (int letter = Suffix(name, "Key", 'A', 'Z'); letter >= 0) return SDL_SCANCODE_A + letter;
  if (int digit = Suffix(name, "Digit", '0', '9'); digit >= 0) {
    // SDL numbers 1 through 9 before 0, so "Digit0" is mapped on its own and "Digit3" gives
    // SDL_SCANCODE_1 + 2.
    return digit == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + digit - 1;
  }
  // Function keys go by rule: an "F" followed by one or two characters.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    // A non-digit sets number to 100, and any later digit only makes it larger, so "Fx" or "F1x"
    // ends outside 1..12. "F12" gives 1*10+2 = 12.
    for (char c : name.substr(1)) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : 100;
    if (number >= 1 && number <= 12) return SDL_SCANCODE_F1 + number - 1;
    // A two- or three-character name starting with F never reaches the table below; no name in
    // kKeyNames has that shape.
    return 0;
  }
  for (const NamedKey& key : kKeyNames) {
    if (key.name == name) return key.sdl;
  }
  return 0;
}

// A linear search of an unsorted table, so a row's place in the array matters only for which row
// matches first.
int Find(const Pair* table, size_t size, int from) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i].from == from) return table[i].to;
  }
  return 0;
}

}  // namespace

// Windows gives letters and digits virtual-key codes equal to their upper-case ASCII characters,
// and the range checks below rely on that.
int ScanCodeFromVirtualKey(uint32_t virtualKey) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return kLetters[virtualKey - 'A'];
  // Digits 1-9 run in a row in set 1: '1' gives 0x02 and '9' gives 0x0A, and '0' follows them at
  // 0x0B.
  if (virtualKey >= '1' && virtualKey <= '9') return 0x02 + int(virtualKey - '1');
  if (virtualKey == '0') return 0x0B;
  // Every other code goes through the table, and 0 comes back when the table holds no row for it.
  return Find(kVirtualKeys, std::size(kVirtualKeys), int(virtualKey));
}

// Letters use the same kLetters array as ScanCodeFromVirtualKey, so that array must stay in
// alphabetical order for both.
int ScanCodeFromSdl(int sdlScancode) {
  if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z) {
    return kLetters[sdlScancode - SDL_SCANCODE_A];
  }
  if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9) {
    return 0x02 + (sdlScancode - SDL_SCANCODE_1);
  }
  if (sdlScancode == SDL_SCANCODE_0) return 0x0B;
  if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F10) {
    // F1 gives 0x3B and F10 gives 0x3B + 9 = 0x44; F11 and F12 come from the table instead.
    return 0x3B + (sdlScancode - SDL_SCANCODE_F1);
  }
  return Find(kSdlKeys, std::size(kSdlKeys), sdlScancode);
}

// Goes from name to SDL scancode, then from SDL scancode to the kit's code, so names and SDL input
// always agree on every key.
int ScanCodeFromKeyName(std::string_view name) {
  int sdl = SdlFromKeyName(name);
  // When the name is unknown, the second step is skipped and 0 is returned directly.
  return sdl ? ScanCodeFromSdl(sdl) : 0;
}

// Builds one string of every name ScanCodeFromKeyName accepts, separated by spaces: KeyA-KeyZ,
// Digit0-Digit9, F1-F12, then the table's names.
std::string KnownKeyNames() {
  std::string names;
  for (char c = 'A'; c <= 'Z'; ++c) names += std::string("Key") + c + ' ';
  for (char c = '0'; c <= '9'; ++c) names += std::string("Digit") + c + ' ';
  for (int f = 1; f <= 12; ++f) names += "F" + std::to_string(f) + ' ';
  for (const NamedKey& key : kKeyNames) names += std::string(key.name) + ' ';
  // Drops the trailing space. The loops above always add names, so the string is never empty at
  // this point.
  names.pop_back();
  return names;
}

}  // namespace kit
