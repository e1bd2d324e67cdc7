// The head-up display: level, score, level-up banner, fairies and clocks.
#pragma once

#include <cstdint>

#include "play/game.h"

struct GameScene;

// The whole HUD of one frame, on top of the board.
HudShown DrawHud(const GameScene& scene, const GameState& state);

// `count` digits of value, leading zeros included, the first at (x, y);
// higher digits are not shown.
void DrawNumber(const GameScene& scene, int x, int y, uint32_t value, int count);

// Whole seconds of `time` (ms) with DrawNumber at (x, y), tenths at (1091, y).
void DrawClock(const GameScene& scene, int x, int y, uint32_t time, int count);

// The row of fairy frames shown at `now`: the reaction to the verdict while
// it is shown, else the idle pose counted from the phase's start.
int FairyRow(GamePhase phase, uint32_t phaseStartTick, bool answerRight, uint32_t now);

// Both fairies: idling, or reacting to the verdict while it is shown; the row drawn.
int DrawFairies(const GameScene& scene, GamePhase phase, uint32_t phaseStartTick, bool answerRight);
