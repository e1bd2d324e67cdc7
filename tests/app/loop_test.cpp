// The whole program under the headless driver: title, a game left to run out,
// the table, the title again, the table from the menu, and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "scores/score_file.h"
#include "app/entry.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItemX[3] = {440, 600, 760};
constexpr int kItemY = 650;
constexpr uint32_t kTableShownMs = 500;     // how long each table stays before the click
constexpr uint32_t kGiveUpMs = 10 * 60 * 1000;

// Plays the player's part, telling the scenes apart by their music: the title
// loops its music from its first menu frame and stops it on the way out; a
// game loops its own and stops it when it returns its score.
class LoopPlayer {
 public:
  explicit LoopPlayer(uint32_t startTick) : startTick_(startTick) {}

  void OnPresent() {
    Follow(KitHeadlessSoundEvents());
    uint32_t now = KitHeadlessTick();
    KitHeadlessSetButtons(0);
    if (now - startTick_ > kGiveUpMs) {
      KitHeadlessCloseWindow();
      return;
    }
    // In the title's menu: choose start, then the table, then leave.
    if (titleVisits_ > titleExits_ && clickedVisits_ < titleVisits_ && titleVisits_ <= 3) {
      KitHeadlessSetMouse(kItemX[titleVisits_ - 1], kItemY);
      KitHeadlessSetButtons(kKitMouseLeft);
      clickedVisits_ = titleVisits_;
      return;
    }
    // On a table: look at it for a while, then click it away.
    if (tablesOpened_ > tablesLeft_) {
      ++tableFrames_[tablesOpened_ - 1];
      if (now - tableOpenedAt_ >= kTableShownMs) {
        KitHeadlessSetButtons(kKitMouseLeft);
        ++tablesLeft_;
      }
    }
  }

  // The events of the last frames, which no present followed.
  void Finish() { Follow(KitHeadlessSoundEvents()); }

  int titleVisits() const { return titleVisits_; }
  int titleExits() const { return titleExits_; }
  int games() const { return gamesEnded_; }
  int tablesLeft() const { return tablesLeft_; }
  int tableFrames(int table) const { return tableFrames_[table]; }

 private:
  void Follow(const std::vector<KitHeadlessSoundEvent>& events) {
    for (; seen_ < events.size(); ++seen_) {
      const KitHeadlessSoundEvent& event = events[seen_];
      bool loop = event.type == KitHeadlessSoundEvent::Type::Play && event.value == kKitPlayLoop;
      if (loop && titleMusic_ == -1) titleMusic_ = event.handle;
      if (loop && event.handle != titleMusic_ && gameMusic_ == -1) gameMusic_ = event.handle;
      bool stop = event.type == KitHeadlessSoundEvent::Type::Stop;
      if (loop && event.handle == titleMusic_) ++titleVisits_;
      if (stop && event.handle == titleMusic_) {
        ++titleExits_;
        // The second visit chooses the table from the menu.
        if (titleExits_ == 2) OpenTable(event.tick);
      }
      if (stop && event.handle == gameMusic_) {
        ++gamesEnded_;
        OpenTable(event.tick);
      }
    }
  }

  void OpenTable(uint32_t tick) {
    ++tablesOpened_;
    tableOpenedAt_ = tick;
  }

  uint32_t startTick_;
  size_t seen_ = 0;
  int32_t titleMusic_ = -1;
  int32_t gameMusic_ = -1;
  int titleVisits_ = 0;
  int titleExits_ = 0;
  int clickedVisits_ = 0;
  int gamesEnded_ = 0;
  int tablesOpened_ = 0;
  int tablesLeft_ = 0;
  uint32_t tableOpenedAt_ = 0;
  int tableFrames_[2] = {0, 0};
};

std::vector<uint8_t> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(WholeLoop, TitleGameTableTitleTableLeave) {
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  ScoreTable expected;
  ASSERT_TRUE(ReadScores(expected)) << "the delivered score.dat holds ten entries";
  const std::vector<uint8_t> delivered = FileBytes(dir.path() / "score.dat");
  // A game nobody plays scores 0 and is ranked like any other score.
  bool entered = InsertScore(expected, 0);

  KitHeadlessConfig config;
  config.startTick = 0xFFFF0000u;   // the tick count wraps during the first game
  HeadlessSession session(config);
  LoopPlayer player(config.startTick);
  KitHeadlessOnPresent([&](uint64_t) { player.OnPresent(); });
  int result = VarnockMain();
  KitHeadlessOnPresent(nullptr);
  player.Finish();

  EXPECT_EQ(result, 0);
  for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
    ADD_FAILURE() << "message box: " << box.caption << " / " << box.text;
  }
  EXPECT_EQ(player.titleVisits(), 3);
  EXPECT_EQ(player.titleExits(), 3);
  EXPECT_EQ(player.games(), 1);
  EXPECT_EQ(player.tablesLeft(), 2);
  EXPECT_GT(player.tableFrames(0), 1) << "the table after the game was shown";
  EXPECT_GT(player.tableFrames(1), 1) << "the table from the menu was shown";

  std::vector<uint8_t> bytes = FileBytes(dir.path() / "score.dat");
  ASSERT_EQ(bytes.size(), 40u);
  ScoreTable saved;
  ASSERT_TRUE(ReadScores(saved));
  EXPECT_TRUE(std::equal(std::begin(saved), std::end(saved), std::begin(expected)));
  EXPECT_TRUE(std::is_sorted(std::begin(saved), std::end(saved), std::greater<int32_t>()));
  if (!entered) {
    EXPECT_EQ(bytes, delivered) << "a score outside the table writes nothing";
  }
}
