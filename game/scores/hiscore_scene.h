// The high-score screen.
#pragma once

#include <cstdint>
#include <vector>

#include "scores/score_file.h"
#include "shell/scene_loader.h"
#include "shell/system.h"

struct HiScoreScene {
  explicit HiScoreScene(SystemContext& systemContext) : context(systemContext) {}

  SystemContext& context;
  int32_t background = -1;
  int32_t digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A running high-score screen: the score it was opened with (-1 for none),
// the table it shows, and whether it wrote the table to the score file.
struct HiScoreRun {
  const HiScoreScene* scene = nullptr;
  int32_t score = -1;
  ScoreTable table = {};
  bool written = false;
  int rank = -1;   // the place the score went in at, -1 for none
};
// The running high-score screen's state, or null while none runs.
const HiScoreRun* RunningHiScoreScreen();

// The files the table asks for, in the order it asks.
std::vector<AssetRequest> HiScoreSceneAssets(HiScoreScene& scene);
bool LoadHiScoreScene(HiScoreScene& scene);
// score -1 for none; true to go back to the title, false to end the program.
bool RunHiScoreScreen(HiScoreScene& scene, int32_t score);
void DrawHiScore(HiScoreScene& scene, int y, int32_t value);
