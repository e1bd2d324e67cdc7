/*
 * Runs the whole program. StartUp initialises the system, starts prefetching every scene's files
 * and then loads the title, table and game scenes; it stops at the first failure and shows that
 * step's message. On success, the random generator is seeded from the tick count and RunScenes
 * moves between the scenes until one of them asks to quit. Shutdown runs either way.
 */
#include "app/entry.h"

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "puzzle/random.h"
#include "scores/hiscore_scene.h"
#include "shell/scene_loader.h"
#include "shell/system.h"
#include "title/title_scene.h"

namespace {

enum class SceneState { Title, Game, Table, Shutdown };

constexpr int kTitleStart = 0;
constexpr int kTitleTable = 1;
// From RunGame this value ends the program; passed to the table, it means there is no new score to
// enter.
constexpr int32_t kNoScore = -1;

void RunScenes(TitleScene& title, GameScene& game, HiScoreScene& table) {
  SceneState state = SceneState::Title;
  int32_t score = kNoScore;
  while (state != SceneState::Shutdown) {
    switch (state) {
      case SceneState::Title: {
        int choice = RunTitleScene(title);
        if (choice == kTitleStart) {
          state = SceneState::Game;
        } else if (choice == kTitleTable) {
          // Reset so that a score from an earlier game is not offered again when the table is
          // opened from the title.
          score = kNoScore;
          state = SceneState::Table;
        } else {
          state = SceneState::Shutdown;
        }
        break;
      }
      case SceneState::Game:
        score = RunGame(game);
        // For example, a finished game scoring 1200 opens the table with 1200, while -1 (the game
        // was quit) shuts down.
        state = score == kNoScore ? SceneState::Shutdown : SceneState::Table;
        break;
      case SceneState::Table:
        state = RunHiScoreScreen(table, score) ? SceneState::Title : SceneState::Shutdown;
        break;
      case SceneState::Shutdown:
        break;
    }
  }
}

// Also runs after a failed StartUp, so title handles still -1 are skipped rather than released.
void Shutdown(TitleScene& title, GameScene& game) {
  ReleaseGameScene(game);
  for (int32_t handle : {title.background, title.menuSheet, title.logoSheet, title.chocoSheet,
                         title.fairySheet, title.bgm}) {
    if (handle != -1) KitReleaseHandle(handle, 0);
  }
  KitEnd();
}

bool StartUp(SystemContext& context, TitleScene& title, GameScene& game, HiScoreScene& table) {
  if (!InitSystem(context)) {
    ShowError(context, Text("システムの初期化に失敗しました"));
    return false;
  }
  // Runs after InitSystem succeeds and before the first loader, so the loads overlap the decoding.
  PrefetchScenes(title, table, game);
  if (!LoadTitleScene(title)) {
    ShowError(context, Text("タイトルの初期化に失敗しました"));
    return false;
  }
  if (!LoadHiScoreScene(table)) {
    ShowError(context, Text("ハイスコアの初期化に失敗しました"));
    return false;
  }
  if (!LoadGameScene(game)) {
    ShowError(context, Text("ゲームの初期化に失敗しました"));
    return false;
  }
  return true;
}

}  // namespace

void PrefetchScenes(TitleScene& title, HiScoreScene& table, GameScene& game) {
  PrefetchSceneAssets(TitleSceneAssets(title));
  PrefetchSceneAssets(HiScoreSceneAssets(table));
  PrefetchSceneAssets(GameSceneAssets(game));
}

int VarnockMain() {
  SystemContext context;
  // The scenes refer to the context from construction on.
  TitleScene title(context);
  HiScoreScene table(context);
  GameScene game(context);

  if (StartUp(context, title, game, table)) {
    uint32_t seed = GetTickCount();
    KitRecordSeed(seed);
    SeedRandom(seed);
    RunScenes(title, game, table);
  }
  Shutdown(title, game);
  return 0;
}
