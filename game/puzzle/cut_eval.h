// Judging a confirmed cut.
#pragma once

#include <cstdint>

#include "puzzle/cut_path.h"

struct GameScene;

bool LabelRegions(GameScene& scene, const CutPath& path);  // true: exactly two regions
void MarkCutOff(GameScene& scene);
bool IsBalanced(const GameScene& scene);
int32_t CountBlocks(const GameScene& scene);
int32_t CountHeavyBlocks(const GameScene& scene);
