// The high-score screen.
#pragma once

#include <cstdint>

#include "shell/system.h"

struct HiScoreScene {
  explicit HiScoreScene(SystemContext& systemContext) : context(systemContext) {}

  SystemContext& context;
  int32_t background = -1;
  int32_t digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

bool LoadHiScoreScene(HiScoreScene& scene);
// score -1 for none; true to go back to the title, false to end the program.
bool RunHiScoreScreen(HiScoreScene& scene, int32_t score);
void DrawHiScore(HiScoreScene& scene, int y, int32_t value);
