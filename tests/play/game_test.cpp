// RunGame as a player meets it: the real controller, loader and kit, one frame
// at a time, read back from the presented frames and the recorded sounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/kit.h"
#include "play/game.h"
#include "play_fixture.h"
#include "puzzle/random.h"

namespace play_test {
namespace {

using Type = KitHeadlessSoundEvent::Type;

constexpr uint32_t kFrame = 16;

class GameTest : public ::testing::Test {
 protected:
  explicit GameTest(uint32_t frameMs = kFrame) : harness(KitHeadlessConfig{100000, frameMs}), frameMs_(frameMs) {}

  void SetUp() override {
    ASSERT_TRUE(harness.Load());
    SeedRandom(7);
  }

  void Start() {
    scene.board = FlaggedSentinel();
    KitHeadlessClearRecords();
    driver = std::make_unique<GameDriver>(scene, frameMs_);
  }

  // Waits for the next board and puts the given one in its place; returns the
  // offset of the frame that made it.
  uint32_t NextBoard(const Board& board) {
    EXPECT_TRUE(driver->WaitForNewPuzzle());
    scene.board = board;
    return driver->elapsed();
  }

  HudReading Hud() const { return ReadHud(KitHeadlessFramePixels()); }
  uint32_t Tick() const { return KitHeadlessTick(); }

  PlayHarness harness;
  GameScene& scene = harness.scene;
  std::unique_ptr<GameDriver> driver;
  uint32_t frameMs_;
};

const std::vector<LatticePoint> kRightCut = Column(2, 1, 5);   // 12 against 12
const std::vector<LatticePoint> kWrongCut = Column(3, 1, 5);   // 16 against 8

TEST_F(GameTest, EscapeBeforeTheFirstPuzzleReturnsWithoutABoard) {
  scene.board = FlaggedSentinel();
  SeedRandom(123);
  int32_t firstDraw = NextRandom();
  SeedRandom(123);
  KitHeadlessClearRecords();
  KitHeadlessSetKey(kScanEscape, true);
  EXPECT_EQ(RunGame(scene), -1);
  EXPECT_EQ(scene.board, FlaggedSentinel());
  EXPECT_EQ(NextRandom(), firstDraw);   // the generator never ran
  const auto& events = KitHeadlessSoundEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, Type::Play);
  EXPECT_EQ(events[0].handle, scene.bgm);
  EXPECT_EQ(events[0].value, kKitPlayLoop);
  EXPECT_EQ(events[1].type, Type::Stop);
  EXPECT_EQ(events[1].handle, scene.bgm);
}

TEST_F(GameTest, PlayEffectRestartsASoundingEffectFromItsBeginning) {
  KitHeadlessClearRecords();
  PlayEffect(scene.errorSe);
  PlayEffect(scene.errorSe);
  KitHeadlessAdvance(60000);   // long after the effect has ended
  PlayEffect(scene.errorSe);
  std::vector<std::pair<Type, int>> seen;
  for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
    EXPECT_EQ(event.handle, scene.errorSe);
    seen.emplace_back(event.type, event.value);
  }
  const std::vector<std::pair<Type, int>> expected = {{Type::Play, kKitPlayBackground},
                                                      {Type::Stop, 0},
                                                      {Type::Play, kKitPlayBackground},
                                                      {Type::Play, kKitPlayBackground}};
  EXPECT_EQ(seen, expected);
}

TEST_F(GameTest, PointsFollowBlocksHeavyBlocksLevelSpeedAndVerdict) {
  struct Case {
    bool right;
    bool fast;
    int64_t points;
  };
  // 20 blocks of which 4 heavy at level 3: N = (20 + 2 x 4) x 3 = 84.
  for (const Case& c : std::vector<Case>{{true, true, 100}, {true, false, 84},
                                         {false, true, 20}, {false, false, 16}}) {
    SCOPED_TRACE(testing::Message() << "right " << c.right << " fast " << c.fast);
    Start();
    // Two quick right answers: 33 at level 1, 67 at level 2, and the level is 3.
    for (int answer = 0; answer < 2; ++answer) {
      NextBoard(TwentyFourHeavyBoard());
      ASSERT_TRUE(driver->Click(kRightCut));
      ASSERT_TRUE(driver->Confirm());
    }
    uint32_t made = NextBoard(TwentyFourHeavyBoard());
    ASSERT_EQ(Hud().score, 100);
    ASSERT_EQ(Hud().level, 3);
    ASSERT_TRUE(driver->Click(c.right ? kRightCut : kWrongCut));
    if (!c.fast) {
      ASSERT_TRUE(driver->StepTo(made + 2000));   // the bonus clock has run out
    }
    ASSERT_TRUE(driver->Confirm());
    EXPECT_EQ(Hud().score, 100 + c.points);
    EXPECT_TRUE(HasCutOffFlag(scene.board));
    auto verdict = SoundEvents(c.right ? scene.correctSe : scene.errorSe, Type::Play);
    ASSERT_FALSE(verdict.empty());
    EXPECT_EQ(verdict.back().tick, Tick());
    EXPECT_EQ(SoundEvents(scene.errorSe, Type::Play).size(), c.right ? 0u : 1u);
    driver.reset();
  }
}

TEST_F(GameTest, AConfirmThatDoesNotMakeTwoPiecesChangesNothing) {
  Start();
  NextBoard(TwentyFourHeavyBoard());
  ASSERT_TRUE(driver->Click({{2, 1}, {2, 2}, {2, 3}}));
  KitHeadlessSetKey(kScanZ, true);
  ASSERT_TRUE(driver->Steps(5));
  EXPECT_FALSE(HasCutOffFlag(scene.board));
  EXPECT_EQ(Hud().score, 0);
  EXPECT_EQ(FramePixel(500, 250), 0xFF0000u);   // the cut is still there
  // Nothing sounded but the music.
  for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
    EXPECT_EQ(event.handle, scene.bgm);
  }

  // The key is still held: the frame that completes the cut judges it.
  ASSERT_TRUE(driver->Click({{2, 4}}));
  EXPECT_FALSE(HasCutOffFlag(scene.board));
  ASSERT_TRUE(driver->Click({{2, 5}}));
  EXPECT_TRUE(HasCutOffFlag(scene.board));
  auto correct = SoundEvents(scene.correctSe, Type::Play);
  ASSERT_EQ(correct.size(), 1u);
  EXPECT_EQ(correct[0].tick, Tick());
  EXPECT_EQ(Hud().score, 33);
}

TEST_F(GameTest, TheUndoKeyTakesBackTheLastPointWithTheCancelEffect) {
  Start();
  NextBoard(TwentyFourHeavyBoard());
  ASSERT_TRUE(driver->Click({{2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(FramePixel(500, 350), 0xFF0000u);
  KitHeadlessSetKey(kScanX, true);
  ASSERT_TRUE(driver->Steps(3));   // held down: one point only
  KitHeadlessSetKey(kScanX, false);
  EXPECT_EQ(FramePixel(500, 250), 0xFF0000u);
  EXPECT_EQ(FramePixel(500, 350), kNormalColour);
  EXPECT_EQ(SoundEvents(scene.cancelSe, Type::Play).size(), 1u);
  // The path goes on from the point before.
  ASSERT_TRUE(driver->Click({{2, 3}, {2, 4}, {2, 5}}));
  ASSERT_TRUE(driver->Confirm());
  EXPECT_EQ(Hud().score, 33);
}

TEST_F(GameTest, AWrongAnswerWithFiveSecondsLeftEndsTheGameAndWithOneMoreGoesOn) {
  for (uint32_t left : {5000u, 5001u}) {
    SCOPED_TRACE(left);
    Start();
    NextBoard(TwentyFourHeavyBoard());
    ASSERT_TRUE(driver->Click(kWrongCut));
    // With no answer yet the two clocks share 17000 ms.
    ASSERT_TRUE(driver->StepTo(17000 - left));
    ASSERT_EQ(Hud().remainingTime, left / 100 * 100);
    ASSERT_TRUE(driver->Confirm());
    uint32_t judged = Tick();
    ASSERT_EQ(SoundEvents(scene.errorSe, Type::Play).size(), 1u);
    EXPECT_EQ(Hud().score, 5);   // 28 x 0.2, no bonus left
    EXPECT_EQ(Hud().remainingTime, 0);
    auto finish = SoundEvents(scene.finishSe, Type::Play);
    if (left == 5000) {
      // Straight to the end: the two effects together, no wrong-answer reaction.
      ASSERT_EQ(finish.size(), 1u);
      EXPECT_EQ(finish[0].tick, judged);
      EXPECT_EQ(Hud().leftFairyRow, 0);
    } else {
      // 1 ms is left; it runs out during the answer display.
      EXPECT_TRUE(finish.empty());
      EXPECT_EQ(Hud().leftFairyRow, 3);
      ASSERT_TRUE(driver->WaitForNewPuzzle());
      finish = SoundEvents(scene.finishSe, Type::Play);
      ASSERT_EQ(finish.size(), 1u);
      EXPECT_EQ(finish[0].tick, Tick());
      EXPECT_GE(Tick() - judged, 500u);
    }
    while (driver->Step()) {
    }
    EXPECT_EQ(driver->result(), 5);
    EXPECT_GT(Tick() - finish[0].tick, 3000u);
    EXPECT_LE(Tick() - finish[0].tick, 3000u + kFrame);
    driver.reset();
  }
}

TEST_F(GameTest, TimeOutDuringTheAnswerDisplayShowsTheNextBoardAndEnds3000MsLater) {
  Start();
  NextBoard(TwentyFourHeavyBoard());
  ASSERT_TRUE(driver->Click(kRightCut));
  ASSERT_TRUE(driver->StepTo(17000 - 300));
  ASSERT_TRUE(driver->Confirm());
  uint32_t judged = Tick();
  EXPECT_EQ(Hud().score, 28);   // no bonus left
  EXPECT_EQ(Hud().leftFairyRow, 2);

  // The main clock runs out while the verdict shows; the game waits for the next board.
  while (HasCutOffFlag(scene.board)) {
    ASSERT_TRUE(driver->Step());
    ASSERT_LE(Tick() - judged, 600u);
    if (HasCutOffFlag(scene.board)) {
      EXPECT_EQ(Hud().leftFairyRow, Tick() - judged < 500 ? 2 : 0);
      EXPECT_TRUE(SoundEvents(scene.finishSe, Type::Play).empty());
    }
  }
  uint32_t finished = Tick();
  auto finish = SoundEvents(scene.finishSe, Type::Play);
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(finish[0].tick, finished);
  // That board is drawn and stays on screen; the fairies idle from the time-out.
  Board last = scene.board;
  int column = 0, row = 0;
  for (int cell = 0; cell < 36; ++cell) {
    if (last[cell] != kEmptyCell) {
      column = cell / 6;
      row = cell % 6;
      break;
    }
  }
  do {
    SCOPED_TRACE(Tick() - finished);
    EXPECT_EQ(scene.board, last);
    EXPECT_EQ(FramePixel(350 + 100 * column, 150 + 100 * row),
              last[CellIndex(column, row)] == kHeavyBlock ? kHeavyColour : kNormalColour);
    EXPECT_EQ(Hud().leftFairyRow, static_cast<int>((Tick() - finished) / 800 % 2));
    EXPECT_EQ(Hud().rightFairyRow, Hud().leftFairyRow);
    EXPECT_EQ(Hud().remainingTime, 0);
  } while (Tick() - finished + kFrame < 3000 && driver->Step());
  // Still there 3000 ms after the time-out; gone the millisecond after.
  ASSERT_TRUE(driver->StepTo(finished - driver->startTick() + 3000));
  EXPECT_EQ(Tick() - finished, 3000u);
  KitHeadlessSetFrameTime(1);
  EXPECT_FALSE(driver->Step());
  KitHeadlessSetFrameTime(kFrame);
  EXPECT_EQ(driver->result(), 28);
  EXPECT_EQ(Tick() - finished, 3001u);
  auto stops = SoundEvents(scene.bgm, Type::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].tick, Tick());
}

TEST_F(GameTest, ARightAnswerAddsTheBonusLeftAndTheMainClockWaitsForAnyBonus) {
  Start();
  NextBoard(TwentyFourHeavyBoard());
  ASSERT_TRUE(driver->Click(kRightCut));
  ASSERT_TRUE(driver->StepTo(500));
  EXPECT_EQ(Hud().bonusTime, 1500);
  EXPECT_EQ(Hud().remainingTime, 15000);
  ASSERT_TRUE(driver->Confirm());
  EXPECT_EQ(Hud().score, 33);
  EXPECT_EQ(Hud().remainingTime, 16500);
  EXPECT_EQ(Hud().bonusTime, 1500);

  // The leftover bonus runs down through the verdict, the next puzzle brings
  // 2000 ms more, and only then does the main clock move.
  while (HasCutOffFlag(scene.board)) {
    ASSERT_TRUE(driver->Step());
    EXPECT_EQ(Hud().remainingTime, 16500);
  }
  uint32_t made = Tick();
  EXPECT_EQ(Hud().bonusTime, 2000);
  while (Tick() - made <= 2000) {
    EXPECT_EQ(Hud().remainingTime, 16500) << Tick() - made;
    ASSERT_TRUE(driver->Step());
  }
  EXPECT_EQ(Hud().remainingTime, 16400);
  EXPECT_EQ(Hud().bonusTime, 0);
}

TEST_F(GameTest, HundredPointsAtLevelOneClimbOneLevelPerFrame) {
  // 36 blocks, 32 heavy: N = 100 at level 1; each half weighs 34.
  std::vector<Cell> cells;
  for (int column = 0; column < 6; ++column) {
    for (int row = 0; row < 6; ++row) {
      cells.push_back({column, row, row == 0 && (column == 0 || column == 5) ? kNormalBlock
                                    : row == 5 && (column == 1 || column == 4) ? kNormalBlock
                                                                              : kHeavyBlock});
    }
  }
  Start();
  uint32_t made = NextBoard(MakeBoard(cells));
  ASSERT_TRUE(driver->Click(Column(3, 0, 6)));
  while (driver->elapsed() < made + 2000) {
    EXPECT_FALSE(Hud().banner);   // none before the first level-up
    ASSERT_TRUE(driver->Step());
  }
  ASSERT_TRUE(driver->Confirm());
  uint32_t judged = Tick();
  EXPECT_EQ(Hud().score, 100);
  EXPECT_EQ(Hud().level, 2);
  EXPECT_TRUE(Hud().banner);
  ASSERT_TRUE(driver->Step());
  EXPECT_EQ(Hud().level, 3);
  ASSERT_TRUE(driver->Steps(3));
  EXPECT_EQ(Hud().level, 3);
  auto levelUps = SoundEvents(scene.levelUpSe, Type::Play);
  ASSERT_EQ(levelUps.size(), 2u);
  EXPECT_EQ(levelUps[0].tick, judged);
  EXPECT_EQ(levelUps[1].tick, judged + kFrame);
  // The first was still sounding: it was stopped to start again.
  auto stops = SoundEvents(scene.levelUpSe, Type::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].tick, judged + kFrame);

  // The banner counts from the latest level-up, up to and including 2000 ms.
  uint32_t last = judged + kFrame;
  ASSERT_TRUE(driver->StepTo(last - driver->startTick() + 2000));
  EXPECT_TRUE(Hud().banner);
  KitHeadlessSetFrameTime(1);
  ASSERT_TRUE(driver->Step());
  KitHeadlessSetFrameTime(kFrame);
  EXPECT_EQ(Tick(), last + 2001);
  EXPECT_FALSE(Hud().banner);
}

TEST_F(GameTest, TheFairiesReactWhileTheVerdictShowsAndIdleFromTheNextPuzzle) {
  Start();
  for (bool right : {true, false}) {
    SCOPED_TRACE(right);
    uint32_t made = NextBoard(TwentyFourHeavyBoard());
    EXPECT_EQ(Hud().leftFairyRow, 0);
    ASSERT_TRUE(driver->StepTo(made + 800));
    EXPECT_EQ(Hud().leftFairyRow, 1);   // the second idle pose
    ASSERT_TRUE(driver->Click(right ? kRightCut : kWrongCut));
    ASSERT_TRUE(driver->Confirm());
    uint32_t judged = Tick();
    int reaction = right ? 2 : 3;
    while (Tick() - judged + kFrame < 500) {
      EXPECT_EQ(Hud().leftFairyRow, reaction) << Tick() - judged;
      EXPECT_EQ(Hud().rightFairyRow, reaction);
      ASSERT_TRUE(driver->Step());
    }
    ASSERT_TRUE(driver->StepTo(judged - driver->startTick() + 499));
    EXPECT_EQ(Hud().leftFairyRow, reaction);
    KitHeadlessSetFrameTime(1);
    ASSERT_TRUE(driver->Step());
    KitHeadlessSetFrameTime(kFrame);
    ASSERT_EQ(Tick() - judged, 500u);
    // The frame that ends the display already idles.
    EXPECT_EQ(Hud().leftFairyRow, 0);
    EXPECT_EQ(Hud().rightFairyRow, 0);
  }
}

class CappedGameTest : public GameTest {
 protected:
  CappedGameTest() : GameTest(250) {}
};

TEST_F(CappedGameTest, TheScoreStopsAt999999AndLevel12IsTheLast) {
  Board heavy;
  heavy.fill(kHeavyBlock);   // 108 x level, 1555 points a quick answer at level 12
  Start();
  int answers = 0;
  int atCap = 0;
  while (atCap < 3) {
    ASSERT_LT(answers, 2000);
    NextBoard(heavy);
    ASSERT_TRUE(driver->Click({{3, 0}, {3, 6}}));
    ASSERT_TRUE(driver->Confirm());
    ++answers;
    HudReading hud = Hud();
    ASSERT_LE(hud.score, 999999);
    if (hud.score == 999999) {
      ++atCap;
      EXPECT_EQ(hud.level, 12);
    }
  }
  EXPECT_EQ(SoundEvents(scene.levelUpSe, Type::Play).size(), 11u);
  EXPECT_EQ(SoundEvents(scene.correctSe, Type::Play).size(), static_cast<size_t>(answers));

  // A very long frame empties both clocks.
  ASSERT_TRUE(driver->WaitForNewPuzzle());
  KitHeadlessAdvance(100'000'000);
  while (driver->Step()) {
  }
  EXPECT_EQ(driver->result(), 999999);
  EXPECT_EQ(SoundEvents(scene.finishSe, Type::Play).size(), 1u);
}

}  // namespace
}  // namespace play_test
