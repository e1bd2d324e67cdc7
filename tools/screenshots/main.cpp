// Makes the README's screenshots: the real scenes with the delivered pictures
// under the headless driver, played by a scripted player on a virtual clock,
// so every run gives the same frames.
//
//   varnock-screenshots OUTPUT_FOLDER
#include <png.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/language.h"
#include "config/messages.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "puzzle/random.h"
#include "scores/hiscore_scene.h"
#include "shell/system.h"
#include "support/cut_solver.h"
#include "support/test_support.h"
#include "title/title_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = kKitScreenWidth;
constexpr int kHeight = kKitScreenHeight;
constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kStartTick = 100000;
// The same boards on every run.
constexpr uint32_t kSeed = 7;
constexpr int kLevelUpShown = 6;   // the level whose banner is saved
constexpr uint32_t kBannerGoneMs = 2100;

enum class Phase { Title, Game, Table, Done };

// Runs the scenes on their own thread and holds them at every present, so
// the script can look at the frame just presented and set the input the next
// frame reads.
class SceneDriver {
 public:
  explicit SceneDriver(std::function<void()> program) {
    KitHeadlessOnPresent([this](uint64_t) { OnPresent(); });
    thread_ = std::thread([this, program] {
      program();
      std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !programTurn_ || done_; });
  }

  ~SceneDriver() {
    {
      std::lock_guard lock(mutex_);
      if (!done_) {
        // Leaves the scenes the way closing the window would.
        aborting_ = true;
        KitHeadlessCloseWindow();
        programTurn_ = true;
        changed_.notify_all();
      }
    }
    thread_.join();
    KitHeadlessOnPresent(nullptr);
    KitHeadlessReleaseAll();
  }

  SceneDriver(const SceneDriver&) = delete;
  SceneDriver& operator=(const SceneDriver&) = delete;

  // One frame; false once the scenes have ended.
  bool Step() {
    std::unique_lock lock(mutex_);
    if (done_) return false;
    programTurn_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !programTurn_ || done_; });
    return !done_;
  }

  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i) {
      if (!Step()) return false;
    }
    return true;
  }

 private:
  void OnPresent() {
    std::unique_lock lock(mutex_);
    if (aborting_) return;
    programTurn_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return programTurn_ || aborting_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool programTurn_ = true;
  bool aborting_ = false;
  bool done_ = false;
  std::thread thread_;
};

// Weights of an area filter from size source pixels down to size target
// ones: each target pixel is the mean of the source area it covers.
std::vector<std::vector<std::pair<int, double>>> AreaWeights(int source, int target) {
  std::vector<std::vector<std::pair<int, double>>> weights(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    double from = t * step;
    double to = from + step;
    for (int s = static_cast<int>(from); s < source && s < to; ++s) {
      double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
      if (covered > 0) weights[static_cast<size_t>(t)].push_back({s, covered / step});
    }
  }
  return weights;
}

// The last presented frame as an opaque RGB PNG, which keeps the file small;
// with a width below the screen's, scaled down with an area filter, as a
// window of that size shows it.
// Added to each file's name before ".png": "-en" for the English edition.
std::string nameSuffix;

bool SaveFrame(const fs::path& folder, std::string name, int width = kWidth) {
  name.insert(name.rfind('.'), nameSuffix);
  const int height = (kHeight * width + kWidth / 2) / kWidth;
  const uint32_t* pixels = KitHeadlessFramePixels();
  std::vector<double> full(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) full[3 * i + c] = (pixels[i] >> (16 - 8 * c)) & 0xFF;
  }
  auto across = AreaWeights(kWidth, width);
  auto down = AreaWeights(kHeight, height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (auto [sy, wy] : down[static_cast<size_t>(y)]) {
          for (auto [sx, wx] : across[static_cast<size_t>(x)]) {
            sum += wy * wx * full[(static_cast<size_t>(sy) * kWidth + sx) * 3 + c];
          }
        }
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(std::clamp(sum + 0.5, 0.0, 255.0));
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  fs::path file = folder / name;
  if (!png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

bool HasCutOffFlag(const Board& board) {
  for (int8_t cell : board) {
    if (cell & kCutOffFlag) return true;
  }
  return false;
}

bool HasHeavyBlock(const Board& board) {
  for (int8_t cell : board) {
    if (cell == kHeavyBlock) return true;
  }
  return false;
}

// How often the effect started since the events up to `seen`.
int Played(int32_t handle, size_t& seen) {
  const std::vector<KitHeadlessSoundEvent>& events = KitHeadlessSoundEvents();
  int played = 0;
  for (; seen < events.size(); ++seen) {
    played += events[seen].handle == handle && events[seen].type == KitHeadlessSoundEvent::Type::Play;
  }
  return played;
}

// Clicks the points one by one, one frame each, as the mouse would.
bool Click(SceneDriver& driver, const std::vector<LatticePoint>& points) {
  for (const LatticePoint& point : points) {
    // Each click is a press of its own.
    KitHeadlessSetButtons(0);
    KitHeadlessSetMouse(CellScreenX(point.column), CellScreenY(point.row));
    KitHeadlessSetButtons(kKitMouseLeft);
    if (!driver.Step()) return false;
  }
  KitHeadlessSetButtons(0);
  return true;
}

bool Confirm(SceneDriver& driver) {
  KitHeadlessSetKey(kScanZ, true);
  bool running = driver.Step();
  KitHeadlessSetKey(kScanZ, false);
  return running;
}

int Shoot(const fs::path& out) {
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  HeadlessSession session(KitHeadlessConfig{kStartTick, kFrameMs});

  SystemContext context;
  TitleScene title(context);
  HiScoreScene table(context);
  GameScene game(context);
  if (!InitSystem(context) || !LoadTitleScene(title) || !LoadHiScoreScene(table) ||
      !LoadGameScene(game)) {
    std::fprintf(stderr, "the scenes did not load\n");
    return 1;
  }
  // The loading screens' frames depend on how fast the files were read; the
  // title starts at the same tick whatever they were.
  KitHeadlessWaitForLoads();
  KitHeadlessSetTick(kStartTick);
  KitHeadlessClearRecords();
  KitHeadlessReleaseAll();
  SeedRandom(kSeed);
  // Every block flagged: the first board shows as new when the flags are gone.
  game.board.fill(static_cast<int8_t>(kNormalBlock | kCutOffFlag));

  std::atomic<Phase> phase{Phase::Title};
  int32_t finalScore = -1;
  SceneDriver driver([&] {
    if (RunTitleScene(title) == 0) {
      phase = Phase::Game;
      finalScore = RunGame(game);
      if (finalScore >= 0) {
        phase = Phase::Table;
        RunHiScoreScreen(table, finalScore);
      }
    }
    phase = Phase::Done;
  });
  auto elapsed = [] { return KitHeadlessTick() - kStartTick; };
  bool ok = true;

  // The title at rest, the mouse away from the menu.
  KitHeadlessSetMouse(600, 780);
  while (elapsed() < 1700 && driver.Step()) {
  }
  ok &= SaveFrame(out, "title.png");
  // The mouse over "スタート", then a click on it.
  KitHeadlessSetMouse(440, 650);
  driver.Steps(3);
  ok &= SaveFrame(out, "title-menu.png");
  KitHeadlessSetButtons(kKitMouseLeft);
  driver.Step();
  KitHeadlessSetButtons(0);

  // A player who answers right at once climbs the levels; one wrong answer
  // comes once the other pictures are taken.
  bool cutSaved = false;
  bool levelUpSaved = false;
  bool reactionSaved = false;
  int level = 1;
  size_t seenEvents = 0;
  uint32_t levelUpTick = 0;
  while (!(cutSaved && levelUpSaved && reactionSaved)) {
    // The next board is on screen when no block carries the cut-off flag.
    bool fresh = false;
    for (int i = 0; i < 2000 && !fresh; ++i) {
      if (!driver.Step()) break;
      fresh = phase == Phase::Game && !HasCutOffFlag(game.board);
    }
    if (!fresh) break;
    // The banner of the last level-up has gone.
    bool plain = levelUpSaved && KitHeadlessTick() - levelUpTick > kBannerGoneMs;
    bool wrong = cutSaved && levelUpSaved && plain;
    std::vector<LatticePoint> cut;
    if (!FindCut(game.board, !wrong, cut)) {
      wrong = !wrong;
      if (!FindCut(game.board, !wrong, cut)) break;
    }
    if (!Click(driver, cut)) break;
    if (!cutSaved && plain && HasHeavyBlock(game.board) && cut.size() >= 5) {
      // The points have popped in fully.
      driver.Steps(15);
      ok &= SaveFrame(out, "game-cut.png");
      cutSaved = true;
    }
    if (!Confirm(driver)) break;
    // Each level-up plays its effect.
    if (int climbed = Played(game.levelUpSe, seenEvents)) {
      level += climbed;
      levelUpTick = KitHeadlessTick();
      if (level >= kLevelUpShown && !levelUpSaved) {
        ok &= SaveFrame(out, "level-up.png");
        ok &= SaveFrame(out, "level-up-800x533.png", 800);
        levelUpSaved = true;
      }
    }
    if (wrong && !reactionSaved) {
      driver.Steps(5);
      ok &= SaveFrame(out, "fairy-reaction.png");
      reactionSaved = true;
    }
  }
  if (!(cutSaved && levelUpSaved && reactionSaved)) {
    std::fprintf(stderr, "the game ended before every picture was taken\n");
    return 1;
  }

  // No more answers: the clock runs out and the score goes into the table.
  // Longer frames only make the wait shorter.
  KitHeadlessSetFrameTime(200);
  while (phase != Phase::Table && driver.Step()) {
  }
  driver.Steps(3);
  if (phase != Phase::Table) {
    std::fprintf(stderr, "the table was not shown\n");
    return 1;
  }
  ok &= SaveFrame(out, "hiscore.png");
  KitHeadlessSetButtons(kKitMouseLeft);
  while (driver.Step()) {
  }
  std::printf("final score %d\n", finalScore);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string language, error;
  bool named = argc == 4 && std::string_view(argv[1]) == "--language";
  if ((argc != 2 && !named) || !ParseLanguageOption(argc - 1, argv, AvailableLanguages(), language, error)) {
    std::fprintf(stderr, "usage: %s [--language ja|en] OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  if (!language.empty()) SetLanguage(language);
  if (CurrentLanguage() != kSourceLanguage) nameSuffix = "-" + CurrentLanguage();
  // Made absolute before the player's folder becomes the current directory.
  fs::path out = fs::absolute(argv[argc - 1]);
  fs::create_directories(out);
  return Shoot(out);
}
