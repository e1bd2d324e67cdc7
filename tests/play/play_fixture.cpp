/*
 * Builds what the play tests share. It paints fixture PNGs in which every frame is one distinct
 * colour, copies one tone into the player folder for each sound, and reads numbers and fairy rows
 * back out of a 1200-wide frame by sampling single pixels and matching those colours. PlayHarness
 * stages the assets when it is constructed; Load starts the kit, runs LoadGameScene, then resets
 * the clock and clears the records. GameDriver runs RunGame on a second thread, and one mutex and
 * condition variable pass the turn back and forth: the game thread blocks in OnPresent at every
 * present until Step lets it draw one more frame.
 */
#include "play_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/kit.h"
#include "play/game.h"

namespace fs = std::filesystem;

namespace play_test {

namespace {

constexpr int kCorner = 10;   // transparent corner of the point and fairy frames

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// A sheet of frames, each one colour, optionally with a transparent corner.
std::vector<uint32_t> Sheet(int across, int down, int width, int height,
                            uint32_t (*colour)(int frame), bool corner) {
  int sheetWidth = across * width;
  std::vector<uint32_t> pixels(static_cast<size_t>(sheetWidth) * down * height);
  for (int frame = 0; frame < across * down; ++frame) {
    // Frames fill the sheet row by row. In Fairy.png (2 across, frames 300 square), frame 5 has
    // left 5 % 2 * 300 = 300 and top 5 / 2 * 300 = 600, and FairySheetColour(5) is FairyColour(1,
    // 2), so frame (column, row) carries FairyColour(column, row).
    int left = frame % across * width;
    int top = frame / across * height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The top-left kCorner by kCorner pixels of each frame take kKeyColour, whose components
        // are the 1, 255, 12 that StartKit passes to KitSetTransparentColour.
        bool key = corner && x < kCorner && y < kCorner;
        pixels[static_cast<size_t>(top + y) * sheetWidth + left + x] =
            Opaque(key ? kKeyColour : colour(frame));
      }
    }
  }
  return pixels;
}

uint32_t BlockFrameColour(int frame) { return frame == 0 ? kNormalColour : kHeavyColour; }
uint32_t FairySheetColour(int frame) { return FairyColour(frame % 2, frame / 2); }
uint32_t Back(int) { return kBackColour; }
uint32_t Banner(int) { return kBannerColour; }

// Assumes a buffer 1200 pixels wide and drops the alpha byte, so results compare directly with the
// 24-bit colour constants.
uint32_t Rgb(const uint32_t* pixels, int x, int y) { return pixels[y * 1200 + x] & 0xFFFFFF; }

int ReadDigit(const uint32_t* pixels, int x, int y) {
  // Samples the centre of a 30 x 50 digit frame whose corner is at (x, y); a colour that no digit
  // uses gives -1.
  uint32_t rgb = Rgb(pixels, x + 15, y + 25);
  for (int digit = 0; digit < 10; ++digit) {
    if (rgb == DigitColour(digit)) return digit;
  }
  return -1;
}

int ReadFairyRow(const uint32_t* pixels, int column) {
  uint32_t rgb = Rgb(pixels, column == 0 ? 150 : 1050, 580);
  for (int row = 0; row < 4; ++row) {
    if (rgb == FairyColour(column, row)) return row;
  }
  return -1;
}

int64_t ReadClock(const uint32_t* pixels, int x, int y, int count) {
  int64_t seconds = ReadNumber(pixels, x, y, count);
  // The tenths digit is always read at x 1091 on the same line, whatever x the seconds start at.
  // Seconds 15 and tenths 0 give 15000 ms, and if either part is unreadable the result is -1.
  int tenths = ReadDigit(pixels, 1091, y);
  if (seconds < 0 || tenths < 0) return -1;
  return seconds * 1000 + tenths * 100;
}

}  // namespace

// Digits differ only in red, 40 + 20 x digit: digit 3 is 0x64C840. Red stays at or below 220, so
// the ten colours stay distinct.
uint32_t DigitColour(int digit) { return static_cast<uint32_t>(40 + 20 * digit) << 16 | 0xC840; }
// Point frames differ only in green, 0x40 + 0x20 x frame, from 0x3040F0 for frame 0 to 0x30C0F0
// for frame 4.
uint32_t PointColour(int frame) { return 0x3000F0 | static_cast<uint32_t>(0x40 + 0x20 * frame) << 8; }
uint32_t FairyColour(int column, int row) {
  // Red falls by 0x10 per frame index 4 x column + row, so the eight colours run from 0xF080A0 at
  // (0, 0) to 0x8080A0 at (1, 3).
  return static_cast<uint32_t>(0xF0 - 0x10 * (4 * column + row)) << 16 | 0x80A0;
}

void WriteFixtureImages(const TempPlayerDir& dir) {
  fs::create_directories(dir.path() / "img");
  auto write = [&](const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
    // A failed ASSERT returns only from this lambda, so the pictures after it are still written.
    ASSERT_TRUE(WriteArgbPng(dir.path() / "img" / name, width, height, pixels)) << name;
  };
  write("Block.png", 200, 100, Sheet(2, 1, 100, 100, BlockFrameColour, false));
  write("Number.png", 300, 50, Sheet(10, 1, 30, 50, [](int d) { return DigitColour(d); }, false));
  write("Back.png", 1200, 800, Sheet(1, 1, 1200, 800, Back, false));
  write("Point.png", 60, 300, Sheet(1, 5, 60, 60, [](int f) { return PointColour(f); }, true));
  // Fairy.png: 2 across, 4 down; frame (column, row) is FairyColour(column, row).
  write("Fairy.png", 600, 1200, Sheet(2, 4, 300, 300, FairySheetColour, true));
  write("System.png", kBannerWidth, kBannerHeight,
        Sheet(1, 1, kBannerWidth, kBannerHeight, Banner, false));
}

void StageSounds(const TempPlayerDir& dir) {
  const fs::path effect = SourcePath("tests/fixtures/sound/tone_22k_mono.mp3");
  const fs::path music = SourcePath("tests/fixtures/sound/tone_22k_mono.ogg");
  fs::create_directories(dir.path() / "se");
  fs::create_directories(dir.path() / "bgm");
  // All five effects are copies of one tone, so tests tell them apart by handle, not by sound.
  for (const char* name : {"Correct.mp3", "Error.mp3", "LevelUp.mp3", "Cancel.mp3", "Finish.mp3"}) {
    fs::copy_file(effect, dir.path() / "se" / name);
  }
  fs::copy_file(music, dir.path() / "bgm" / "NormalPlay.ogg");
}

PlayHarness::PlayHarness(const KitHeadlessConfig& headless, Assets assets)
    : session(headless), config(headless) {
  if (assets == Assets::Delivered) {
    dir.StageDeliveredAssets();
  } else {
    WriteFixtureImages(dir);
    StageSounds(dir);
  }
  // The loader applies these volumes, so a test that wants others sets them before Load or
  // LoadGameScene.
  context.seVolume = 50;
  context.bgmVolume = 10;
}

bool PlayHarness::StartKit() {
  if (KitInit() != 0) return false;
  KitSetDrawTarget(kKitBackBuffer);
  KitSetTransparentColour(1, 255, 12);
  KitSetImageLanguage(ImageLanguage());
  context.confirmKey = 90;
  context.undoKey = 88;
  for (int32_t& slot : context.heldKeys) slot = -1;
  return true;
}

bool PlayHarness::Load() {
  if (!StartKit()) return false;
  bool loaded = LoadGameScene(scene);
  // The loading screen's frames depend on how fast the files were read; the
  // game starts at the configured tick whatever they were.
  KitHeadlessSetTick(config.startTick);
  // Records are cleared after the tick reset, so tests see only what the game itself produces.
  KitHeadlessClearRecords();
  KitHeadlessReleaseAll();
  return loaded;
}

uint32_t FramePixel(int x, int y) { return Rgb(KitHeadlessFramePixels(), x, y); }
uint32_t BackBufferPixel(int x, int y) { return Rgb(KitBackBufferPixels(), x, y); }

int64_t ReadNumber(const uint32_t* pixels, int x, int y, int count) {
  int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    int digit = ReadDigit(pixels, x + 32 * i, y);
    if (digit < 0) return -1;
    value = value * 10 + digit;
  }
  return value;
}

HudReading ReadHud(const uint32_t* pixels) {
  HudReading hud;
  hud.level = ReadNumber(pixels, 185, 205, 2);
  hud.score = ReadNumber(pixels, 45, 380, 6);
  hud.bonusTime = ReadClock(pixels, 1025, 115, 2);
  hud.remainingTime = ReadClock(pixels, 993, 230, 3);
  hud.banner = Rgb(pixels, 130 + kBannerWidth / 2, 268 + kBannerHeight / 2) == kBannerColour;
  hud.leftFairyRow = ReadFairyRow(pixels, 0);
  hud.rightFairyRow = ReadFairyRow(pixels, 1);
  return hud;
}

std::vector<KitHeadlessSoundEvent> SoundEvents(int32_t handle, KitHeadlessSoundEvent::Type type) {
  std::vector<KitHeadlessSoundEvent> out;
  for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
    if (event.handle == handle && event.type == type) out.push_back(event);
  }
  return out;
}

GameDriver::GameDriver(GameScene& scene, uint32_t frameMs)
    : scene_(scene), frameMs_(frameMs), startTick_(KitHeadlessTick()) {
  KitHeadlessOnPresent([this](uint64_t) { OnPresent(); });
  thread_ = std::thread([this] {
    int32_t result = RunGame(scene_);
    // result_ and done_ are set under the lock and every waiter is woken, so a Step that is
    // waiting for a present returns false instead of waiting on.
    std::lock_guard lock(mutex_);
    result_ = result;
    done_ = true;
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  // gameTurn_ starts true, so the game runs up to its first present; the constructor returns with
  // RunGame paused there or already finished.
  changed_.wait(lock, [this] { return !gameTurn_ || done_; });
}

GameDriver::~GameDriver() {
  {
    std::lock_guard lock(mutex_);
    if (!done_) {
      // A test that stops early leaves the game the way a player would.
      aborting_ = true;
      KitHeadlessSetKey(kScanEscape, true);
      gameTurn_ = true;
      changed_.notify_all();
    }
  }
  thread_.join();
  // The hook is cleared only after join, because it captures this and runs on the game thread.
  KitHeadlessOnPresent(nullptr);
  KitHeadlessReleaseAll();
}

void GameDriver::OnPresent() {
  std::unique_lock lock(mutex_);
  if (aborting_) return;
  // Runs on the game thread at each present: it hands the turn to the test and blocks until Step
  // or the destructor gives it back.
  gameTurn_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return gameTurn_ || aborting_; });
}

bool GameDriver::Step() {
  std::unique_lock lock(mutex_);
  if (done_) return false;
  // Gives the game one turn and waits until it presents again or returns.
  gameTurn_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !gameTurn_ || done_; });
  return !done_;
}

bool GameDriver::Steps(int frames) {
  for (int i = 0; i < frames; ++i) {
    if (!Step()) return false;
  }
  return true;
}

// Unsigned subtraction keeps this right across the tick wrap: a start of 0xFFFFFFFF - 12000 and a
// tick of 100 give 12101.
uint32_t GameDriver::elapsed() const { return KitHeadlessTick() - startTick_; }

bool GameDriver::StepTo(uint32_t offset) {
  // Takes whole frames while one still fits. From elapsed 0, with 16 ms frames and an offset of
  // 2200, it stops at 2192 because 2208 would pass the offset, and one 8 ms frame follows.
  while (elapsed() + frameMs_ <= offset) {
    if (!Step()) return false;
  }
  if (elapsed() == offset) return true;
  // One shorter frame lands exactly on the offset.
  KitHeadlessSetFrameTime(offset - elapsed());
  bool running = Step();
  // The frame time is restored whether or not RunGame is still running.
  KitHeadlessSetFrameTime(frameMs_);
  return running;
}

bool GameDriver::WaitForNewPuzzle(int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (!Step()) return false;
    // Returns false both when RunGame ends and when maxFrames pass without an unflagged board.
    if (!HasCutOffFlag(scene_.board)) return true;
  }
  return false;
}

bool GameDriver::Click(const std::vector<LatticePoint>& points) {
  for (const LatticePoint& point : points) {
    KitHeadlessSetButtons(0);
    // Lattice point (column, row) is clicked at pixel (300 + 100 x column, 100 + 100 x row): (2,
    // 3) is clicked at (500, 400).
    KitHeadlessSetMouse(300 + 100 * point.column, 100 + 100 * point.row);
    KitHeadlessSetButtons(kKitMouseLeft);
    if (!Step()) return false;
  }
  KitHeadlessSetButtons(0);
  return true;
}

bool GameDriver::Confirm() {
  KitHeadlessSetKey(kScanZ, true);
  bool running = Step();
  KitHeadlessSetKey(kScanZ, false);
  return running;
}

bool HasCutOffFlag(const Board& board) {
  for (int8_t cell : board) {
    if (cell & kCutOffFlag) return true;
  }
  return false;
}

Board FlaggedSentinel() {
  Board board;
  board.fill(static_cast<int8_t>(kNormalBlock | kCutOffFlag));
  return board;
}

Board MakeBoard(const std::vector<Cell>& cells) {
  Board board{};
  // Cells that are not listed stay 0, and a cell listed twice keeps its last value.
  for (const Cell& cell : cells) board[CellIndex(cell.column, cell.row)] = cell.value;
  return board;
}

Board TwentyFourHeavyBoard() {
  std::vector<Cell> cells;
  for (int column = 0; column < 5; ++column) {
    for (int row = 1; row <= 4; ++row) {
      cells.push_back({column, row, column == 0 ? kHeavyBlock : kNormalBlock});
    }
  }
  return MakeBoard(cells);
}

std::vector<LatticePoint> Column(int column, int fromRow, int toRow) {
  std::vector<LatticePoint> points;
  int step = toRow >= fromRow ? 1 : -1;
  // Inclusive, in either direction: Column(2, 4, 1) gives rows 4, 3, 2, 1, and equal rows give one
  // point.
  for (int row = fromRow;; row += step) {
    points.push_back({column, row});
    if (row == toRow) break;
  }
  return points;
}

}  // namespace play_test
