// Twenty whole games in one process, each followed by the high-score table and
// the title; the long run of a thousand is bench/soak.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/headless/headless.h"
#include "soak_player.h"
#include "support/test_support.h"

namespace {

TEST(Soak, TwentyGamesWithTheTableAndTheTitleBetween) {
  if (!std::filesystem::exists(SourcePath("assets/img/Fairy.png"))) {
    GTEST_SKIP() << "delivered assets not built";
  }
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  KitHeadlessConfig config;
  config.startTick = 0xFFFFFFFFu - 40000u;   // the tick count wraps in the first games
  config.frameMs = 100;   // long frames keep twenty games short; the logic runs on ticks
  HeadlessSession headless(config);
  soak::Session session;
  ASSERT_TRUE(session.Start(20));

  int right = 0, wrong = 0, scored = 0;
  for (int game = 0; game < 20; ++game) {
    soak::GameRecord record = session.PlayRound(game);
    ASSERT_EQ(record.fault, "") << "game " << game;
    EXPECT_GE(record.score, 0);
    right += record.rightAnswers;
    wrong += record.wrongAnswers;
    scored += record.score > 0;
  }
  // The player did play: right and wrong answers were judged and scored.
  EXPECT_GE(right, 40);
  EXPECT_GE(wrong, 10);
  EXPECT_EQ(scored, 20);
}

}  // namespace
