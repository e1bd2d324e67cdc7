// The pointer moved by keys and pads (pointer_nav.h): choosing targets by
// direction, repeats, the stick, and who holds the button and the keys.
#include "kit/input/pointer_nav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kit/kit.h"
#include "kit/input/input.h"
#include "kit/session.h"

namespace kit {
namespace {

constexpr int kScanReturn = 0x1C;
constexpr int kScanSpace = 0x39;
constexpr int kScanPadEnter = 0x9C;
constexpr int kScanUp = 0xC8;
constexpr int kScanLeft = 0xCB;
constexpr int kScanRight = 0xCD;
constexpr int kScanDown = 0xD0;
// The longest step the stick's motion takes at once, so a stall does not
// throw the pointer across the screen.
constexpr uint32_t kLongestStepMs = 50;

int DirectionOfKey(int scanCode) {
  switch (scanCode) {
    case kScanLeft: return kNavLeft;
    case kScanRight: return kNavRight;
    case kScanUp: return kNavUp;
    case kScanDown: return kNavDown;
    default: return -1;
  }
}

bool ClickKey(int scanCode) {
  return scanCode == kScanReturn || scanCode == kScanSpace || scanCode == kScanPadEnter;
}

// The game's key a pad button stands for, or 0: B and the left shoulder take
// back a point (X), Y, Start and the right shoulder confirm (Z), Back leaves.
int KeyOfPadButton(int button) {
  switch (button) {
    case kPadB:
    case kPadLeftShoulder: return kScanX;
    case kPadY:
    case kPadStart:
    case kPadRightShoulder: return kScanZ;
    case kPadBack: return kScanEscape;
    default: return 0;
  }
}

int DirectionOfPadButton(int button) {
  switch (button) {
    case kPadLeft: return kNavLeft;
    case kPadRight: return kNavRight;
    case kPadUp: return kNavUp;
    case kPadDown: return kNavDown;
    default: return -1;
  }
}

bool DirectionHeld(const PointerNav& nav, int direction) {
  if (direction < 0 || direction >= kNavDirections) return false;   // none repeating
  for (const auto& [source, bits] : nav.directions) {
    if (bits & (1u << direction)) return true;
  }
  return false;
}

int NearestTarget(const PointerNav& nav, double* distance) {
  int best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  for (size_t i = 0; i < nav.targets.size(); ++i) {
    double d = std::hypot(nav.targets[i].x - nav.x, nav.targets[i].y - nav.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  if (distance) *distance = bestDistance;
  return best;
}

void MoveTo(PointerNav& nav, int target) {
  nav.x = nav.targets[size_t(target)].x;
  nav.y = nav.targets[size_t(target)].y;
}

// One move in a direction: to the target there, or, from a place that is no
// target, to the nearest one.
void Move(PointerNav& nav, int direction) {
  nav.driving = true;
  int target = NavTargetInDirection(nav, direction);
  if (target < 0) {
    double distance = 0;
    int nearest = NearestTarget(nav, &distance);
    if (nearest >= 0 && distance > 0.5) target = nearest;
  }
  if (target >= 0) MoveTo(nav, target);
}

void Hold(std::set<std::pair<int, int>>& holders, uint32_t& presses, std::pair<int, int> holder,
          bool down) {
  if (down) {
    if (holders.empty()) ++presses;
    holders.insert(holder);
  } else {
    holders.erase(holder);
  }
}

bool SticksAtRest(const PointerNav& nav) {
  for (const auto& [source, stick] : nav.sticks) {
    for (int axis = 0; axis < 2; ++axis) {
      if (stick.armed[axis] && std::abs(stick.value[axis]) > kNavStickDeadZone) return false;
    }
  }
  return true;
}

// Where a button or key must go now: down for a press not yet handed over.
template <typename Change>
void ApplyHeld(bool wanted, uint32_t presses, bool& applied, uint32_t& appliedPresses, Change change) {
  if (applied && (!wanted || presses != appliedPresses)) {
    if (change(false)) applied = false;
  } else if (!applied && (wanted || presses != appliedPresses)) {
    if (change(true)) {
      applied = true;
      appliedPresses = presses;
    }
  }
}

}  // namespace

PointerNav& ThePointerNav() {
  static PointerNav nav;
  return nav;
}

void NavReset(PointerNav& nav) { nav = PointerNav{}; }

void NavSetTargets(PointerNav& nav, const NavPoint* points, int count) {
  std::vector<NavPoint> targets(points, points + std::max(count, 0));
  if (targets == nav.targets) return;
  nav.targets = std::move(targets);
  nav.repeating = -1;
}

bool NavTakeKey(PointerNav& nav, int scanCode, bool down, uint32_t tick) {
  int direction = DirectionOfKey(scanCode);
  if (direction < 0 && !ClickKey(scanCode)) return false;
  if (down) {
    if (direction >= 0 && nav.targets.empty() && !nav.keyboardTaken.count(scanCode)) return false;
    nav.keyboardTaken.insert(scanCode);
  } else {
    if (!nav.keyboardTaken.erase(scanCode)) return false;
  }
  if (direction >= 0) {
    NavPressDirection(nav, kNavKeyboard, direction, down, tick);
  } else {
    if (down) nav.driving = true;
    Hold(nav.clickHolders, nav.clickPresses, {kNavKeyboard, scanCode}, down);
  }
  return true;
}

void NavPressDirection(PointerNav& nav, int source, int direction, bool down, uint32_t tick) {
  if (direction < 0 || direction >= kNavDirections) return;
  bool wasHeld = DirectionHeld(nav, direction);
  unsigned& bits = nav.directions[source];
  bits = down ? bits | (1u << direction) : bits & ~(1u << direction);
  if (down && !wasHeld && !nav.targets.empty()) {
    Move(nav, direction);
    nav.repeating = direction;
    nav.nextRepeat = tick + kNavRepeatDelayMs;
  } else if (!DirectionHeld(nav, nav.repeating)) {
    nav.repeating = -1;
  }
}

void NavPadButtonEvent(PointerNav& nav, int source, int button, bool down, uint32_t tick) {
  if (button < 0 || button >= kPadButtons) return;
  if (int direction = DirectionOfPadButton(button); direction >= 0) {
    NavPressDirection(nav, source, direction, down, tick);
  } else if (button == kPadA) {
    if (down) nav.driving = true;
    Hold(nav.clickHolders, nav.clickPresses, {source, button}, down);
  } else if (int key = KeyOfPadButton(button)) {
    Hold(nav.keyHolders[key], nav.keyPresses[key], {source, button}, down);
  }
}

void NavStickEvent(PointerNav& nav, int source, int axis, int value, uint32_t tick) {
  if (axis < 0 || axis > 1) return;
  NavStep(nav, tick);
  NavStickState& stick = nav.sticks[source];
  stick.value[axis] = value;
  // An axis that sits off centre from the start (a worn or stuck stick)
  // moves nothing until it has been seen at rest.
  if (std::abs(value) <= kNavStickDeadZone) stick.armed[axis] = true;
}

void NavForgetSource(PointerNav& nav, int source) {
  nav.directions.erase(source);
  if (!DirectionHeld(nav, nav.repeating)) nav.repeating = -1;
  nav.sticks.erase(source);
  auto fromSource = [source](const std::pair<int, int>& holder) { return holder.first == source; };
  std::erase_if(nav.clickHolders, fromSource);
  for (auto& [key, holders] : nav.keyHolders) std::erase_if(holders, fromSource);
  if (source == kNavKeyboard) nav.keyboardTaken.clear();
}

void NavMouseMoved(PointerNav& nav) {
  nav.driving = false;
  nav.stickMoved = false;
}

void NavStep(PointerNav& nav, uint32_t tick) {
  uint32_t elapsed = nav.stepped ? std::min(tick - nav.lastStep, kLongestStepMs) : 0;
  nav.stepped = true;
  nav.lastStep = tick;
  if (nav.repeating >= 0 && !nav.targets.empty() && int32_t(tick - nav.nextRepeat) >= 0) {
    Move(nav, nav.repeating);
    nav.nextRepeat = tick + kNavRepeatMs;
  }
  // The stick: speed grows with the square of the tilt past the dead zone.
  double dx = 0, dy = 0;
  for (const auto& [source, stick] : nav.sticks) {
    for (int axis = 0; axis < 2; ++axis) {
      int value = stick.value[axis];
      if (!stick.armed[axis] || std::abs(value) <= kNavStickDeadZone) continue;
      double tilt = double(std::abs(value) - kNavStickDeadZone) / (32767 - kNavStickDeadZone);
      double speed = std::copysign(std::min(tilt, 1.0) * std::min(tilt, 1.0), value) * kNavStickSpeed;
      (axis == 0 ? dx : dy) += speed * elapsed / 1000.0;
    }
  }
  if (dx != 0 || dy != 0) {
    nav.driving = true;
    nav.stickMoved = true;
    nav.x = std::clamp(nav.x + dx, 0.0, double(kScreenWidth - 1));
    nav.y = std::clamp(nav.y + dy, 0.0, double(kScreenHeight - 1));
  } else if (nav.stickMoved && SticksAtRest(nav)) {
    nav.stickMoved = false;
    double distance = 0;
    int nearest = NearestTarget(nav, &distance);
    if (nearest >= 0 && distance <= kNavSnapRadius) MoveTo(nav, nearest);
  }
}

int NavTargetInDirection(const PointerNav& nav, int direction) {
  // Ahead is the way the direction points; a target off to the side counts
  // twice its offset, so the straight neighbour wins over a diagonal one.
  int best = -1;
  double bestCost = std::numeric_limits<double>::max();
  for (size_t i = 0; i < nav.targets.size(); ++i) {
    double dx = nav.targets[i].x - nav.x;
    double dy = nav.targets[i].y - nav.y;
    double ahead = direction == kNavLeft    ? -dx
                   : direction == kNavRight ? dx
                   : direction == kNavUp    ? -dy
                                            : dy;
    double aside = direction == kNavLeft || direction == kNavRight ? std::abs(dy) : std::abs(dx);
    if (ahead < 0.5) continue;
    double cost = ahead + 2 * aside;
    if (cost < bestCost) {
      bestCost = cost;
      best = int(i);
    }
  }
  return best;
}

void NavApply(PointerNav& nav) {
  if (nav.driving) {
    InputSetMouse(int(std::lround(nav.x)), int(std::lround(nav.y)));
  } else {
    int x = 0, y = 0;
    KitGetMousePosition(&x, &y);
    nav.x = std::clamp(x, 0, kScreenWidth - 1);
    nav.y = std::clamp(y, 0, kScreenHeight - 1);
  }
  ApplyHeld(!nav.clickHolders.empty(), nav.clickPresses, nav.appliedClick, nav.appliedClickPresses,
            [](bool down) { return InputPumpButtons(kKitMouseLeft, down); });
  for (auto& [key, holders] : nav.keyHolders) {
    const int code = key;   // clang 14 cannot capture a structured binding
    ApplyHeld(!holders.empty(), nav.keyPresses[code], nav.appliedKeys[code], nav.appliedKeyPresses[code],
              [code](bool down) { return InputPumpKey(code, down); });
  }
}

}  // namespace kit

int KitSetPointerTargets(const KitPoint* points, int count) {
  if (count < 0 || (count > 0 && !points)) return -1;
  std::vector<kit::NavPoint> targets;
  for (int i = 0; i < count; ++i) targets.push_back({points[i].x, points[i].y});
  kit::NavSetTargets(kit::ThePointerNav(), targets.data(), count);
  return 0;
}
