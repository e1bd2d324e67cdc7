// Loading and releasing everything a game uses.
#pragma once

#include "puzzle/game_record.h"

bool LoadGameScene(GameScene& scene);
void ReleaseGameScene(GameScene& scene);
