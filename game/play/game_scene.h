// The record one game works on (pictures, sounds, the board and its region
// labels), and loading and releasing everything in it.
#pragma once

#include <cstdint>
#include <vector>

#include "puzzle/board.h"
#include "puzzle/cut_eval.h"
#include "shell/scene_loader.h"
#include "shell/system.h"

struct GameScene {
  explicit GameScene(SystemContext& systemContext) : context(systemContext) {}

  SystemContext& context;
  int32_t blockFrames[2] = {-1, -1};   // [0] normal, [1] heavy
  int32_t background = -1;
  int32_t pointFrames[5] = {-1, -1, -1, -1, -1};
  int32_t digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t levelUpBanner = -1;
  int32_t fairySheet = -1;
  int32_t fairyFrames[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};  // [column][row]
  int32_t correctSe = -1;
  int32_t errorSe = -1;
  int32_t levelUpSe = -1;
  int32_t cancelSe = -1;
  int32_t finishSe = -1;
  int32_t bgm = -1;
  Board board = {};
  RegionLabels regionLabels = {};
};

// The files a game asks for, in the order it asks.
std::vector<AssetRequest> GameSceneAssets(GameScene& scene);
bool LoadGameScene(GameScene& scene);
void ReleaseGameScene(GameScene& scene);
