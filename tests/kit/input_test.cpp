// Input: scan codes, held state, the synthetic release of SendInput, the
// back ends' pumps.
#include "kit_test_util.h"

#include <SDL_scancode.h>

#include <string>
#include <vector>

#include "kit/input/input.h"
#include "kit/win32.h"

namespace {

// Each helper builds one Win32-style INPUT release record and passes it to SendInput. The return
// value is how many records were taken.
class InputTest : public KitTest {
 protected:
  static uint32_t SendMouseLeftUp() {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(1, &input, sizeof(INPUT));
  }
  static uint32_t SendKeyUp(uint16_t virtualKey) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // wScan is filled from the virtual key through the type-0 map, so the record carries both
    // forms of the key.
    input.ki.wScan = static_cast<uint16_t>(MapVirtualKeyA(virtualKey, 0));
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof(INPUT));
  }
};

TEST(ScanCodes, VirtualKeysMapToSetOneScanCodes) {
  EXPECT_EQ(MapVirtualKeyA(90, 0), 0x2Cu);    // Z
  EXPECT_EQ(MapVirtualKeyA(88, 0), 0x2Du);    // X
  EXPECT_EQ(MapVirtualKeyA('A', 0), 0x1Eu);
  EXPECT_EQ(MapVirtualKeyA('Q', 0), 0x10u);
  EXPECT_EQ(MapVirtualKeyA('M', 0), 0x32u);
  EXPECT_EQ(MapVirtualKeyA('1', 0), 0x02u);
  EXPECT_EQ(MapVirtualKeyA('9', 0), 0x0Au);
  EXPECT_EQ(MapVirtualKeyA('0', 0), 0x0Bu);
  EXPECT_EQ(MapVirtualKeyA(0x1B, 0), 0x01u);  // Escape
  EXPECT_EQ(MapVirtualKeyA(0x0D, 0), 0x1Cu);  // Enter
  EXPECT_EQ(MapVirtualKeyA(0x20, 0), 0x39u);  // Space
  // Extended keys come back with 0x80 added to their base code. For example, left arrow is 0x4B +
  // 0x80 = 0xCB.
  EXPECT_EQ(MapVirtualKeyA(0x25, 0), 0xCBu);  // arrows, extended
  EXPECT_EQ(MapVirtualKeyA(0x26, 0), 0xC8u);
  EXPECT_EQ(MapVirtualKeyA(0x27, 0), 0xCDu);
  EXPECT_EQ(MapVirtualKeyA(0x28, 0), 0xD0u);
  EXPECT_EQ(MapVirtualKeyA(0x70, 0), 0x3Bu);  // F1
  EXPECT_EQ(MapVirtualKeyA(0x79, 0), 0x44u);  // F10
  EXPECT_EQ(MapVirtualKeyA(0x7B, 0), 0x58u);  // F12
  EXPECT_EQ(MapVirtualKeyA(0x10, 0), 0x2Au);  // Shift
  EXPECT_EQ(MapVirtualKeyA(0xA1, 0), 0x36u);  // right Shift
  EXPECT_EQ(MapVirtualKeyA(0x11, 0), 0x1Du);  // Control
  EXPECT_EQ(MapVirtualKeyA(0x12, 0), 0x38u);  // Alt
  EXPECT_EQ(MapVirtualKeyA(0x14, 0), uint32_t(kScanCapsLock));
  EXPECT_EQ(MapVirtualKeyA(0x15, 0), uint32_t(kScanKana));
  EXPECT_EQ(MapVirtualKeyA(0x19, 0), uint32_t(kScanKanji));
  EXPECT_EQ(MapVirtualKeyA(0x07, 0), 0u);     // unassigned
  // A virtual key beyond the table, and any map type other than 0, give 0.
  EXPECT_EQ(MapVirtualKeyA(0x12345, 0), 0u);
  EXPECT_EQ(MapVirtualKeyA(90, 1), 0u);       // only map type 0
}

TEST(ScanCodes, SdlScancodesMapToTheSameNumbers) {
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_ESCAPE), kScanEscape);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_Z), kScanZ);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_X), kScanX);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_CAPSLOCK), kScanCapsLock);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_INTERNATIONAL2), kScanKana);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_LANG5), kScanKanji);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_F1), 0x3B);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_F12), 0x58);
  // Right Control is extended in the same way: 0x1D + 0x80 = 0x9D.
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_RCTRL), 0x9D);
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
  // Every letter, digit and arrow agrees with the virtual-key table.
  for (int letter = 0; letter < 26; ++letter) {
    EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_A + letter), int(MapVirtualKeyA('A' + letter, 0)));
  }
  // In SDL, digits 1 to 9 are contiguous and 0 follows 9, while virtual key '0' comes before '1'.
  // That is why 0 is checked on its own after the loop.
  for (int digit = 0; digit < 9; ++digit) {
    EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_1 + digit), int(MapVirtualKeyA('1' + digit, 0)));
  }
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_0), int(MapVirtualKeyA('0', 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_LEFT), int(MapVirtualKeyA(0x25, 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_UP), int(MapVirtualKeyA(0x26, 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_RIGHT), int(MapVirtualKeyA(0x27, 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_DOWN), int(MapVirtualKeyA(0x28, 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_RETURN), int(MapVirtualKeyA(0x0D, 0)));
  EXPECT_EQ(kit::ScanCodeFromSdl(SDL_SCANCODE_SPACE), int(MapVirtualKeyA(0x20, 0)));
}

TEST(ScanCodes, NoTwoSdlKeysOfTheMainBlockShareACode) {
  // `seen` is indexed by kit scan code and holds the SDL code that first produced it. A second SDL
  // code landing on a filled slot is a collision.
  std::vector<int> seen(256, 0);
  for (int code = SDL_SCANCODE_A; code <= SDL_SCANCODE_F12; ++code) {
    int scan = kit::ScanCodeFromSdl(code);
    // Unmapped keys (result 0) are skipped. NONUSHASH is also skipped, so it alone may share its
    // code with another key.
    if (scan == 0 || code == SDL_SCANCODE_NONUSHASH) continue;
    EXPECT_EQ(seen[scan], 0) << "SDL scancode " << code << " and " << seen[scan];
    seen[scan] = code;
  }
}

TEST_F(InputTest, ScriptedKeysAndButtons) {
  KitHeadlessSetKey(kScanZ, true);
  // A position outside the 1200 x 800 window is reported exactly as set.
  KitHeadlessSetMouse(-5, 900);
  KitHeadlessSetButtons(kKitMouseLeft | kKitMouseMiddle);
  EXPECT_EQ(KitIsKeyDown(kScanZ), 1);
  EXPECT_EQ(KitIsKeyDown(kScanX), 0);
  // Codes outside 0..255 read as up rather than failing.
  EXPECT_EQ(KitIsKeyDown(-1), 0);
  EXPECT_EQ(KitIsKeyDown(256), 0);
  uint8_t state[256];
  ASSERT_EQ(KitGetKeyStateAll(state), 0);
  // KitGetKeyStateAll fills all 256 entries, each 0 or 1, so only Z may be set.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(state[code], code == kScanZ ? 1 : 0);
  int x = 0, y = 0;
  KitGetMousePosition(&x, &y);
  EXPECT_EQ(x, -5);   // not limited to the window
  EXPECT_EQ(y, 900);
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft | kKitMouseMiddle);
  // Releasing everything must clear both the keys and the buttons.
  KitHeadlessReleaseAll();
  EXPECT_EQ(KitGetMouseButtons(), 0);
  EXPECT_EQ(KitIsKeyDown(kScanZ), 0);
}

TEST_F(InputTest, AnyInputIgnoresCapsLockKanaAndKanji) {
  EXPECT_EQ(KitAnyInputDown(7), 0);
  // Caps Lock, Kana and Kanji each read as down through KitIsKeyDown, yet none of them counts
  // toward KitAnyInputDown.
  for (int code : {kScanCapsLock, kScanKana, kScanKanji}) {
    KitHeadlessSetKey(code, true);
    EXPECT_EQ(KitAnyInputDown(7), 0) << code;
    EXPECT_EQ(KitIsKeyDown(code), 1);
  }
  KitHeadlessSetKey(kScanX, true);
  EXPECT_NE(KitAnyInputDown(7), 0);
  // X counts for the keyboard mask but not for the mouse mask.
  EXPECT_NE(KitAnyInputDown(kKitInputKeyboard), 0);
  EXPECT_EQ(KitAnyInputDown(kKitInputMouse), 0);
  KitHeadlessReleaseAll();
  KitHeadlessSetButtons(kKitMouseRight);
  // After the keys are released, the right button counts under the mask 7 but not under the
  // keyboard mask.
  EXPECT_NE(KitAnyInputDown(7), 0);
  EXPECT_EQ(KitAnyInputDown(kKitInputKeyboard), 0);
}

TEST_F(InputTest, SyntheticButtonReleaseHoldsUntilPressedAgain) {
  KitHeadlessSetButtons(kKitMouseLeft);
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  // The synthetic release hides the left button even though the headless state still holds it
  // down.
  EXPECT_EQ(SendMouseLeftUp(), 1u);
  EXPECT_EQ(KitGetMouseButtons(), 0);            // still physically down
  KitHeadlessSetButtons(kKitMouseLeft | kKitMouseRight);
  // Pressing a second button does not bring left back, because left has not been physically
  // released yet.
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseRight);
  // Asking about the mouse alone returns that mask bit itself.
  EXPECT_EQ(KitAnyInputDown(kKitInputMouse), kKitInputMouse);
  // Only a physical release followed by a new press ends the hiding, and the press then shows as
  // usual.
  KitHeadlessSetButtons(kKitMouseRight);          // physically released...
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseRight);
  KitHeadlessSetButtons(kKitMouseLeft | kKitMouseRight);   // ...and pressed again
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft | kKitMouseRight);
}

TEST_F(InputTest, SyntheticReleaseOfAButtonThatIsUpChangesNothing) {
  // A synthetic release of a button that is already up leaves nothing to hide, so the later press
  // shows at once.
  SendMouseLeftUp();
  KitHeadlessSetButtons(kKitMouseLeft);
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
}

TEST_F(InputTest, SyntheticKeyReleaseHoldsUntilPressedAgain) {
  KitHeadlessSetKey(kScanX, true);
  KitHeadlessSetKey(kScanZ, true);
  // 88 is X. Only X is hidden, and Z stays down.
  EXPECT_EQ(SendKeyUp(88), 1u);
  EXPECT_EQ(KitIsKeyDown(kScanX), 0);
  EXPECT_EQ(KitIsKeyDown(kScanZ), 1);
  uint8_t state[256];
  KitGetKeyStateAll(state);
  EXPECT_EQ(state[kScanX], 0);
  // Setting X down again while it is still held is not a new press, so X stays hidden.
  KitHeadlessSetKey(kScanX, true);   // still held: no change
  EXPECT_EQ(KitIsKeyDown(kScanX), 0);
  KitHeadlessSetKey(kScanX, false);
  KitHeadlessSetKey(kScanX, true);
  EXPECT_EQ(KitIsKeyDown(kScanX), 1);
}

TEST_F(InputTest, SendInputTakesOnlyReleases) {
  INPUT inputs[3]{};
  inputs[0].type = INPUT_MOUSE;
  // 0x0002 is the left-down flag, a press, so it is not taken.
  inputs[0].mi.dwFlags = 0x0002;   // left down: not taken
  inputs[1].type = INPUT_KEYBOARD;
  inputs[1].ki.wVk = 90;           // key down: not taken
  inputs[2].type = INPUT_KEYBOARD;
  inputs[2].ki.wVk = 90;
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  EXPECT_EQ(KitGetMouseButtons(), 0);
  // Of the three records, only the key-up counts, so the result is 1. The left-down record changes
  // no button.
  EXPECT_EQ(SendInput(3, inputs, sizeof(INPUT)), 1u);
  EXPECT_EQ(KitGetMouseButtons(), 0);
  EXPECT_EQ(KitIsKeyDown(kScanZ), 0);
  // A record size other than sizeof(INPUT), or a null array, takes nothing and returns 0.
  EXPECT_EQ(SendInput(1, inputs, 3), 0u);       // wrong record size
  EXPECT_EQ(SendInput(1, nullptr, sizeof(INPUT)), 0u);
}

// The back ends' pump: the events queued since the last pump, each change
// made unless it would hide an earlier one of the same pump, in which case
// that event and all after it wait for the next pump, as SDL's and the
// page's back ends keep them. What the game sees after each pump, as the
// buttons' bits and the keys down ("z", "x").
TEST_F(InputTest, EachPressAndReleaseGetsAPumpOfItsOwn) {
  // For 'b', `what` is a button mask. For 'k', it is a scan code. For 'f', it is ignored.
  struct Event {
    char kind;   // 'b' buttons, 'k' key, 'f' focus lost
    int what;
    bool down;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> pumps;
  };
  // Take "a key typed twice". Z down fills pump 1. Z up would hide that press, so it waits and
  // pump 2 shows "0". Z down, X down, then Z up would hide the new press, so pump 3 shows "0 xz"
  // and pump 4 shows "0 x".
  const Case cases[] = {
      {"a click within one pump", {{'b', kKitMouseLeft, true}, {'b', kKitMouseLeft, false}}, {"1", "0"}},
      {"a release and the next press", {{'b', kKitMouseLeft, true}, {'b', kKitMouseLeft, false},
                                        {'b', kKitMouseLeft, true}}, {"1", "0", "1"}},
      {"two buttons in one pump", {{'b', kKitMouseLeft, true}, {'b', kKitMouseRight, true}}, {"3"}},
      {"a cancel releases the buttons down", {{'b', kKitMouseLeft, true}, {'b', 7, false}}, {"1", "0"}},
      {"events behind a held one wait too", {{'b', kKitMouseLeft, true}, {'b', kKitMouseLeft, false},
                                             {'k', kScanZ, true}}, {"1", "0 z"}},
      {"a key typed twice", {{'k', kScanZ, true}, {'k', kScanZ, false}, {'k', kScanZ, true},
                             {'k', kScanX, true}, {'k', kScanZ, false}}, {"0 z", "0", "0 xz", "0 x"}},
      {"a repeated press changes nothing", {{'k', kScanZ, true}, {'k', kScanZ, true}, {'k', kScanX, true}},
       {"0 xz"}},
      {"focus lost after a press", {{'k', kScanX, true}, {'f', 0, false}, {'k', kScanZ, true}}, {"0 x", "0 z"}},
  };
  for (const Case& c : cases) {
    // Each case starts with nothing held, so state from the case before cannot leak in.
    KitHeadlessReleaseAll();
    size_t next = 0;
    std::vector<std::string> seen;
    // The cap of 10 pumps ends the loop if some event is never taken and would otherwise stall it
    // forever.
    while (next < c.events.size() && seen.size() < 10) {
      // InputPumpBegin opens a new pump. The hide rule only weighs events taken between this call
      // and the next one.
      kit::InputPumpBegin();
      for (; next < c.events.size(); ++next) {
        const Event& e = c.events[next];
        // 'f' stands for focus lost and maps to InputPumpReleaseKeys. In the focus case, that
        // release would hide the X press, so it waits for pump 2.
        bool taken = e.kind == 'b'   ? kit::InputPumpButtons(e.what, e.down)
                     : e.kind == 'k' ? kit::InputPumpKey(e.what, e.down)
                                     : kit::InputPumpReleaseKeys();
        // `next` is not advanced for an event that is refused. That event becomes the first one of
        // the next pump.
        if (!taken) break;
      }
      // The state string is the buttons' bits in decimal, followed by a space and the held keys
      // among x and z in that order, such as "0 xz".
      std::string state = std::to_string(KitGetMouseButtons());
      if (KitIsKeyDown(kScanX) || KitIsKeyDown(kScanZ)) state += ' ';
      if (KitIsKeyDown(kScanX)) state += 'x';
      if (KitIsKeyDown(kScanZ)) state += 'z';
      seen.push_back(state);
    }
    EXPECT_EQ(seen, c.pumps) << c.name;
  }
}

TEST(InputLifecycle, KitEndForgetsHeldInput) {
  {
    HeadlessSession session;
    ASSERT_EQ(KitInit(), 0);
    KitHeadlessSetKey(kScanZ, true);
    KitHeadlessSetButtons(kKitMouseLeft);
  }
  HeadlessSession session;
  ASSERT_EQ(KitInit(), 0);
  EXPECT_EQ(KitIsKeyDown(kScanZ), 0);
  EXPECT_EQ(KitGetMouseButtons(), 0);
}

}  // namespace
