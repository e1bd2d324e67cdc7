// One timed game.
#pragma once

#include <cstdint>

#include "puzzle/cut_path.h"

struct GameScene;

enum class GamePhase { NewPuzzle, Cutting, Answered, Finished };

// What a frame's HUD showed: the fairies' row and whether the level-up banner
// was up. The state may move on after drawing (the clock running out), so
// the state alone does not tell.
struct HudShown {
  int fairyRow = 0;
  bool banner = false;
};

struct GameState {
  GamePhase phase = GamePhase::NewPuzzle;
  uint32_t phaseStartTick = 0;
  uint32_t levelUpTick = 0;     // 0 until the first level-up
  uint32_t bonusTime = 0;       // ms
  uint32_t remainingTime = 15000;
  int32_t score = 0;
  int32_t level = 1;
  bool answerRight = false;
  uint32_t lastFrameTick = 0;
  CutPath cutPath;
  HudShown shown;   // by the latest frame
};

// The game being played: its scene and state while RunGame runs.
struct GameRun {
  const GameScene* scene;
  const GameState* state;
};
// The running game, or null while none runs.
const GameRun* RunningGame();

// Stops the effect if it sounds, then plays it once from its beginning.
void PlayEffect(int32_t handle);

// Plays until the main clock runs out; the score, or -1 when abandoned.
int32_t RunGame(GameScene& scene);
