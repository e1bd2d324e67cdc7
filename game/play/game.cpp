#include "play/game.h"

#include <limits>

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/cut_input.h"
#include "play/draw_board.h"
#include "play/game_rules.h"
#include "play/game_scene.h"
#include "play/hud.h"
#include "puzzle/cut_eval.h"
#include "puzzle/generator.h"
#include "shell/frame_pump.h"
#include "shell/observed.h"
#include "shell/pointer_targets.h"

uint32_t BonusTimeTable(int32_t level) { return level <= 5 ? 2000 : 3000; }

int32_t LevelUpScoreTable(int32_t level) {
  static constexpr int32_t kThresholds[kTopLevel] = {10,   60,   180,  450,   900,   1400,
                                                     2200, 3500, 5000, 7000, 10000, 1000000};
  if (level < 1 || level > kTopLevel) return kThresholds[kTopLevel - 1];
  return kThresholds[level - 1];
}

void PlayEffect(int32_t handle) {
  if (KitIsSoundPlaying(handle) == 1) KitStopSound(handle);
  KitPlaySound(handle, kKitPlayBackground, 1);
}

namespace {

const GameRun* runningGame = nullptr;

}  // namespace

const GameRun* RunningGame() { return runningGame; }

namespace {

// The confirm key counts while it is held, not only when it goes down.
bool ConfirmHeld(const SystemContext& context) {
  int32_t scan = static_cast<int32_t>(MapVirtualKeyA(static_cast<uint32_t>(context.confirmKey), 0));
  for (int32_t held : context.heldKeys) {
    if (held != -1 && held == scan) return true;
  }
  return false;
}

// Stops at the top rather than wrapping round to an almost empty clock.
void AddTime(uint32_t& clock, uint32_t time) {
  uint32_t room = std::numeric_limits<uint32_t>::max() - clock;
  clock = time > room ? std::numeric_limits<uint32_t>::max() : clock + time;
}

void Finish(GameScene& scene, GameState& state) {
  PlayEffect(scene.finishSe);
  state.phase = GamePhase::Finished;
  state.phaseStartTick = GetTickCount();
}

void JudgeCut(GameScene& scene, GameState& state) {
  state.answerRight = IsBalanced(scene.board);
  PlayEffect(state.answerRight ? scene.correctSe : scene.errorSe);
  state.cutPath.clear();

  // The whole board counts, the cut-off piece too, at the level before any level-up.
  int32_t weight = (CountBlocks(scene.board) + 2 * CountHeavyBlocks(scene.board)) * state.level;
  double speed = state.bonusTime > 0 ? kSpeedFactor : 1.0;
  double answer = state.answerRight ? 1.0 : kWrongFactor;
  state.score += static_cast<int32_t>((speed * weight) * answer);

  state.phase = GamePhase::Answered;
  state.phaseStartTick = GetTickCount();

  if (state.answerRight) {
    // The leftover bonus goes on counting down until the next puzzle replaces it.
    AddTime(state.remainingTime, state.bonusTime);
  } else {
    state.bonusTime = 0;
    if (state.remainingTime > kWrongPenalty) {
      state.remainingTime -= kWrongPenalty;
    } else {
      state.remainingTime = 0;
      Finish(scene, state);
    }
  }
}

void StepPhase(GameScene& scene, GameState& state) {
  if (state.phase == GamePhase::NewPuzzle) {
    GeneratePuzzle(scene.board, state.level);
    state.bonusTime = BonusTimeTable(state.level);
    state.phase = GamePhase::Cutting;
    state.phaseStartTick = GetTickCount();
  }
  if (state.phase != GamePhase::Cutting) return;

  ExtendCutPath(scene, state.cutPath);
  UndoCutPoint(state.cutPath, scene);
  // A confirm whose cut does not make two pieces is ignored without a sound.
  if (ConfirmHeld(scene.context) && LabelRegions(scene.board, state.cutPath, scene.regionLabels)) {
    MarkCutOff(scene.board, scene.regionLabels);
    JudgeCut(scene, state);
  }
}

HudShown DrawFrame(const GameScene& scene, const GameState& state) {
  KitDrawImage(0, 0, scene.background, 0);
  DrawBoard(scene);
  if (!state.cutPath.empty()) {
    DrawCut(state.cutPath);
    DrawPathPoints(scene, state.cutPath);
  }
  return DrawHud(scene, state);
}

// The main clock stands still while any bonus time is left.
void RunClocks(GameState& state) {
  uint32_t elapsed = GetTickCount() - state.lastFrameTick;
  if (state.bonusTime > elapsed) {
    state.bonusTime -= elapsed;
    return;
  }
  if (state.bonusTime > 0) {
    elapsed -= state.bonusTime;
    state.bonusTime = 0;
  }
  state.remainingTime = state.remainingTime > elapsed ? state.remainingTime - elapsed : 0;
}

}  // namespace

int32_t RunGame(GameScene& scene) {
  GameState state;
  GameRun run{&scene, &state};
  Observed<GameRun> observed(runningGame, run);
  // The lattice points, for keys and pads.
  KitPoint lattice[49];
  for (int i = 0; i < 49; ++i) lattice[i] = {CellScreenX(i % 7), CellScreenY(i / 7)};
  PointerTargets targets(lattice, 49);
  state.phaseStartTick = GetTickCount();
  state.lastFrameTick = GetTickCount();
  KitPlaySound(scene.bgm, kKitPlayLoop, 1);

  for (;;) {
    if (!PumpFrame(scene.context)) {
      KitStopSound(scene.bgm);
      return -1;
    }

    StepPhase(scene, state);

    if (state.score >= kScoreCap + 1) state.score = kScoreCap;

    // At most one level per frame: a score past several thresholds climbs one
    // level in each following frame, restarting the effect and the banner.
    if (state.score >= LevelUpScoreTable(state.level)) {
      state.level += 1;
      state.levelUpTick = GetTickCount();
      PlayEffect(scene.levelUpSe);
    }

    if (state.phase == GamePhase::Answered &&
        GetTickCount() - state.phaseStartTick >= kAnswerDisplayTime) {
      state.phase = GamePhase::NewPuzzle;
      state.phaseStartTick = GetTickCount();
    }

    state.shown = DrawFrame(scene, state);

    if (state.phase != GamePhase::Finished) RunClocks(state);

    // Running out during the answer display falls in the frame of the next puzzle.
    if (state.remainingTime == 0 && state.phase == GamePhase::Cutting) Finish(scene, state);

    if (state.phase == GamePhase::Finished && GetTickCount() - state.phaseStartTick > kEndDelay) {
      KitStopSound(scene.bgm);
      return state.score;
    }

    state.lastFrameTick = GetTickCount();
  }
}
