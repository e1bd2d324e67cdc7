// The pointer moved by keys and pads: the arrow keys, a pad's d-pad and its
// left stick move the pointer between the targets the screen named
// (KitSetPointerTargets); Return, Space and the pad's A press the left
// button, on every screen; the pad's other buttons are the game's keys. The game reads all of
// it as the pointer and keys it always reads, so the recording holds what
// the game saw.
//
// The logic is plain state, driven with ticks, so it is tested without a
// device; a back end feeds it its events and hands its result to the input
// state with NavApply once a pump.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kit {

struct NavPoint {
  int x = 0;
  int y = 0;
  bool operator==(const NavPoint&) const = default;
};

enum NavDirection { kNavLeft, kNavRight, kNavUp, kNavDown, kNavDirections };

// Pad buttons, numbered as SDL's game controller numbers them.
enum NavPadButton {
  kPadA = 0, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
  kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight, kPadButtons
};

// Input sources: the keyboard, and each pad by an id of its own.
constexpr int kNavKeyboard = 0;

// Pacing: a held direction moves again after kNavRepeatDelayMs, then every
// kNavRepeatMs; the stick crosses the screen's width in about 1.3 s at full
// tilt and snaps to a target within kNavSnapRadius when let go.
constexpr uint32_t kNavRepeatDelayMs = 380;
constexpr uint32_t kNavRepeatMs = 120;
constexpr int kNavStickDeadZone = 9000;   // of 32767
constexpr double kNavStickSpeed = 900.0;  // pixels a second
constexpr int kNavSnapRadius = 60;

struct NavStickState {
  int value[2] = {0, 0};    // x, y
  bool armed[2] = {false, false};   // seen at rest since it appeared
};

struct NavHeld {
  int count = 0;         // holders
  uint32_t presses = 0;  // times it went down
};

struct PointerNav {
  std::vector<NavPoint> targets;
  double x = 0;   // the pointer, in back-buffer pixels
  double y = 0;
  bool driving = false;   // keys or a pad moved it last: the marker shows
  // Held directions, by source; the one repeating and when it moves next.
  std::map<int, unsigned> directions;
  int repeating = -1;
  uint32_t nextRepeat = 0;
  std::map<int, NavStickState> sticks;
  bool stickMoved = false;   // moved since the sticks last rested
  bool stepped = false;
  uint32_t lastStep = 0;
  // Who holds the left button and each key: (source, button or key).
  std::set<std::pair<int, int>> clickHolders;
  uint32_t clickPresses = 0;
  std::map<int, std::set<std::pair<int, int>>> keyHolders;   // by scan code
  std::map<int, uint32_t> keyPresses;
  std::set<int> keyboardTaken;   // keys whose press went to the pointer
  // What NavApply last handed to the input state.
  bool appliedClick = false;
  uint32_t appliedClickPresses = 0;
  std::map<int, bool> appliedKeys;
  std::map<int, uint32_t> appliedKeyPresses;
};

PointerNav& ThePointerNav();
void NavReset(PointerNav& nav);

// New targets for the screen. Directions held through the change do not
// repeat on the new screen until pressed again.
void NavSetTargets(PointerNav& nav, const NavPoint* points, int count);

// A key (kit scan code) from the keyboard: true when the pointer takes it,
// which it does for Return and Space (a click on every screen, the table's
// too) and for the arrows pressed while the screen has targets (and for
// their releases); false when it is the game's key.
bool NavTakeKey(PointerNav& nav, int scanCode, bool down, uint32_t tick);

void NavPressDirection(PointerNav& nav, int source, int direction, bool down, uint32_t tick);
void NavPadButtonEvent(PointerNav& nav, int source, int button, bool down, uint32_t tick);
void NavStickEvent(PointerNav& nav, int source, int axis, int value, uint32_t tick);
// A pad unplugged, or the keyboard's focus gone: whatever it held is let go.
void NavForgetSource(PointerNav& nav, int source);
// A real mouse moved: it has the pointer again.
void NavMouseMoved(PointerNav& nav);
// Repeats and the stick's motion up to this tick.
void NavStep(PointerNav& nav, uint32_t tick);

// The target a move in that direction goes to, or -1.
int NavTargetInDirection(const PointerNav& nav, int direction);

// Hands the pointer, the button and the keys to the kit's input state, within
// the rule that a pump changes each once at most (what must wait is handed
// over at the next pump). A press and release between two pumps still reads
// as down for one pump.
void NavApply(PointerNav& nav);

// The marker at a driven pointer, added to the frame being presented.
void NavDrawMarker(const PointerNav& nav);

}  // namespace kit
