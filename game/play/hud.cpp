#include "play/hud.h"

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game_rules.h"
#include "play/game_scene.h"

namespace {

constexpr int kDigitPitch = 32;
constexpr int kTenthsX = 1091;
constexpr uint32_t kIdlePoseTime = 800;   // ms per idle pose
constexpr int kRightRow = 2;
constexpr int kWrongRow = 3;

}  // namespace

void DrawNumber(const GameScene& scene, int x, int y, uint32_t value, int count) {
  // Units first, at the right end; leading zeros are drawn.
  uint32_t rest = value;
  for (int i = 0; i < count; ++i) {
    KitDrawImage(x + kDigitPitch * (count - 1 - i), y, scene.digits[rest % 10], 1);
    rest /= 10;
  }
}

void DrawClock(const GameScene& scene, int x, int y, uint32_t time, int count) {
  DrawNumber(scene, x, y, time / 1000, count);
  KitDrawImage(kTenthsX, y, scene.digits[(time / 100) % 10], 1);
}

int FairyRow(GamePhase phase, uint32_t phaseStartTick, bool answerRight, uint32_t now) {
  if (phase == GamePhase::Answered) return answerRight ? kRightRow : kWrongRow;
  return static_cast<int>(((now - phaseStartTick) / kIdlePoseTime) % 2);
}

int DrawFairies(const GameScene& scene, GamePhase phase, uint32_t phaseStartTick, bool answerRight) {
  int row = FairyRow(phase, phaseStartTick, answerRight, GetTickCount());
  KitDrawImage(0, 430, scene.fairyFrames[0][row], 1);
  KitDrawImage(900, 430, scene.fairyFrames[1][row], 1);
  return row;
}

HudShown DrawHud(const GameScene& scene, const GameState& state) {
  HudShown shown;
  DrawNumber(scene, 185, 205, static_cast<uint32_t>(state.level), 2);
  DrawNumber(scene, 45, 380, static_cast<uint32_t>(state.score), 6);
  // The level only ever rises, so a level above 1 means a level-up happened in
  // this game; levelUpTick itself may be 0 when the tick count has just wrapped.
  shown.banner = state.level > 1 && GetTickCount() - state.levelUpTick <= kBannerTime;
  if (shown.banner) KitDrawImage(130, 268, scene.levelUpBanner, 1);
  shown.fairyRow = DrawFairies(scene, state.phase, state.phaseStartTick, state.answerRight);
  DrawClock(scene, 1025, 115, state.bonusTime, 2);
  DrawClock(scene, 993, 230, state.remainingTime, 3);
  return shown;
}
