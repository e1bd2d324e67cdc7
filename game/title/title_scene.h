// The animated title with its three-item menu.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/scene_loader.h"
#include "shell/system.h"

struct TitleScene {
  explicit TitleScene(SystemContext& systemContext) : context(systemContext) {}

  SystemContext& context;
  int32_t background = -1;
  int32_t menuSheet = -1;
  int32_t menuItems[6] = {-1, -1, -1, -1, -1, -1};  // item by item: normal, highlighted
  int32_t logoSheet = -1;
  int32_t logoLeft = -1;
  int32_t logoRight = -1;
  int32_t chocoSheet = -1;
  int32_t chocoLeft = -1;
  int32_t chocoRight = -1;
  int32_t fairySheet = -1;
  int32_t fairyFrames[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};  // [column][row]
  int32_t bgm = -1;
};

// How far a running title scene has got: `choice` -1 until an item was
// chosen, `phaseStart` the entry or, once chosen, the start of the exit.
struct TitleRun {
  const TitleScene* scene = nullptr;
  uint32_t phaseStart = 0;
  int choice = -1;
  bool bgmStarted = false;
};
// The running title scene's state, or null while none runs.
const TitleRun* RunningTitle();

// The files the title asks for, in the order it asks.
std::vector<AssetRequest> TitleSceneAssets(TitleScene& scene);
bool LoadTitleScene(TitleScene& scene);
// 0 start a game, 1 high scores, 2 leave, -1 ended by the frame pump.
int RunTitleScene(TitleScene& scene);
void DrawTitleMenu(TitleScene& scene);
void DrawMenuDecoration(int leftX, int rightX);
int HitTestTitleMenu();
