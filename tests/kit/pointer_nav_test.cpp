// The pointer moved by keys and pads, as plain state: targets by direction,
// repeats, the stick, and what reaches the kit's input state.
#include "kit/input/pointer_nav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/draw/back_buffer.h"
#include "kit/draw/pixels.h"
#include "kit/input/input.h"
#include "kit/session.h"
#include "support/test_support.h"

namespace kit {
namespace {

constexpr int kLeftKey = 0xCB, kRightKey = 0xCD, kReturnKey = 0x1C, kSpaceKey = 0x39;
constexpr int kPad = 1, kOtherPad = 2;

std::vector<NavPoint> Lattice() {
  std::vector<NavPoint> points;
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 7; ++column) points.push_back({300 + 100 * column, 100 + 100 * row});
  }
  return points;
}

NavPoint Pointer(const PointerNav& nav) { return {int(nav.x), int(nav.y)}; }

const std::vector<NavPoint> kTitleItems = {{440, 652}, {604, 652}, {763, 652}};

struct NavTest : ::testing::Test {
  PointerNav nav;
  void SetUp() override { InputReset(); }
  void TearDown() override { InputReset(); }
  void Targets(const std::vector<NavPoint>& points) { NavSetTargets(nav, points.data(), int(points.size())); }
  void At(int x, int y) {
    nav.x = x;
    nav.y = y;
  }
  NavPoint Pointer() const { return kit::Pointer(nav); }
  // One pump: what the game reads afterwards.
  void Pump() {
    InputPumpBegin();
    NavApply(nav);
  }
};

TEST_F(NavTest, EachDirectionGoesToTheNearestTargetThatWay) {
  struct Case {
    std::vector<NavPoint> targets;
    NavPoint from;
    int direction;
    NavPoint to;
  };
  const Case cases[] = {
      {Lattice(), {600, 400}, kNavLeft, {500, 400}},
      {Lattice(), {600, 400}, kNavRight, {700, 400}},
      {Lattice(), {600, 400}, kNavUp, {600, 300}},
      {Lattice(), {600, 400}, kNavDown, {600, 500}},
      {Lattice(), {300, 100}, kNavLeft, {300, 100}},    // at the edge: stays
      {Lattice(), {900, 700}, kNavDown, {900, 700}},
      {Lattice(), {10, 790}, kNavUp, {300, 700}},       // off the board: the nearest ahead
      {Lattice(), {1150, 50}, kNavRight, {900, 100}},   // nothing ahead: the nearest
      {kTitleItems, {440, 652}, kNavRight, {604, 652}},
      {kTitleItems, {604, 652}, kNavRight, {763, 652}},
      {kTitleItems, {763, 652}, kNavRight, {763, 652}},
      {kTitleItems, {604, 652}, kNavUp, {604, 652}},
      {kTitleItems, {600, 100}, kNavDown, {604, 652}},
  };
  for (const Case& c : cases) {
    NavReset(nav);
    Targets(c.targets);
    At(c.from.x, c.from.y);
    NavPressDirection(nav, kNavKeyboard, c.direction, true, 0);
    EXPECT_EQ(Pointer(), c.to) << "from " << c.from.x << "," << c.from.y << " direction " << c.direction;
    EXPECT_TRUE(nav.driving);
  }
}

TEST_F(NavTest, AHeldDirectionRepeatsAfterADelayUntilReleasedOrTheScreenChanges) {
  Targets(Lattice());
  At(300, 400);
  ASSERT_TRUE(NavTakeKey(nav, kRightKey, true, 1000));
  EXPECT_EQ(Pointer(), (NavPoint{400, 400}));
  NavStep(nav, 1000 + kNavRepeatDelayMs - 1);
  EXPECT_EQ(Pointer(), (NavPoint{400, 400}));
  NavStep(nav, 1000 + kNavRepeatDelayMs);
  EXPECT_EQ(Pointer(), (NavPoint{500, 400}));
  NavStep(nav, 1000 + kNavRepeatDelayMs + kNavRepeatMs);
  EXPECT_EQ(Pointer(), (NavPoint{600, 400}));
  // A pad holding the same way keeps it going when the key lets go.
  NavPadButtonEvent(nav, kPad, kPadRight, true, 1600);
  EXPECT_EQ(Pointer(), (NavPoint{600, 400}));
  ASSERT_TRUE(NavTakeKey(nav, kRightKey, false, 1600));
  NavStep(nav, 1700);
  EXPECT_EQ(Pointer(), (NavPoint{700, 400}));
  // New targets: the held direction does not run on across them.
  Targets(kTitleItems);
  NavStep(nav, 3000);
  EXPECT_EQ(Pointer(), (NavPoint{700, 400}));
  NavPadButtonEvent(nav, kPad, kPadRight, false, 3000);
  NavPadButtonEvent(nav, kPad, kPadLeft, true, 3100);
  EXPECT_EQ(Pointer(), (NavPoint{604, 652}));
}

TEST_F(NavTest, ArrowsAreThePointersOnlyWhileTheScreenHasTargetsReturnAlways) {
  EXPECT_FALSE(NavTakeKey(nav, kRightKey, true, 0));
  EXPECT_TRUE(NavTakeKey(nav, kReturnKey, true, 0));    // a click on a screen without targets too
  EXPECT_TRUE(NavTakeKey(nav, kReturnKey, false, 0));
  Targets(kTitleItems);
  EXPECT_FALSE(NavTakeKey(nav, kScanZ, true, 0));   // the game's own keys stay the game's
  EXPECT_FALSE(NavTakeKey(nav, kRightKey, false, 0));   // its press went to the game
  EXPECT_TRUE(NavTakeKey(nav, kLeftKey, true, 0));
  // The screen ends with the key held: its release still belongs to the pointer.
  Targets({});
  EXPECT_TRUE(NavTakeKey(nav, kLeftKey, false, 0));
  EXPECT_FALSE(NavTakeKey(nav, kLeftKey, true, 0));
  EXPECT_TRUE(NavTakeKey(nav, kSpaceKey, true, 0));
}

TEST_F(NavTest, ReturnPressesTheLeftButtonAtThePointerForAPumpAtLeast) {
  Targets(Lattice());
  At(300, 400);
  NavTakeKey(nav, kRightKey, true, 0);
  NavTakeKey(nav, kRightKey, false, 10);
  // Pressed and released between two pumps.
  NavTakeKey(nav, kReturnKey, true, 20);
  NavTakeKey(nav, kReturnKey, false, 30);
  Pump();
  int x = 0, y = 0;
  KitGetMousePosition(&x, &y);
  EXPECT_EQ((NavPoint{x, y}), (NavPoint{400, 400}));
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), 0);
  // Held: down until let go.
  NavTakeKey(nav, kReturnKey, true, 40);
  Pump();
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  NavTakeKey(nav, kReturnKey, false, 50);
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), 0);
}

TEST_F(NavTest, PadButtonsAreTheGamesKeys) {
  struct Case {
    int button;
    int scanCode;   // 0: no key
  };
  const Case cases[] = {{kPadB, kScanX},           {kPadLeftShoulder, kScanX}, {kPadY, kScanZ},
                        {kPadStart, kScanZ},       {kPadRightShoulder, kScanZ}, {kPadBack, kScanEscape},
                        {kPadX, 0},                {kPadGuide, 0},             {kPadLeftStick, 0}};
  for (const Case& c : cases) {
    NavReset(nav);
    InputReset();
    NavPadButtonEvent(nav, kPad, c.button, true, 0);
    Pump();
    uint8_t keys[256];
    KitGetKeyStateAll(keys);
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(keys[code], c.scanCode != 0 && code == c.scanCode ? 1 : 0) << "button " << c.button << " key " << code;
    }
    EXPECT_EQ(KitGetMouseButtons(), 0);
    NavPadButtonEvent(nav, kPad, c.button, false, 10);
    Pump();
    EXPECT_EQ(KitGetKeyStateAll(keys), 0);
    EXPECT_EQ(std::count(keys, keys + 256, 1), 0) << "button " << c.button;
  }
}

TEST_F(NavTest, TwoPadsHoldTogetherAndAnUnpluggedPadLetsGoOfEverything) {
  Targets(Lattice());
  NavPadButtonEvent(nav, kPad, kPadA, true, 0);
  NavPadButtonEvent(nav, kOtherPad, kPadA, true, 0);
  NavPadButtonEvent(nav, kPad, kPadB, true, 0);
  NavPadButtonEvent(nav, kPad, kPadRight, true, 0);
  Pump();
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  EXPECT_EQ(KitIsKeyDown(kScanX), 1);
  NavPadButtonEvent(nav, kOtherPad, kPadA, false, 10);
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);   // the first pad still holds it
  NavPoint before = Pointer();
  NavForgetSource(nav, kPad);
  Pump();
  EXPECT_EQ(KitGetMouseButtons(), 0);
  EXPECT_EQ(KitIsKeyDown(kScanX), 0);
  NavStep(nav, 5000);   // its d-pad no longer repeats
  EXPECT_EQ(Pointer(), before);
}

TEST_F(NavTest, TheStickMovesFreelySnapsWhenLetGoAndIgnoresAnAxisStuckFromTheStart) {
  Targets(Lattice());
  At(600, 400);
  NavStep(nav, 0);
  // Stuck off centre since the pad appeared: nothing moves.
  NavStickEvent(nav, kPad, 0, 30000, 0);
  NavStep(nav, 1000);
  EXPECT_EQ(Pointer(), (NavPoint{600, 400}));
  EXPECT_FALSE(nav.driving);
  // Once seen at rest, it moves, a little further each step.
  NavStickEvent(nav, kPad, 0, 0, 1000);
  NavStickEvent(nav, kPad, 0, 32767, 1000);
  NavStep(nav, 1040);
  EXPECT_GT(nav.x, 600 + 20);
  EXPECT_LT(nav.x, 700 - 40);   // not yet near the next point
  EXPECT_EQ(Pointer().y, 400);
  EXPECT_TRUE(nav.driving);
  // Let go near a point: it snaps there.
  NavStickEvent(nav, kPad, 0, 32767, 1080);
  NavStickEvent(nav, kPad, 0, 0, 1080);
  NavStep(nav, 1100);
  EXPECT_EQ(Pointer(), (NavPoint{700, 400}));
  // A long stall moves no further than a short step would.
  NavStickEvent(nav, kPad, 1, 0, 1100);
  NavStickEvent(nav, kPad, 1, -32767, 1100);
  NavStep(nav, 60000);
  EXPECT_GT(nav.y, 400 - 100);
}

TEST_F(NavTest, TheMouseTakesThePointerBack) {
  Targets(Lattice());
  At(300, 100);
  NavTakeKey(nav, kRightKey, true, 0);
  Pump();
  EXPECT_TRUE(nav.driving);
  NavMouseMoved(nav);
  InputSetMouse(777, 555);
  Pump();
  int x = 0, y = 0;
  KitGetMousePosition(&x, &y);
  EXPECT_EQ((NavPoint{x, y}), (NavPoint{777, 555}));
  EXPECT_FALSE(nav.driving);
  // The next key press starts from where the mouse left it.
  NavTakeKey(nav, kRightKey, false, 10);
  NavTakeKey(nav, kRightKey, true, 20);
  EXPECT_EQ(Pointer(), (NavPoint{800, 600}));
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// The marker lies on top of the frame only while keys or a pad move the
// pointer; the mouse's next move takes it away.
TEST(NavMarker, DrawnOnTopWhileDrivenAndGoneAfterAMouseMove) {
  HeadlessSession session;
  ASSERT_EQ(KitInit(), 0);
  PointerNav& nav = ThePointerNav();
  NavReset(nav);
  const KitPoint items[] = {{440, 652}, {604, 652}};
  KitSetPointerTargets(items, 2);
  auto frame = [] {
    KitDrawRect(0, 0, 1200, 800, KitMakeColour(10, 20, 30), 1);
    EXPECT_EQ(KitPresentFrame(), 0);
    return std::vector<uint32_t>(KitHeadlessFramePixels(), KitHeadlessFramePixels() + 1200 * 800);
  };
  const std::vector<uint32_t> plain = frame();
  NavPressDirection(nav, kNavKeyboard, kNavRight, true, 0);
  ASSERT_EQ(Pointer(nav), (NavPoint{440, 652}));
  const std::vector<uint32_t> marked = frame();
  // The ring 20 pixels out from the pointer is drawn; the point itself and
  // everything beyond the picture are left alone.
  EXPECT_NE(marked[652 * 1200 + 460], plain[652 * 1200 + 460]);
  EXPECT_NE(marked[632 * 1200 + 440], plain[632 * 1200 + 440]);
  EXPECT_EQ(marked[652 * 1200 + 440], plain[652 * 1200 + 440]);
  size_t changed = 0;
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1200; ++x) {
      if (marked[size_t(y) * 1200 + x] == plain[size_t(y) * 1200 + x]) continue;
      ++changed;
      EXPECT_LE(std::abs(x - 440), 32);
      EXPECT_LE(std::abs(y - 652), 32);
    }
  }
  EXPECT_GT(changed, 1000u);
  NavMouseMoved(nav);
  EXPECT_EQ(frame(), plain);
  KitEnd();
  NavReset(nav);
}

}  // namespace
}  // namespace kit
