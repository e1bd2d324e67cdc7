// Pads and keys that misbehave, through the real SDL back end (its dummy
// video driver) with virtual pads: nothing is pressed that the player did not
// press, and nothing hangs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/kit.h"
#include "kit/input/pointer_nav.h"

namespace {

using namespace std::chrono_literals;

// This fixture starts the kit on SDL's dummy drivers with five pointer targets: three on the row
// at y=100 and two at y=200. The d-pad and the arrow keys move the pointer between them.
struct PadInput : ::testing::Test {
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Lets joystick events through even though the dummy window never has focus.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_EQ(KitInit(), 0);
    static const KitPoint kLattice[] = {{300, 100}, {400, 100}, {500, 100}, {300, 200}, {400, 200}};
    KitSetPointerTargets(kLattice, 5);
  }
  void TearDown() override {
    // Virtual pads still attached are detached before KitEnd. A test that unplugs a pad itself
    // removes it from attached, so it is not detached twice.
    for (int index : attached) SDL_JoystickDetachVirtual(index);
    KitEnd();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
  }
  // A virtual pad: a game controller SDL maps, or a bare joystick it cannot.
  SDL_Joystick* Attach(bool mapped, int axisX = 0) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = mapped ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    // A mapped pad gets every controller axis and button. The bare stick gets two axes and three
    // buttons, which SDL has no mapping for.
    desc.naxes = mapped ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = mapped ? SDL_CONTROLLER_BUTTON_MAX : 3;
    desc.name = mapped ? "Test pad" : "Odd stick";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    attached.push_back(index);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    // The axis is set before any pump, so the kit first sees the pad with its stick already at
    // axisX.
    if (joystick) SDL_JoystickSetVirtualAxis(joystick, 0, Sint16(axisX));
    // Three pumps let the kit pick up the newly added device.
    Pumps(3);
    return joystick;
  }
  void Pumps(int count) {
    for (int i = 0; i < count; ++i) {
      // Each pump must succeed. The 5 ms pause gives SDL time to deliver the virtual device's
      // changes between polls.
      ASSERT_EQ(KitPumpMessages(), 0);
      std::this_thread::sleep_for(5ms);
    }
  }
  static KitPoint Where() {
    KitPoint point{};
    KitGetMousePosition(&point.x, &point.y);
    return point;
  }
  // Puts a raw key event straight onto SDL's queue, where the next KitPumpMessages reads it.
  static void Key(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
  }
  std::vector<int> attached;
};

TEST_F(PadInput, AnUnpluggedPadLetsGoOfWhatItHeld) {
  SDL_Joystick* pad = Attach(true);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  Pumps(3);
  // A holds the left mouse button and B holds kScanX. The d-pad has moved the pointer, and its
  // position is kept to check that it stops.
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  EXPECT_EQ(KitIsKeyDown(kScanX), 1);
  KitPoint held = Where();
  // Unplugging the pad while its buttons are held must release all of them.
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(attached.back());
  attached.pop_back();
  Pumps(3);
  EXPECT_EQ(KitGetMouseButtons(), 0);
  EXPECT_EQ(KitIsKeyDown(kScanX), 0);
  // Its d-pad no longer repeats.
  std::this_thread::sleep_for(std::chrono::milliseconds(kit::kNavRepeatDelayMs + 100));
  Pumps(2);
  EXPECT_EQ(Where().x, held.x);
  EXPECT_EQ(Where().y, held.y);
}

TEST_F(PadInput, TwoPadsEachPressAndHoldTheButtonTogether) {
  SDL_Joystick* first = Attach(true);
  SDL_Joystick* second = Attach(true);
  SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
  Pumps(2);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 0);
  Pumps(3);
  // The left button stays down while either pad holds A. It goes up only when the last pad lets
  // go.
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_Y, 1);
  Pumps(3);
  EXPECT_EQ(KitGetMouseButtons(), 0);
  // Y on the second pad presses kScanZ, while the mouse button stays up.
  EXPECT_EQ(KitIsKeyDown(kScanZ), 1);
  SDL_JoystickClose(first);
  SDL_JoystickClose(second);
}

TEST_F(PadInput, APadWithNoMappingPressesNothing) {
  SDL_Joystick* odd = Attach(false);
  ASSERT_NE(odd, nullptr);
  KitPoint before = Where();
  // All three buttons and the first axis of the unmapped joystick are pushed to their limits.
  for (int button = 0; button < 3; ++button) SDL_JoystickSetVirtualButton(odd, button, 1);
  SDL_JoystickSetVirtualAxis(odd, 0, 32767);
  Pumps(5);
  EXPECT_EQ(KitGetMouseButtons(), 0);
  uint8_t keys[256];
  KitGetKeyStateAll(keys);
  // Every entry of the 256-entry key state must read up.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(keys[code], 0) << code;
  EXPECT_EQ(Where().x, before.x);
  EXPECT_EQ(Where().y, before.y);
  SDL_JoystickClose(odd);
}

TEST_F(PadInput, AStickStuckOffCentreFromThePlugOnMovesNothing) {
  // The stick is already at 30000 when the pad is plugged in.
  SDL_Joystick* pad = Attach(true, 30000);
  KitPoint before = Where();
  // This is long enough for a tilted stick to have moved the pointer, had the tilt counted.
  std::this_thread::sleep_for(200ms);
  Pumps(5);
  EXPECT_EQ(Where().x, before.x);
  // Once let go and tilted again, it moves.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  Pumps(2);
  // A fresh tilt after the stick has returned to centre does count.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  Pumps(2);
  std::this_thread::sleep_for(100ms);
  Pumps(2);
  EXPECT_GT(Where().x, before.x);
  SDL_JoystickClose(pad);
}

TEST_F(PadInput, AnArrowHeldThroughAScreenChangeDoesNotRunOnAndItsReleaseIsKept) {
  Key(SDL_SCANCODE_RIGHT, true);
  Pumps(2);
  KitPoint first = Where();
  // The right arrow moves the pointer to a target on the first row, at y=100.
  EXPECT_EQ(first.y, 100);
  // The next screen has no targets: the arrow's release still goes to the
  // pointer, and a new press of it is the game's key.
  KitSetPointerTargets(nullptr, 0);
  // Past the repeat delay a held arrow would repeat, but with no targets the pointer must not
  // move.
  std::this_thread::sleep_for(std::chrono::milliseconds(kit::kNavRepeatDelayMs + 100));
  Pumps(2);
  EXPECT_EQ(Where().x, first.x);
  Key(SDL_SCANCODE_RIGHT, false);
  Pumps(2);
  // The release went to the pointer, so the key 0xCD never went down.
  EXPECT_EQ(KitIsKeyDown(0xCD), 0);
  Key(SDL_SCANCODE_RIGHT, true);
  Pumps(2);
  // The fresh press now reaches the game as key 0xCD and leaves the pointer where it was.
  EXPECT_EQ(KitIsKeyDown(0xCD), 1);
  EXPECT_EQ(Where().x, first.x);
}

}  // namespace
