// Board, cut and HUD drawing on the back buffer, with the fixture pictures.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "play/draw_board.h"
#include "play/hud.h"
#include "play_fixture.h"

namespace play_test {
namespace {

// An untouched pixel of the cleared back buffer reads as this value, so most checks for "nothing
// drawn" compare against it.
constexpr uint32_t kBlack = 0x000000;

// SetUp loads the harness pictures and clears the back buffer, so every test starts all black;
// scene is a reference into the harness.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Load());
    ASSERT_EQ(KitClearScreen(), 0);
  }
  PlayHarness harness;
  GameScene& scene = harness.scene;
};

// Packs the channels as 0xRRGGBB; for example, Rgb(255, 150, 150) is 0xFF9696.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// Cell (c, r) fills the 100-pixel square whose corner is at (300 + 100c, 100 + 100r). The cut-off
// flag keeps the colour of the block kind, so the heavy, cut-off block at (2,3) still reads as the
// heavy colour.
TEST_F(DrawTest, BoardDrawsEachBlockOpaqueAtItsCellAndCutOffBlocksAsBefore) {
  scene.board = MakeBoard({{0, 0, kNormalBlock},
                           {2, 3, static_cast<int8_t>(kHeavyBlock | kCutOffFlag)},
                           {5, 5, static_cast<int8_t>(kNormalBlock | kCutOffFlag)},
                           {4, 1, kHeavyBlock}});
  DrawBoard(scene);
  struct Expect {
    int column, row;
    uint32_t colour;
  };
  for (const Expect& e : std::vector<Expect>{{0, 0, kNormalColour},
                                             {2, 3, kHeavyColour},
                                             {5, 5, kNormalColour},
                                             {4, 1, kHeavyColour},
                                             {1, 0, kBlack},
                                             {3, 3, kBlack}}) {
    SCOPED_TRACE(testing::Message() << e.column << "," << e.row);
    // For example, cell (2,3) spans x 500..599 and y 400..499.
    int left = 300 + 100 * e.column;
    int top = 100 + 100 * e.row;
    EXPECT_EQ(BackBufferPixel(left, top), e.colour);            // top-left corner
    EXPECT_EQ(BackBufferPixel(left + 99, top + 99), e.colour);  // bottom-right corner
  }
  // The pixels just left of and just above the top-left cell stay black, so nothing is drawn
  // outside the grid.
  EXPECT_EQ(BackBufferPixel(299, 100), kBlack);
  EXPECT_EQ(BackBufferPixel(300, 99), kBlack);
}

TEST_F(DrawTest, EmptyBoardDrawsNothing) {
  scene.board = Board{};
  DrawBoard(scene);
  const uint32_t* pixels = KitBackBufferPixels();
  // The top byte is masked off, so only the colour channels are compared.
  for (int i = 0; i < 1200 * 800; ++i) ASSERT_EQ(pixels[i] & 0xFFFFFF, kBlack) << i;
}

// The seven lines across a band, from 4 pixels off one side to 4 off the other.
std::vector<uint32_t> Across(bool vertical, int along, int centre) {
  // Nine samples at offsets -4..4; vertical means a vertical segment, so it samples along x at row
  // along.
  std::vector<uint32_t> out;
  for (int offset = -4; offset <= 4; ++offset) {
    out.push_back(vertical ? BackBufferPixel(centre + offset, along)
                           : BackBufferPixel(along, centre + offset));
  }
  return out;
}

// The centre line is pure red, and each step outward raises green and blue by 50, up to 150 at ±3.
// Black at ±4 makes the band exactly seven pixels wide.
const std::vector<uint32_t> kBand = {kBlack,
                                     Rgb(255, 150, 150),
                                     Rgb(255, 100, 100),
                                     Rgb(255, 50, 50),
                                     Rgb(255, 0, 0),
                                     Rgb(255, 50, 50),
                                     Rgb(255, 100, 100),
                                     Rgb(255, 150, 150),
                                     kBlack};

// For the segment from y 100 to 200, the band shows at 100, 150 and 199, and rows 99 and 201 stay
// black.
TEST_F(DrawTest, CutSegmentIsSevenLinesPalerTowardsTheEdges) {
  DrawCutSegment(400, 100, 400, 200);
  for (int y : {100, 150, 199}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Across(true, y, 400), kBand);
  }
  EXPECT_EQ(Across(true, 99, 400), std::vector<uint32_t>(9, kBlack));
  EXPECT_EQ(Across(true, 201, 400), std::vector<uint32_t>(9, kBlack));
}

TEST_F(DrawTest, HorizontalSegmentLooksTheSameInBothDirections) {
  // Drawn right to left, then cleared and drawn left to right; both give the same band over x
  // 410..490.
  DrawCutSegment(500, 300, 400, 300);
  for (int x : {410, 450, 490}) EXPECT_EQ(Across(false, x, 300), kBand) << x;
  ASSERT_EQ(KitClearScreen(), 0);
  DrawCutSegment(400, 300, 500, 300);
  for (int x : {410, 450, 490}) EXPECT_EQ(Across(false, x, 300), kBand) << x;
}

TEST_F(DrawTest, CutDrawsABandBetweenConsecutivePointsOnly) {
  // A single point has no next point, so nothing at all is drawn.
  DrawCut({{2, 2, 0}});
  const uint32_t* pixels = KitBackBufferPixels();
  for (int i = 0; i < 1200 * 800; ++i) ASSERT_EQ(pixels[i] & 0xFFFFFF, kBlack) << i;

  // Lattice point (c, r) sits at screen (300 + 100c, 100 + 100r), so (2,2) is at (500,300).
  DrawCut({{2, 2, 0}, {2, 3, 0}, {3, 3, 0}});
  EXPECT_EQ(Across(true, 350, 500), kBand);    // (2,2)-(2,3): x 500, y 300..400
  EXPECT_EQ(Across(false, 550, 400), kBand);   // (2,3)-(3,3): y 400, x 500..600
  EXPECT_EQ(BackBufferPixel(550, 300), kBlack);  // (2,2)-(3,2) was never a step
}

TEST_F(DrawTest, PathPointsPopInFrameByAgeAndAreDrawnWithTransparency) {
  struct Case {
    uint32_t age;
    int frame;
  };
  const uint32_t now = 1000;
  // The frame is age / 50, capped at 4: 0..49 ms gives frame 0, 150 ms frame 3, and both 250 and
  // 5000 ms frame 4.
  for (const Case& c : std::vector<Case>{{0, 0},   {49, 0},  {50, 1},  {99, 1},   {100, 2},
                                         {150, 3}, {199, 3}, {200, 4}, {249, 4},  {250, 4},
                                         {5000, 4}}) {
    SCOPED_TRACE(c.age);
    ASSERT_EQ(KitClearScreen(), 0);
    KitHeadlessSetTick(now);
    // The stored tick is now - age, so the drawn age is exactly c.age.
    DrawPathPoints(scene, {{2, 3, now - c.age}});
    // Centred on lattice point (2, 3) at (500, 400): the picture spans 470..529, 370..429.
    EXPECT_EQ(BackBufferPixel(500, 400), PointColour(c.frame));
    EXPECT_EQ(BackBufferPixel(529, 429), PointColour(c.frame));
    // The picture is 60 pixels across, so x 469 and 530 lie just outside it.
    EXPECT_EQ(BackBufferPixel(469, 400), kBlack);
    EXPECT_EQ(BackBufferPixel(530, 400), kBlack);
    EXPECT_EQ(BackBufferPixel(472, 372), kBlack);   // the transparent corner
  }
}

TEST_F(DrawTest, PointAgeIsAnUnsignedDifferenceAcrossTheWrap) {
  KitHeadlessSetTick(30);
  // Age is the tick difference in 32-bit unsigned arithmetic. 30 - (0xFFFFFFFF - 69) wraps to 100,
  // giving frame 2. 30 - (0xFFFFFFFF - 199) wraps to 230, capped at frame 4.
  DrawPathPoints(scene, {{0, 0, 0xFFFFFFFFu - 69}, {6, 6, 0xFFFFFFFFu - 199}});
  EXPECT_EQ(BackBufferPixel(300, 100), PointColour(2));   // 100 ms old
  EXPECT_EQ(BackBufferPixel(900, 700), PointColour(4));   // 230 ms old
}

TEST_F(DrawTest, NumbersShowAFixedCountOfDigitsWithLeadingZeros) {
  struct Case {
    uint32_t value;
    int count;
    int64_t shown;
  };
  // Only the last count digits show, with leading zeros: 1 in two digits reads 01, and 1234567 in
  // three digits reads 567.
  for (const Case& c : std::vector<Case>{{1, 2, 1},
                                         {12, 2, 12},
                                         {0, 6, 0},
                                         {999999, 6, 999999},
                                         {1234567, 3, 567},
                                         {4294967295u, 10, 4294967295}}) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(KitClearScreen(), 0);
    DrawNumber(scene, 40, 500, c.value, c.count);
    EXPECT_EQ(ReadNumber(KitBackBufferPixels(), 40, 500, c.count), c.shown);
    // Digits sit 32 pixels apart starting at x 40, so 40 + 32·count + 15 falls inside the slot
    // just after the last digit.
    EXPECT_EQ(BackBufferPixel(40 + 32 * c.count + 15, 525), kBlack);   // nothing past the last digit
  }
}

TEST_F(DrawTest, HudShowsLevelScoreAndBothClocksByDigit) {
  struct Case {
    int32_t level;
    int32_t score;
    uint32_t bonus;
    uint32_t remaining;
    std::vector<int64_t> digits;   // level, score, bonus s, bonus tenths, main s, main tenths
  };
  // Each clock shows whole seconds and a truncated tenth. 1999 ms reads 1 and 9, and 700 ms reads
  // 0 and 7. 1234567 ms is 1234 s, shown in three digits as 234, with tenth 5.
  const std::vector<Case> cases = {
      {1, 0, 2000, 15000, {1, 0, 2, 0, 15, 0}},
      {12, 999999, 0, 4321, {12, 999999, 0, 0, 4, 3}},
      {3, 1234, 1999, 700, {3, 1234, 1, 9, 0, 7}},
      {7, 56, 3000, 1234567, {7, 56, 3, 0, 234, 5}},
  };
  // The tick equals each case's phaseStartTick, so the digits read back are those of the stored
  // values.
  KitHeadlessSetTick(50000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(KitClearScreen(), 0);
    GameState state;
    state.phase = GamePhase::Cutting;
    state.phaseStartTick = 50000;
    state.level = c.level;
    state.score = c.score;
    state.bonusTime = c.bonus;
    state.remainingTime = c.remaining;
    DrawHud(scene, state);
    const uint32_t* pixels = KitBackBufferPixels();
    // Readers for level, score, bonus seconds and tenths, and main seconds and tenths, each at its
    // own screen spot and digit count.
    std::vector<int64_t> shown = {ReadNumber(pixels, 185, 205, 2), ReadNumber(pixels, 45, 380, 6),
                                  ReadNumber(pixels, 1025, 115, 2), ReadNumber(pixels, 1091, 115, 1),
                                  ReadNumber(pixels, 993, 230, 3), ReadNumber(pixels, 1091, 230, 1)};
    EXPECT_EQ(shown, c.digits);
  }
}

TEST_F(DrawTest, BannerStaysUpToAndIncluding2000MsAfterALevelUp) {
  struct Case {
    int32_t level;
    uint32_t levelUpTick;
    uint32_t now;
    bool shown;
  };
  // The banner shows when the level is above 1 and now - levelUpTick, taken as unsigned, is at
  // most 2000. At level 1 it never shows, and a level-up tick of 0 still counts as a real
  // level-up. 0xFFFFFC00 is 1024 ms before the wrap, so 900 ms after it is 1924.
  const std::vector<Case> cases = {
      {1, 0, 1000, false},             // no level-up in this game yet
      {1, 90000, 90000, false},
      {2, 90000, 90000, true},
      {2, 90000, 92000, true},
      {2, 90000, 92001, false},
      {5, 0, 1500, true},              // a level-up at the very tick the count wrapped to 0
      {5, 0xFFFFFC00u, 900, true},     // 1924 ms across the wrap
      {5, 0xFFFFFC00u, 1100, false},   // 2124 ms across the wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.levelUpTick << " " << c.now);
    ASSERT_EQ(KitClearScreen(), 0);
    KitHeadlessSetTick(c.now);
    GameState state;
    state.phase = GamePhase::Cutting;
    state.phaseStartTick = c.now;
    state.level = c.level;
    state.levelUpTick = c.levelUpTick;
    DrawHud(scene, state);
    EXPECT_EQ(ReadHud(KitBackBufferPixels()).banner, c.shown);
  }
}

TEST_F(DrawTest, FairiesIdleInTurnsOf800MsAndReactOnlyWhileAnswered) {
  struct Case {
    GamePhase phase;
    uint32_t sinceStart;
    bool right;
    int row;
  };
  // In Cutting and Finished, the row is elapsed / 800 mod 2: 799 gives 0, 800 gives 1, 1600 gives
  // 0 and 2500 gives 1. Answered shows 2 for right and 3 for wrong. NewPuzzle shows 0. The verdict
  // changes the row only while Answered.
  const std::vector<Case> cases = {
      {GamePhase::Cutting, 0, false, 0},      {GamePhase::Cutting, 799, false, 0},
      {GamePhase::Cutting, 800, false, 1},    {GamePhase::Cutting, 1599, true, 1},
      {GamePhase::Cutting, 1600, true, 0},    {GamePhase::Answered, 0, true, 2},
      {GamePhase::Answered, 499, false, 3},   {GamePhase::Finished, 900, true, 1},
      {GamePhase::Finished, 2500, false, 1},  {GamePhase::NewPuzzle, 0, true, 0},
  };
  const uint32_t start = 0xFFFFFF00u;   // phases that begin just before the wrap
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.phase) << " " << c.sinceStart);
    ASSERT_EQ(KitClearScreen(), 0);
    // 0xFFFFFF00 + 800 passes zero, so the elapsed time is right only as an unsigned difference.
    KitHeadlessSetTick(start + c.sinceStart);
    DrawFairies(scene, c.phase, start, c.right);
    HudReading hud = ReadHud(KitBackBufferPixels());
    EXPECT_EQ(hud.leftFairyRow, c.row);
    EXPECT_EQ(hud.rightFairyRow, c.row);
    // Both fairy pictures have a transparent corner at these points, so the black background shows
    // through.
    EXPECT_EQ(BackBufferPixel(2, 432), kBlack);     // transparent corner, left
    EXPECT_EQ(BackBufferPixel(902, 432), kBlack);   // and right
  }
}

}  // namespace
}  // namespace play_test
