// What the play tests share: a loaded game scene under the headless kit, with
// pictures whose colours tell the HUD apart, and a driver that runs the real
// RunGame one frame at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/headless/headless.h"
#include "play/game_scene.h"
#include "shell/system.h"
#include "support/cut_solver.h"
#include "support/test_support.h"

namespace play_test {

constexpr uint32_t kKeyColour = 0x01FF0C;   // the game's transparent colour
constexpr uint32_t kBackColour = 0x204060;
constexpr uint32_t kNormalColour = 0xC89664;
constexpr uint32_t kHeavyColour = 0x783C1E;
constexpr uint32_t kBannerColour = 0xFAFA00;
constexpr int kBannerWidth = 200;
constexpr int kBannerHeight = 60;

uint32_t DigitColour(int digit);
uint32_t PointColour(int frame);
uint32_t FairyColour(int column, int row);

// Pictures of the right sizes in ./img/, each frame one colour (points and
// fairies with a 10 x 10 transparent corner).
void WriteFixtureImages(const TempPlayerDir& dir);
// The sound effects and the music in ./se/ and ./bgm/.
void StageSounds(const TempPlayerDir& dir);

enum class Assets { Fixture, Delivered };

// A headless kit with a player's folder, the context as start-up fills it and
// the game scene; Load() runs the real loader.
class PlayHarness {
 public:
  explicit PlayHarness(const KitHeadlessConfig& config = {}, Assets assets = Assets::Fixture);
  // Kit start and the context; true when the kit runs.
  bool StartKit();
  // StartKit, then LoadGameScene; afterwards the clock is back at the start
  // tick and the records are cleared.
  bool Load();

  HeadlessSession session;
  TempPlayerDir dir;
  SystemContext context;
  GameScene scene{context};
  KitHeadlessConfig config;
};

// RGB (no alpha) of a pixel of the last presented frame or of the back buffer.
uint32_t FramePixel(int x, int y);
uint32_t BackBufferPixel(int x, int y);

// The HUD as the fixture pictures show it in a frame; -1 where unreadable.
struct HudReading {
  int64_t level = -1;
  int64_t score = -1;
  int64_t bonusTime = -1;       // ms, to the tenth of a second
  int64_t remainingTime = -1;   // ms, to the tenth of a second
  bool banner = false;
  int leftFairyRow = -1;
  int rightFairyRow = -1;
};
HudReading ReadHud(const uint32_t* pixels);
int64_t ReadNumber(const uint32_t* pixels, int x, int y, int count);

// Sound events of one handle and type since the last clear.
std::vector<KitHeadlessSoundEvent> SoundEvents(int32_t handle, KitHeadlessSoundEvent::Type type);

// Runs RunGame on its own thread and holds it at every present, so a test can
// look at the frame just presented, change the input or the board, and let
// the next frame run. At a pause, KitHeadlessTick() is the tick of the frame
// just presented; input set now is read by the next frame.
class GameDriver {
 public:
  GameDriver(GameScene& scene, uint32_t frameMs);
  ~GameDriver();
  GameDriver(const GameDriver&) = delete;
  GameDriver& operator=(const GameDriver&) = delete;

  bool Step();                      // one frame; false once RunGame has returned
  bool Steps(int frames);
  // Runs to the pause whose frame was drawn at start + offset ms.
  bool StepTo(uint32_t offset);
  // Runs until a new board is on screen (no cut-off flag left), at most maxFrames.
  bool WaitForNewPuzzle(int maxFrames = 2000);
  // Clicks the points one by one, one frame each.
  bool Click(const std::vector<LatticePoint>& points);
  // Holds the confirm key for one frame.
  bool Confirm();

  bool done() const { return done_; }
  int32_t result() const { return result_; }
  uint32_t startTick() const { return startTick_; }
  uint32_t elapsed() const;          // KitHeadlessTick() - startTick()
  uint32_t frameMs() const { return frameMs_; }

 private:
  void OnPresent();

  GameScene& scene_;
  uint32_t frameMs_;
  uint32_t startTick_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gameTurn_ = true;
  bool aborting_ = false;
  bool done_ = false;
  int32_t result_ = 0;
  std::thread thread_;
};

bool HasCutOffFlag(const Board& board);
// The same board with every block flagged, so that the first puzzle shows as new.
Board FlaggedSentinel();

// A board of the given blocks: {column, row, value}.
struct Cell {
  int column;
  int row;
  int8_t value;
};
Board MakeBoard(const std::vector<Cell>& cells);

// 20 blocks in columns 0-4 and rows 1-4, the four of column 0 heavy: a cut on
// lattice column 2 balances (12 and 12), one on lattice column 3 does not.
Board TwentyFourHeavyBoard();
std::vector<LatticePoint> Column(int column, int fromRow, int toRow);

}  // namespace play_test
