// A typical game frame (background, 14 blocks of which 2 heavy, a cut of 8
// segments with its points, the HUD and both fairies) drawn with the game's
// own drawing functions through the kit and handed to the present path of the
// headless driver. Beside it, in the same rounds: the memory floor (the clear
// and the two full-screen copies every frame must make: the background onto
// the back buffer, the back buffer to the present path) and the same frame
// drawn by SDL2's own software renderer into a surface. Times are the thread's
// CPU time, so other processes on a loaded machine do not count.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kit/kit.h"
#include "kit/win32.h"
#include "play/draw_board.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "play/hud.h"
#include "puzzle/board.h"
#include "shell/system.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr size_t kPixels = size_t(kWidth) * kHeight;
constexpr uint32_t kKeyColour = 0x01FF0C;

struct Cell {
  int column, row;
  int8_t value;
};

// The board of the golden frame: fourteen blocks, two of them heavy.
const Cell kBlocks[] = {{0, 2, kNormalBlock}, {0, 3, kHeavyBlock}, {1, 2, kNormalBlock},
                        {1, 3, kNormalBlock}, {2, 2, kNormalBlock}, {2, 3, kNormalBlock},
                        {2, 4, kNormalBlock}, {2, 5, kNormalBlock}, {3, 2, kNormalBlock},
                        {3, 3, kNormalBlock}, {3, 4, kNormalBlock}, {3, 5, kNormalBlock},
                        {4, 1, kHeavyBlock},  {4, 2, kNormalBlock}};

// Nine lattice points, eight one-step segments along the grooves.
const int kCut[9][2] = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 4}, {4, 5}, {4, 6}};

volatile uint32_t sink;

// --- the kit ---------------------------------------------------------------

struct KitFrame {
  SystemContext context;
  GameScene scene{context};
  GameState state;

  bool Load() {
    if (!InitSystem(context) || !LoadGameScene(scene)) return false;
    KitHeadlessWaitForLoads();
    scene.board = {};
    for (const Cell& cell : kBlocks) scene.board[CellIndex(cell.column, cell.row)] = cell.value;
    state.phase = GamePhase::Cutting;
    state.level = 4;
    state.score = 345;
    state.bonusTime = 1500;
    state.remainingTime = 9300;
    for (const auto& point : kCut) {
      state.cutPath.push_back(PathPoint{point[0], point[1], 0});
    }
    return true;
  }

  // The same frame with each part timed, to see where the time goes.
  static constexpr int kParts = 7;
  static constexpr const char* kPartNames[kParts] = {"clear", "background", "board", "cut",
                                                     "points", "hud", "present"};
  void TimedFrame(double* parts) {
    double t[kParts + 1];
    t[0] = bench::ThreadCpuMicroseconds();
    KitClearScreen();
    t[1] = bench::ThreadCpuMicroseconds();
    KitDrawImage(0, 0, scene.background, 0);
    t[2] = bench::ThreadCpuMicroseconds();
    DrawBoard(scene);
    t[3] = bench::ThreadCpuMicroseconds();
    DrawCut(state.cutPath);
    t[4] = bench::ThreadCpuMicroseconds();
    DrawPathPoints(scene, state.cutPath);
    t[5] = bench::ThreadCpuMicroseconds();
    DrawHud(scene, state);
    t[6] = bench::ThreadCpuMicroseconds();
    KitPresentFrame();
    t[7] = bench::ThreadCpuMicroseconds();
    for (int i = 0; i < kParts; ++i) parts[i] = t[i + 1] - t[i];
  }

  // What RunGame does for one frame besides its logic: the frame pump's clear
  // and present around the game's drawing.
  void Frame() {
    KitClearScreen();
    state.phaseStartTick = GetTickCount() - 1000;
    state.levelUpTick = GetTickCount() - 10000;   // no banner
    for (PathPoint& point : state.cutPath) point.addedTick = GetTickCount() - 1000;
    state.cutPath.back().addedTick = GetTickCount() - 120;   // the newest still pops in
    KitDrawImage(0, 0, scene.background, 0);
    DrawBoard(scene);
    DrawCut(state.cutPath);
    DrawPathPoints(scene, state.cutPath);
    DrawHud(scene, state);
    KitPresentFrame();
  }
};

// --- the memory floor ------------------------------------------------------

struct FloorFrame {
  std::vector<uint32_t> background = std::vector<uint32_t>(kPixels, 0xFF204060u);
  std::vector<uint32_t> back = std::vector<uint32_t>(kPixels);
  std::vector<uint32_t> presented = std::vector<uint32_t>(kPixels);

  void Frame() {
    std::fill(back.begin(), back.end(), 0xFF000000u);
    std::memcpy(back.data(), background.data(), kPixels * 4);
    std::memcpy(presented.data(), back.data(), kPixels * 4);
    sink = presented[kPixels / 2];
  }
};

// --- SDL2's software renderer ----------------------------------------------

struct SdlFrame {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* background = nullptr;
  SDL_Texture* blocks = nullptr;
  SDL_Texture* points = nullptr;
  SDL_Texture* digits = nullptr;
  SDL_Texture* fairies = nullptr;
  std::vector<uint32_t> presented = std::vector<uint32_t>(kPixels);

  SDL_Texture* Texture(const char* file, bool blend) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!ReadArgbPng(SourcePath(std::string("assets/img/") + file), width, height, pixels)) {
      return nullptr;
    }
    // The game's transparent colour, as the kit treats it.
    for (uint32_t& pixel : pixels) {
      if ((pixel & 0xFFFFFFu) == kKeyColour) pixel = 0;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return texture;
  }

  bool Load() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) return false;
    background = Texture("Back.png", false);
    blocks = Texture("Block.png", false);
    points = Texture("Point.png", true);
    digits = Texture("Number.png", true);
    fairies = Texture("Fairy.png", true);
    return background && blocks && points && digits && fairies;
  }

  ~SdlFrame() {
    for (SDL_Texture* texture : {background, blocks, points, digits, fairies}) {
      if (texture) SDL_DestroyTexture(texture);
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }

  void Copy(SDL_Texture* texture, int sx, int sy, int w, int h, int x, int y) {
    SDL_Rect source{sx, sy, w, h};
    SDL_Rect target{x, y, w, h};
    SDL_RenderCopy(renderer, texture, &source, &target);
  }

  void Number(int x, int y, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Copy(digits, 30 * int(value % 10), 0, 30, 50, x + 32 * (count - 1 - i), y);
      value /= 10;
    }
  }

  void Frame() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    for (const Cell& cell : kBlocks) {
      Copy(blocks, 100 * (cell.value - 1), 0, 100, 100, CellScreenX(cell.column),
           CellScreenY(cell.row));
    }
    // The band of each segment: seven one-pixel lines, paler outwards.
    for (int i = 0; i + 1 < 9; ++i) {
      int x1 = CellScreenX(kCut[i][0]), y1 = CellScreenY(kCut[i][1]);
      int x2 = CellScreenX(kCut[i + 1][0]), y2 = CellScreenY(kCut[i + 1][1]);
      int nx = x1 == x2 ? 1 : 0;
      int ny = x1 == x2 ? 0 : (x2 > x1 ? 1 : -1);
      for (int k = 0; k < 4; ++k) {
        SDL_SetRenderDrawColor(renderer, 255, Uint8(50 * k), Uint8(50 * k), 255);
        SDL_RenderDrawLine(renderer, x1 + k * nx, y1 + k * ny, x2 + k * nx, y2 + k * ny);
        SDL_RenderDrawLine(renderer, x1 - k * nx, y1 - k * ny, x2 - k * nx, y2 - k * ny);
      }
    }
    for (int i = 0; i < 9; ++i) {
      int frame = i == 8 ? 2 : 4;
      Copy(points, 0, 60 * frame, 60, 60, CellScreenX(kCut[i][0]) - 30, CellScreenY(kCut[i][1]) - 30);
    }
    Number(185, 205, 4, 2);
    Number(45, 380, 345, 6);
    // The idle pose the kit's frame shows: a second into the phase.
    Copy(fairies, 0, 300, 300, 300, 0, 430);
    Copy(fairies, 300, 300, 300, 300, 900, 430);
    Number(1025, 115, 1, 2);
    Copy(digits, 30 * 5, 0, 30, 50, 1091, 115);
    Number(993, 230, 9, 3);
    Copy(digits, 30 * 3, 0, 30, 50, 1091, 230);
    SDL_RenderPresent(renderer);
    // Handed on as the kit hands its back buffer to the present path.
    std::memcpy(presented.data(), surface->pixels, kPixels * 4);
    sink = presented[kPixels / 2];
  }
};

template <typename Frame>
double MicrosecondsPerFrame(Frame& frame, int frames) {
  double start = bench::ThreadCpuMicroseconds();
  for (int i = 0; i < frames; ++i) frame.Frame();
  return (bench::ThreadCpuMicroseconds() - start) / frames;
}

}  // namespace

// bench_frame [ROUNDS] [FRAMES] [kit|floor|sdl]: with a third argument, only
// that frame is drawn, for a profiler or an instruction counter.
int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  int frames = argc > 2 ? std::atoi(argv[2]) : 60;
  std::string only = argc > 3 ? argv[3] : "";

  HeadlessSession session;
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  KitFrame kit;
  if (!kit.Load()) {
    std::fprintf(stderr, "bench_frame: the game scene did not load\n");
    return 1;
  }
  FloorFrame floor;
  SdlFrame sdl;
  if (!sdl.Load()) {
    std::fprintf(stderr, "bench_frame: SDL software renderer: %s\n", SDL_GetError());
    return 1;
  }

  if (!only.empty()) {
    for (int round = 0; round < rounds; ++round) {
      if (only == "kit") MicrosecondsPerFrame(kit, frames);
      if (only == "floor") MicrosecondsPerFrame(floor, frames);
      if (only == "sdl") MicrosecondsPerFrame(sdl, frames);
    }
    return 0;
  }

  // Warm caches and page in every buffer before timing.
  MicrosecondsPerFrame(kit, 5);
  MicrosecondsPerFrame(floor, 5);
  MicrosecondsPerFrame(sdl, 5);

  std::vector<double> kitTimes, floorTimes, sdlTimes, kitOverFloor, kitOverSdl;
  for (int round = 0; round < rounds; ++round) {
    double k = MicrosecondsPerFrame(kit, frames);
    double f = MicrosecondsPerFrame(floor, frames);
    double s = MicrosecondsPerFrame(sdl, frames);
    kitTimes.push_back(k);
    floorTimes.push_back(f);
    sdlTimes.push_back(s);
    kitOverFloor.push_back(k / f);
    kitOverSdl.push_back(k / s);
  }

  // The two drawings should show the same picture; a large difference would
  // mean the comparison is not of the same frame.
  const uint32_t* kitPixels = KitHeadlessFramePixels();
  size_t differing = 0;
  for (size_t i = 0; i < kPixels; ++i) {
    uint32_t a = kitPixels[i], b = sdl.presented[i];
    for (int shift = 0; shift < 24; shift += 8) {
      int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
      if (d > 8 || d < -8) {
        ++differing;
        break;
      }
    }
  }

  // Where the kit's frame spends its time.
  std::vector<double> partTimes[KitFrame::kParts];
  for (int i = 0; i < rounds * frames; ++i) {
    double parts[KitFrame::kParts];
    kit.TimedFrame(parts);
    for (int p = 0; p < KitFrame::kParts; ++p) partTimes[p].push_back(parts[p]);
  }

  bench::Report("frame.kit", bench::Median(kitTimes), "us/frame");
  for (int p = 0; p < KitFrame::kParts; ++p) {
    bench::Report(std::string("frame.kit.") + KitFrame::kPartNames[p], bench::Median(partTimes[p]),
                  "us");
  }
  bench::Report("frame.floor", bench::Median(floorTimes), "us/frame");
  bench::Report("frame.sdl_software", bench::Median(sdlTimes), "us/frame");
  bench::Report("frame.kit_over_floor", bench::Median(kitOverFloor), "x");
  bench::Report("frame.kit_over_sdl", bench::Median(kitOverSdl), "x");
  bench::Report("frame.pixels_differing", 100.0 * double(differing) / kPixels, "% (kit vs SDL)");
  return 0;
}
