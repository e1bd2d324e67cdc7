// A whole game played by a scripted player through the mouse and the Z key,
// and the golden frame of a game in progress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/messages.h"
#include "kit/kit.h"
#include "play/game.h"
#include "play_fixture.h"
#include "puzzle/random.h"

namespace fs = std::filesystem;

namespace play_test {
namespace {

using Type = KitHeadlessSoundEvent::Type;

constexpr uint32_t kFrame = 16;

enum class Kind { FastRight, SlowRight, FastWrong, SlowWrong };

struct Outcome {
  int32_t result = 0;
  int64_t expected = 0;     // the points of the player's own answers
  int rightAnswers = 0;
  int wrongAnswers = 0;
  uint32_t duration = 0;    // ms from the start to the return
  uint64_t frames = 0;
  std::vector<Board> boards;
};

int64_t LevelUpScore(int level) {
  static const int64_t kTable[12] = {10, 60, 180, 450, 900, 1400, 2200, 3500, 5000, 7000, 10000,
                                     1000000};
  return kTable[level - 1];
}

// Plays a plan of answers, then leaves the clock to run out. With the fixture
// pictures it also reads the HUD back after every answer.
Outcome PlayScriptedGame(GameScene& scene, bool readHud) {
  Outcome outcome;
  const Kind plan[] = {Kind::FastRight, Kind::SlowRight, Kind::FastWrong,
                       Kind::FastRight, Kind::FastRight, Kind::SlowWrong,
                       Kind::SlowRight, Kind::FastRight, Kind::SlowRight};
  scene.board = FlaggedSentinel();
  KitHeadlessClearRecords();
  uint64_t firstPresent = KitHeadlessPresentCount();
  GameDriver driver(scene, kFrame);
  int level = 1;
  bool first = true;
  for (Kind planned : plan) {
    if (!driver.WaitForNewPuzzle()) break;
    if (first && readHud) {
      EXPECT_EQ(ReadHud(KitHeadlessFramePixels()).remainingTime, 15000);
    }
    first = false;
    uint32_t made = driver.elapsed();
    outcome.boards.push_back(scene.board);
    uint32_t bonus = level <= 5 ? 2000 : 3000;
    bool right = planned == Kind::FastRight || planned == Kind::SlowRight;
    bool fast = planned == Kind::FastRight || planned == Kind::FastWrong;

    std::vector<LatticePoint> cut;
    if (!FindCut(scene.board, right, cut)) {
      right = !right;
      EXPECT_TRUE(FindCut(scene.board, right, cut));
    }
    if (!driver.Click(cut)) break;
    if (fast) {
      // Judged in the next frame, with bonus time still left.
      EXPECT_LT(driver.elapsed() - made + kFrame, bonus);
    } else if (!driver.StepTo(made + bonus + 200)) {
      break;
    }
    if (!driver.Confirm()) break;
    if (!HasCutOffFlag(scene.board)) break;   // the time ran out before the confirm

    int64_t weight = 0;
    for (int8_t cell : scene.board) weight += cell == 0 ? 0 : 1 + ((cell & kHeavyBlock) ? 2 : 0);
    double speed = fast ? 1.2 : 1.0;
    double answer = right ? 1.0 : 0.2;
    outcome.expected += static_cast<int64_t>((speed * (weight * level)) * answer);
    if (outcome.expected > 999999) outcome.expected = 999999;
    while (outcome.expected >= LevelUpScore(level)) ++level;
    (right ? outcome.rightAnswers : outcome.wrongAnswers) += 1;
    if (readHud) {
      EXPECT_EQ(ReadHud(KitHeadlessFramePixels()).score, outcome.expected);
    }
  }
  while (driver.Step()) {
  }
  outcome.result = driver.result();
  outcome.duration = driver.elapsed();
  outcome.frames = KitHeadlessPresentCount() - firstPresent;
  EXPECT_EQ(SoundEvents(scene.finishSe, Type::Play).size(), 1u);
  return outcome;
}

TEST(WholeGame, AScriptedPlayerScoresThePointsOfItsOwnAnswersAcrossTheTickWrap) {
  struct Case {
    uint32_t startTick;
    Assets assets;
  };
  std::vector<Outcome> outcomes;
  for (const Case& c : std::vector<Case>{{100000u, Assets::Fixture},
                                         {0xFFFFFFFFu - 12000u, Assets::Fixture},
                                         {100000u, Assets::Delivered}}) {
    SCOPED_TRACE(testing::Message() << c.startTick
                                    << (c.assets == Assets::Fixture ? " fixture" : " delivered"));
    PlayHarness harness(KitHeadlessConfig{c.startTick, kFrame}, c.assets);
    ASSERT_TRUE(harness.Load());
    SeedRandom(2024);
    outcomes.push_back(PlayScriptedGame(harness.scene, c.assets == Assets::Fixture));
    const Outcome& outcome = outcomes.back();
    EXPECT_EQ(outcome.result, outcome.expected);
    EXPECT_GE(outcome.rightAnswers, 4);
    EXPECT_GE(outcome.wrongAnswers, 1);
    EXPECT_GT(outcome.duration, 15000u);
    if (c.startTick > 0xF0000000u) {
      EXPECT_LT(KitHeadlessTick(), c.startTick);   // it did wrap
    }
  }
  // Only differences of ticks count, so the wrap changes nothing; nor do the pictures.
  ASSERT_EQ(outcomes.size(), 3u);
  for (size_t i = 1; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].result, outcomes[0].result);
    EXPECT_EQ(outcomes[i].duration, outcomes[0].duration);
    EXPECT_EQ(outcomes[i].frames, outcomes[0].frames);
    EXPECT_EQ(outcomes[i].boards, outcomes[0].boards);
  }
}

// The frame of a cut in progress against `golden`, in `language`'s edition.
void ExpectCutInProgress(const std::string& language, const std::string& golden) {
  SetLanguage(language);
  PlayHarness harness(KitHeadlessConfig{100000, kFrame}, Assets::Delivered);
  ASSERT_TRUE(harness.Load());
  GameScene& scene = harness.scene;
  SeedRandom(1);
  scene.board = FlaggedSentinel();
  GameDriver driver(scene, kFrame);
  ASSERT_TRUE(driver.WaitForNewPuzzle());
  // Fourteen blocks, two of them heavy.
  scene.board = MakeBoard({{0, 2, kNormalBlock}, {0, 3, kHeavyBlock}, {1, 2, kNormalBlock},
                           {1, 3, kNormalBlock}, {2, 2, kNormalBlock}, {2, 3, kNormalBlock},
                           {2, 4, kNormalBlock}, {2, 5, kNormalBlock}, {3, 2, kNormalBlock},
                           {3, 3, kNormalBlock}, {3, 4, kNormalBlock}, {3, 5, kNormalBlock},
                           {4, 1, kHeavyBlock},  {4, 2, kNormalBlock}});
  std::vector<LatticePoint> cut;
  ASSERT_TRUE(FindCut(scene.board, true, cut));
  ASSERT_GE(cut.size(), 4u);
  // All but the last point, the newest still popping in.
  ASSERT_TRUE(driver.Click(std::vector<LatticePoint>(cut.begin(), cut.end() - 1)));
  ASSERT_TRUE(driver.Step());

  const uint32_t* frame = KitHeadlessFramePixels();
  std::vector<uint32_t> pixels(frame, frame + 1200 * 800);
  ExpectMatchesGoldenFrame(pixels, golden);
  SetLanguage("ja");
}

TEST(WholeGame, GoldenFrameOfACutInProgress) { ExpectCutInProgress("ja", "tests/play/golden/game_cut.png"); }

TEST(WholeGame, GoldenFrameOfACutInProgressInEnglish) {
  ExpectCutInProgress("en", "tests/play/golden/game_cut_en.png");
}

}  // namespace
}  // namespace play_test
