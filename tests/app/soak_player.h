// Whole games one after another in one process, as a player who never quits
// would play them: the title, a game played by a scripted player, the
// high-score table, the title again. The scenes are the real ones, run under
// the headless driver with its virtual clock; after every game the score file
// is checked against the table the player expects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/entry.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "puzzle/board.h"
#include "puzzle/random.h"
#include "scores/hiscore_scene.h"
#include "scores/score_file.h"
#include "shell/system.h"
#include "support/cut_solver.h"
#include "title/title_scene.h"

namespace soak {

enum class Scene { None, Title, Game, Table };

struct GameRecord {
  int32_t score = 0;
  int rightAnswers = 0;
  int wrongAnswers = 0;
  int ignoredConfirms = 0;   // confirms the game did not judge (the clock ran out first)
  uint64_t frames = 0;
  std::string fault;         // empty when the game and the score file were as expected
};

// The player's hands: chooses "start" on the title, cuts each new puzzle (right
// or wrong as planned) point by point with the mouse and confirms with Z,
// leaves the clock to run out after its planned answers, and clicks the table
// away after a short look.
class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(GameScene& game) : game_(game) {}

  void Enter(Scene scene, int plannedAnswers, int gameNumber) {
    scene_ = scene;
    planned_ = plannedAnswers;
    gameNumber_ = gameNumber;
    answered_ = 0;
    step_ = Step::AwaitPuzzle;
    sceneFrames_ = 0;
    record_ = GameRecord{};
  }

  GameRecord& record() { return record_; }

  void OnPresent() {
    ++sceneFrames_;
    KitHeadlessSetButtons(0);
    KitHeadlessSetKey(kScanZ, false);
    switch (scene_) {
      case Scene::Title:
        // Clicks during the intro are ignored; the first one in the menu counts.
        KitHeadlessSetMouse(440, 650);
        if (sceneFrames_ % 2 == 0) KitHeadlessSetButtons(kKitMouseLeft);
        break;
      case Scene::Table:
        if (sceneFrames_ == 4) KitHeadlessSetButtons(kKitMouseLeft);
        break;
      case Scene::Game:
        ++record_.frames;
        PlayGame();
        break;
      case Scene::None:
        break;
    }
  }

 private:
  enum class Step { AwaitPuzzle, Clicking, Confirming, AwaitVerdict, AwaitNext, Idle };

  static bool Judged(const Board& board) {
    return std::any_of(board.begin(), board.end(), [](int8_t cell) { return (cell & kCutOffFlag) != 0; });
  }

  void PlayGame() {
    const Board& board = game_.board;
    switch (step_) {
      case Step::AwaitPuzzle:
        if (Judged(board)) return;
        if (answered_ >= planned_) {
          step_ = Step::Idle;
          return;
        }
        // Every third answer of the game is a wrong one, on purpose.
        right_ = (answered_ + gameNumber_) % 3 != 2;
        if (!FindCut(board, right_, cut_)) {
          right_ = !right_;
          if (!FindCut(board, right_, cut_)) {
            step_ = Step::Idle;
            return;
          }
        }
        point_ = 0;
        pressed_ = false;
        step_ = Step::Clicking;
        [[fallthrough]];
      case Step::Clicking:
        // Press on one frame and let go on the next, one point at a time.
        if (!pressed_) {
          KitHeadlessSetMouse(CellScreenX(cut_[point_].column), CellScreenY(cut_[point_].row));
          KitHeadlessSetButtons(kKitMouseLeft);
          pressed_ = true;
          return;
        }
        pressed_ = false;
        if (++point_ < cut_.size()) return;
        step_ = Step::Confirming;
        return;
      case Step::Confirming:
        KitHeadlessSetKey(kScanZ, true);
        waited_ = 0;
        step_ = Step::AwaitVerdict;
        return;
      case Step::AwaitVerdict:
        if (Judged(board)) {
          ++answered_;
          (right_ ? record_.rightAnswers : record_.wrongAnswers) += 1;
          step_ = Step::AwaitNext;
        } else if (++waited_ > 3) {
          ++record_.ignoredConfirms;
          step_ = Step::Idle;
        }
        return;
      case Step::AwaitNext:
        if (!Judged(board)) {
          step_ = Step::AwaitPuzzle;
          PlayGame();
        }
        return;
      case Step::Idle:
        return;
    }
  }

  GameScene& game_;
  Scene scene_ = Scene::None;
  int planned_ = 0;
  int gameNumber_ = 0;
  int answered_ = 0;
  Step step_ = Step::AwaitPuzzle;
  uint64_t sceneFrames_ = 0;
  bool right_ = true;
  std::vector<LatticePoint> cut_;
  size_t point_ = 0;
  bool pressed_ = false;
  int waited_ = 0;
  GameRecord record_;
};

// The program's scenes, loaded once, then one round after another.
class Session {
 public:
  Session() : player_(game_) {}
  ~Session() {
    KitHeadlessOnPresent(nullptr);
    ReleaseGameScene(game_);
  }

  // Kit start-up and every scene's loader, as the program starts.
  bool Start(uint32_t seed) {
    if (!InitSystem(context_)) return false;
    PrefetchScenes(title_, table_, game_);
    if (!LoadTitleScene(title_) || !LoadHiScoreScene(table_) || !LoadGameScene(game_)) {
      return false;
    }
    SeedRandom(seed);
    KitHeadlessOnPresent([this](uint64_t) { player_.OnPresent(); });
    return true;
  }

  // The title alone, left with "start"; true when it was.
  bool ShowTitle() {
    player_.Enter(Scene::Title, 0, 0);
    int choice = RunTitleScene(title_);
    player_.Enter(Scene::None, 0, 0);
    return choice == 0;
  }

  // Title, game, table; the record says what went wrong, if anything.
  GameRecord PlayRound(int gameNumber) {
    ScoreTable expected;
    bool readable = ReadScores(expected);

    player_.Enter(Scene::Title, 0, gameNumber);
    int choice = RunTitleScene(title_);
    if (choice != 0) return Failed("the title returned " + std::to_string(choice));

    // A judged-looking board, so the first puzzle of the game shows as new.
    game_.board.fill(static_cast<int8_t>(kNormalBlock | kCutOffFlag));
    player_.Enter(Scene::Game, 2 + gameNumber % 6, gameNumber);
    int32_t score = RunGame(game_);
    GameRecord record = player_.record();
    record.score = score;
    if (score < 0) return Failed("the game was abandoned");

    player_.Enter(Scene::Table, 0, gameNumber);
    bool back = RunHiScoreScreen(table_, score);
    player_.Enter(Scene::None, 0, gameNumber);
    if (!back) return Failed("the high-score screen ended the program");

    for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
      record.fault += "message box: " + box.text + "; ";
    }
    // The records would grow with every game; only this game's matter.
    KitHeadlessClearRecords();

    if (!readable) {
      record.fault += "score.dat unreadable before the game; ";
      return record;
    }
    InsertScore(expected, score);
    ScoreTable saved;
    std::error_code error;
    if (std::filesystem::file_size("score.dat", error) != 40 || error) {
      record.fault += "score.dat is not 40 bytes; ";
    } else if (!ReadScores(saved)) {
      record.fault += "score.dat unreadable; ";
    } else if (!std::is_sorted(std::begin(saved), std::end(saved), std::greater<int32_t>())) {
      record.fault += "score.dat out of order; ";
    } else if (!std::equal(std::begin(saved), std::end(saved), std::begin(expected))) {
      record.fault += "score.dat differs from the expected table; ";
    }
    return record;
  }

 private:
  GameRecord Failed(const std::string& why) {
    GameRecord record = player_.record();
    record.fault = why;
    return record;
  }

  SystemContext context_;
  TitleScene title_{context_};
  HiScoreScene table_{context_};
  GameScene game_{context_};
  ScriptedPlayer player_;
};

}  // namespace soak
