#pragma once

struct TitleScene;
struct HiScoreScene;
struct GameScene;

// Starts decoding every scene's files, in the order start-up loads the scenes
// (title, table, game), so that each loader finds its files done or nearly.
void PrefetchScenes(TitleScene& title, HiScoreScene& table, GameScene& game);

// The whole program: start-up, the scene sequence and shutdown. Returns 0.
int VarnockMain();
