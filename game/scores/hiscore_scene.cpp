/*
 * Runs the high-score screen: reads the ten-entry table, inserts and saves the given score when it
 * places, then draws the table each frame until the left button or the confirm key ends it. While
 * it runs, its state is published through an Observed slot, so RunningHiScoreScreen returns it,
 * and the slot is restored on every return, error paths included.
 */
#include "scores/hiscore_scene.h"

#include <cstdlib>
#include <iterator>

#include "kit/kit.h"
#include "kit/win32.h"
#include "scores/score_file.h"
#include "shell/frame_pump.h"
#include "shell/observed.h"
#include "shell/scene_loader.h"

namespace {

// A run opened with this value only shows the table.
constexpr int32_t kNoScore = -1;
constexpr int kRowCount = 10;
constexpr int kFirstRowY = 190;
constexpr int kRowStep = 50;
constexpr int kDigitCount = 6;
constexpr int kOnesDigitX = 665;
constexpr int kDigitStep = 32;

const HiScoreRun* runningTable = nullptr;

}  // namespace

std::vector<AssetRequest> HiScoreSceneAssets(HiScoreScene& scene) {
  return {
      {AssetKind::Image, "HiScore_Back.png", &scene.background},
      {AssetKind::ImageSheet, "Number.png", scene.digits, 10, 10, 1, 30, 50},
  };
}

bool LoadHiScoreScene(HiScoreScene& scene) {
  const std::vector<AssetRequest> requests = HiScoreSceneAssets(scene);
  return RequestSceneAssets(scene.context, requests.data(), requests.size());
}

const HiScoreRun* RunningHiScoreScreen() { return runningTable; }

bool RunHiScoreScreen(HiScoreScene& scene, int32_t score) {
  HiScoreRun run{&scene, score, {}, false};
  Observed<HiScoreRun> observed(runningTable, run);
  ScoreTable& table = run.table;
  if (!ReadScores(table)) {
    ShowError(scene.context, Text("セーブデータの読み込みに失敗しました"));
    return false;
  }
  // Entries strictly greater than the score push it down, so a tie goes in above the equal entry;
  // when all ten are greater, nothing is written and rank stays -1.
  if (score != kNoScore && InsertScore(table, score, &run.rank)) {
    if (!WriteScores(table)) {
      ShowError(scene.context, Text("セーブデータの書き込みに失敗しました"));
      return false;
    }
    run.written = true;
  }
  // This first pump captures the held keys that the loop tests before it draws anything.
  if (!PumpFrame(scene.context)) return false;
  for (;;) {
    // Input is tested before drawing, so a button or key still held from the
    // previous scene leaves at once.
    if (KitGetMouseButtons() == kKitMouseLeft) return true;
    // heldKeys holds scan codes, so the virtual-key confirmKey is mapped to its scan code before
    // comparing.
    int32_t confirmScan =
        static_cast<int32_t>(MapVirtualKeyA(static_cast<uint32_t>(scene.context.confirmKey), 0));
    for (int32_t held : scene.context.heldKeys) {
      if (held == confirmScan) return true;
    }
    KitDrawImage(0, 0, scene.background, 0);
    for (int rank = 0; rank < kRowCount; ++rank) {
      DrawHiScore(scene, kFirstRowY + kRowStep * rank, table[rank]);
    }
    if (!PumpFrame(scene.context)) return false;
  }
}

// Scores are never negative; a damaged or hand-edited file may hold one, which
// is shown by the digits of its magnitude, so no digit falls outside 0 to 9.
void DrawHiScore(HiScoreScene& scene, int y, int32_t value) {
  // Widened first, so the magnitude of the lowest int32 value does not overflow.
  int64_t magnitude = std::llabs(static_cast<int64_t>(value));
  int64_t power = 1;
  for (int i = 0; i < kDigitCount; ++i) {
    // For 1234 with i 2: power 100, 1234 % 1000 = 234, / 100 = 2. Places past the number give 0,
    // so leading zeros are drawn, and digits above the sixth are dropped.
    int digit = static_cast<int>((magnitude % (power * 10)) / power);
    KitDrawImage(kOnesDigitX - kDigitStep * i, y, scene.digits[digit], 1);
    power *= 10;
  }
}
