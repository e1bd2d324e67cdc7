// Loading and releasing everything a game uses.
#pragma once

#include <vector>

#include "puzzle/game_record.h"
#include "shell/scene_loader.h"

// The files a game asks for, in the order it asks.
std::vector<AssetRequest> GameSceneAssets(GameScene& scene);
bool LoadGameScene(GameScene& scene);
void ReleaseGameScene(GameScene& scene);
