// Frames drawn through the kit, through SDL2's own software renderer into a
// surface, and as the memory floor (the clear and the two full-screen copies
// every frame must make: the background onto the back buffer, the back buffer
// to the present path), in the same rounds:
//  - the game frame: background, 14 blocks of which 2 heavy, a cut of 8
//    segments with its points, the HUD and both fairies, drawn with the
//    game's own drawing functions;
//  - two stress frames of made-up pictures, one whose alpha is a diagonal ramp
//    (nearly every pixel partly transparent), one with sprite-like alpha
//    (about 28 % clear, 57 % opaque, 14 % edge);
//  - the game frame on an empty board, with no cut and with a 36-point cut;
//  - the game frame with its clock running, one digit changing a frame.
// The kit draws only what changed since the last frame, so a frame repeated
// costs it little; the ".full" frames are the same drawn whole every time
// (as a frame changing everywhere is), through the kit's immediate path.
// Each kit frame is checked against SDL's picture: equal, except by at most 3
// per channel where a partly transparent pixel was drawn last (SDL rounds
// its blend less exactly). Times are the thread's CPU time, so other
// processes on a loaded machine do not count.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kit/kit.h"
#include "kit/draw/back_buffer.h"
#include "kit/draw/pixels.h"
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

using Path = std::vector<std::pair<int, int>>;

// Nine lattice points, eight one-step segments along the grooves.
const Path kCut = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 4}, {4, 5}, {4, 6}};

// Thirty-six lattice points snaking down and up the first five columns and
// one step into the sixth.
Path LongCut() {
  Path path;
  for (int column = 0; column < 5; ++column) {
    for (int i = 0; i <= kBoardSize; ++i) path.push_back({column, column % 2 ? kBoardSize - i : i});
  }
  path.push_back({5, kBoardSize});
  return path;
}

volatile uint32_t sink;

// One frame, drawn the way its drawer draws it.
struct Frame {
  virtual ~Frame() = default;
  virtual void Draw() = 0;
  virtual const uint32_t* Picture() const = 0;
};

// --- the pictures of the stress frames -------------------------------------

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// Colours that never hit the game's transparent colour.
uint32_t Colour(int x, int y, int seed) {
  uint32_t rgb = uint32_t((x * 7 + seed * 40) & 0xFF) << 16 | uint32_t((y * 5 + seed * 13) & 0xFF) << 8 |
                 uint32_t((x + y + seed) & 0xFF);
  return rgb == kKeyColour ? rgb ^ 1 : rgb;
}

// Alpha of a ramp image: a diagonal ramp from 1 to 254. Of a sprite: an
// opaque ellipse with a soft edge, clear corners.
Picture MakePicture(int width, int height, bool ramp, int seed) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t alpha;
      if (ramp) {
        alpha = 1 + uint32_t((x + y) * 253 / (width + height - 2));
      } else {
        double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
        double r = std::sqrt(u * u + v * v);
        constexpr double kInner = 0.426, kOuter = 0.4787;   // 57 % inside, 71 % with the edge
        alpha = r <= kInner ? 255 : r >= kOuter ? 0 : uint32_t(255 * (kOuter - r) / (kOuter - kInner));
      }
      picture.argb.push_back(alpha << 24 | Colour(x, y, seed));
    }
  }
  return picture;
}

Picture MakeOpaque(int width, int height, int seed) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.argb.push_back(0xFF000000u | Colour(x, y, seed));
  }
  return picture;
}

// What a stress frame draws, in order. Digits come from a sheet of ten.
struct StressScene {
  Picture background = MakeOpaque(kWidth, kHeight, 1);
  Picture block = MakeOpaque(100, 100, 2);
  Picture small, digits, banner, large;
  explicit StressScene(bool ramp)
      : small(MakePicture(60, 60, ramp, 3)),
        digits(MakePicture(300, 50, ramp, 4)),
        banner(MakePicture(300, 60, ramp, 5)),
        large(MakePicture(300, 300, ramp, 6)) {}

  static int BlockX(int i) { return 20 + (i % 10) * 116; }
  static int BlockY(int i) { return 120 + (i / 10) * 400; }
  static int SmallX(int i) { return 40 + i * 112; }
  static constexpr int kSmallY = 250;
  static int DigitX(int i) { return 300 + i * 32; }
  static constexpr int kDigitY = 20;
  // Ten segments of seven one-pixel lines: five level, five upright.
  struct Segment {
    int x1, y1, x2, y2;
  };
  static Segment SegmentAt(int i) {
    if (i < 5) return {100 + i * 200, 340 + i * 7, 200 + i * 200, 340 + i * 7};
    return {150 + (i - 5) * 200, 420, 150 + (i - 5) * 200, 520};
  }
};

// --- the kit ---------------------------------------------------------------

struct KitGameFrame : Frame {
  GameScene scene;
  GameState state;
  bool blocks = true;
  bool clockRuns = false;   // the clock's tenths go down by one each frame
  uint32_t frameCount = 0;
  explicit KitGameFrame(SystemContext& context) : scene{context} {}

  bool Load(const Path& cut, bool withBlocks) {
    blocks = withBlocks;
    if (!LoadGameScene(scene)) return false;
    KitHeadlessWaitForLoads();
    scene.board = {};
    if (blocks) {
      for (const Cell& cell : kBlocks) scene.board[CellIndex(cell.column, cell.row)] = cell.value;
    }
    state.phase = GamePhase::Cutting;
    state.level = 4;
    state.score = 345;
    state.bonusTime = 1500;
    state.remainingTime = 9300;
    for (const auto& point : cut) state.cutPath.push_back(PathPoint{point.first, point.second, 0});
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
  void Draw() override {
    KitClearScreen();
    state.phaseStartTick = GetTickCount() - 1000;
    state.levelUpTick = GetTickCount() - 10000;   // no banner
    for (PathPoint& point : state.cutPath) point.addedTick = GetTickCount() - 1000;
    if (!state.cutPath.empty()) state.cutPath.back().addedTick = GetTickCount() - 120;   // the newest still pops in
    if (clockRuns) state.remainingTime = 9900 - (frameCount++ % 90) * 100;
    KitDrawImage(0, 0, scene.background, 0);
    DrawBoard(scene);
    DrawCut(state.cutPath);
    DrawPathPoints(scene, state.cutPath);
    DrawHud(scene, state);
    KitPresentFrame();
  }
  const uint32_t* Picture() const override { return KitHeadlessFramePixels(); }
};

struct KitStressFrame : Frame {
  const StressScene& stress;
  int32_t background = -1, block = -1, small = -1, banner = -1, large = -1;
  int32_t digits[10] = {};
  explicit KitStressFrame(const StressScene& scene) : stress(scene) {}

  static int32_t Load(const char* name, const ::Picture& picture) {
    if (!WriteArgbPng(name, picture.width, picture.height, picture.argb)) return -1;
    return KitLoadImage(name, 0);
  }
  bool Load(const std::string& tag) {
    background = Load((tag + "-back.png").c_str(), stress.background);
    block = Load((tag + "-block.png").c_str(), stress.block);
    small = Load((tag + "-small.png").c_str(), stress.small);
    banner = Load((tag + "-banner.png").c_str(), stress.banner);
    large = Load((tag + "-large.png").c_str(), stress.large);
    std::string sheet = tag + "-digits.png";
    if (!WriteArgbPng(sheet, 300, 50, stress.digits.argb) ||
        KitLoadImageSheet(sheet.c_str(), 10, 10, 1, 30, 50, digits, 0) != 0) {
      return false;
    }
    KitHeadlessWaitForLoads();
    return background >= 0 && block >= 0 && small >= 0 && banner >= 0 && large >= 0;
  }

  void Draw() override {
    KitClearScreen();
    KitDrawImage(0, 0, background, 0);
    for (int i = 0; i < 20; ++i) KitDrawImage(StressScene::BlockX(i), StressScene::BlockY(i), block, 0);
    for (int i = 0; i < 10; ++i) {
      StressScene::Segment segment = StressScene::SegmentAt(i);
      DrawCutSegment(segment.x1, segment.y1, segment.x2, segment.y2);
    }
    for (int i = 0; i < 10; ++i) KitDrawImage(StressScene::SmallX(i), StressScene::kSmallY, small, 1);
    for (int i = 0; i < 13; ++i) {
      KitDrawImage(StressScene::DigitX(i), StressScene::kDigitY, digits[(i * 7) % 10], 1);
    }
    KitDrawImage(450, 600, banner, 1);
    KitDrawImage(30, 470, large, 1);
    KitDrawImage(870, 470, large, 1);
    KitPresentFrame();
  }
  const uint32_t* Picture() const override { return KitHeadlessFramePixels(); }
};

// A kit frame drawn whole every time, by the kit's immediate path.
struct WholeFrame : Frame {
  Frame& frame;
  explicit WholeFrame(Frame& drawn) : frame(drawn) {}
  void Draw() override {
    kit::SetRetainedDrawing(false);
    frame.Draw();
    kit::SetRetainedDrawing(true);
  }
  const uint32_t* Picture() const override { return frame.Picture(); }
};

// --- the memory floor ------------------------------------------------------

struct FloorFrame : Frame {
  std::vector<uint32_t> background = std::vector<uint32_t>(kPixels, 0xFF204060u);
  std::vector<uint32_t> back = std::vector<uint32_t>(kPixels);
  std::vector<uint32_t> presented = std::vector<uint32_t>(kPixels);

  void Draw() override {
    std::fill(back.begin(), back.end(), 0xFF000000u);
    std::memcpy(back.data(), background.data(), kPixels * 4);
    std::memcpy(presented.data(), back.data(), kPixels * 4);
    sink = presented[kPixels / 2];
  }
  const uint32_t* Picture() const override { return presented.data(); }
};

// --- SDL2's software renderer ----------------------------------------------

// The renderer and its surface, with a record of the pixels where a partly
// transparent source pixel was drawn last, for comparing pictures.
struct SdlCanvas {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<uint32_t> presented = std::vector<uint32_t>(kPixels);
  std::vector<uint8_t> partial;   // empty while not recording
  std::map<SDL_Texture*, ::Picture> pictures;

  bool Open() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    renderer = SDL_CreateSoftwareRenderer(surface);
    return renderer != nullptr;
  }
  ~SdlCanvas() {
    for (auto& [texture, picture] : pictures) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }

  SDL_Texture* Texture(::Picture picture, bool blend) {
    // The game's transparent colour, as the kit treats it.
    for (uint32_t& pixel : picture.argb) {
      if ((pixel & 0xFFFFFFu) == kKeyColour) pixel &= 0xFFFFFFu;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, picture.argb.data(), picture.width * 4);
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    pictures[texture] = std::move(picture);
    return texture;
  }
  SDL_Texture* Texture(const char* file, bool blend) {
    ::Picture picture;
    if (!ReadArgbPng(SourcePath(std::string("assets/img/") + file), picture.width, picture.height,
                     picture.argb)) {
      return nullptr;
    }
    return Texture(std::move(picture), blend);
  }

  void Copy(SDL_Texture* texture, int sx, int sy, int w, int h, int x, int y) {
    SDL_Rect source{sx, sy, w, h};
    SDL_Rect target{x, y, w, h};
    SDL_RenderCopy(renderer, texture, &source, &target);
    if (partial.empty()) return;
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(texture, &mode);
    const ::Picture& picture = pictures[texture];
    for (int row = 0; row < h; ++row) {
      for (int column = 0; column < w; ++column) {
        int px = x + column, py = y + row;
        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) continue;
        uint32_t alpha = picture.argb[size_t(sy + row) * picture.width + sx + column] >> 24;
        if (mode == SDL_BLENDMODE_NONE || alpha == 255) {
          partial[size_t(py) * kWidth + px] = 0;
        } else if (alpha != 0) {
          partial[size_t(py) * kWidth + px] = 1;
        }
      }
    }
  }
  void Fill(int x, int y, int w, int h) {
    if (partial.empty()) return;
    for (int py = std::max(y, 0); py < std::min(y + h, kHeight); ++py) {
      for (int px = std::max(x, 0); px < std::min(x + w, kWidth); ++px) partial[size_t(py) * kWidth + px] = 0;
    }
  }

  // The band of a cut segment: seven one-pixel lines, paler outwards, each
  // without its last point, as the kit draws lines.
  void CutSegment(int x1, int y1, int x2, int y2) {
    int nx = x1 == x2 ? 1 : 0;
    int ny = x1 == x2 ? 0 : (x2 > x1 ? 1 : -1);
    int ex = x2 == x1 ? 0 : (x2 > x1 ? -1 : 1), ey = y2 == y1 ? 0 : (y2 > y1 ? -1 : 1);
    for (int k = 0; k < 4; ++k) {
      SDL_SetRenderDrawColor(renderer, 255, Uint8(50 * k), Uint8(50 * k), 255);
      for (int side : {1, -1}) {
        if (k == 0 && side < 0) continue;   // the middle line is drawn once
        int ax = x1 + side * k * nx, ay = y1 + side * k * ny;
        int bx = x2 + side * k * nx + ex, by = y2 + side * k * ny + ey;
        SDL_RenderDrawLine(renderer, ax, ay, bx, by);
        Fill(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax) + 1, std::abs(by - ay) + 1);
      }
    }
  }

  void Clear() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  void Present() {
    SDL_RenderPresent(renderer);
    // Handed on as the kit hands its back buffer to the present path.
    std::memcpy(presented.data(), surface->pixels, kPixels * 4);
    sink = presented[kPixels / 2];
  }
};

struct SdlGameFrame : Frame {
  SdlCanvas canvas;
  SDL_Texture *background = nullptr, *blocks = nullptr, *points = nullptr, *digits = nullptr,
              *fairies = nullptr;
  Path cut;
  bool withBlocks = true;

  bool Load(const Path& path, bool blocksToo) {
    cut = path;
    withBlocks = blocksToo;
    if (!canvas.Open()) return false;
    background = canvas.Texture("Back.png", false);
    blocks = canvas.Texture("Block.png", false);
    points = canvas.Texture("Point.png", true);
    digits = canvas.Texture("Number.png", true);
    fairies = canvas.Texture("Fairy.png", true);
    return background && blocks && points && digits && fairies;
  }

  void Number(int x, int y, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      canvas.Copy(digits, 30 * int(value % 10), 0, 30, 50, x + 32 * (count - 1 - i), y);
      value /= 10;
    }
  }

  void Draw() override {
    canvas.Clear();
    canvas.Copy(background, 0, 0, kWidth, kHeight, 0, 0);
    if (withBlocks) {
      for (const Cell& cell : kBlocks) {
        canvas.Copy(blocks, 100 * (cell.value - 1), 0, 100, 100, CellScreenX(cell.column),
                    CellScreenY(cell.row));
      }
    }
    for (size_t i = 0; i + 1 < cut.size(); ++i) {
      canvas.CutSegment(CellScreenX(cut[i].first), CellScreenY(cut[i].second),
                        CellScreenX(cut[i + 1].first), CellScreenY(cut[i + 1].second));
    }
    for (size_t i = 0; i < cut.size(); ++i) {
      int frame = i + 1 == cut.size() ? 2 : 4;
      canvas.Copy(points, 0, 60 * frame, 60, 60, CellScreenX(cut[i].first) - 30,
                  CellScreenY(cut[i].second) - 30);
    }
    Number(185, 205, 4, 2);
    Number(45, 380, 345, 6);
    // The idle pose the kit's frame shows: a second into the phase.
    canvas.Copy(fairies, 0, 300, 300, 300, 0, 430);
    canvas.Copy(fairies, 300, 300, 300, 300, 900, 430);
    Number(1025, 115, 1, 2);
    canvas.Copy(digits, 30 * 5, 0, 30, 50, 1091, 115);
    Number(993, 230, 9, 3);
    canvas.Copy(digits, 30 * 3, 0, 30, 50, 1091, 230);
    canvas.Present();
  }
  const uint32_t* Picture() const override { return canvas.presented.data(); }
};

struct SdlStressFrame : Frame {
  const StressScene& stress;
  SdlCanvas canvas;
  SDL_Texture *background = nullptr, *block = nullptr, *small = nullptr, *digits = nullptr,
              *banner = nullptr, *large = nullptr;
  explicit SdlStressFrame(const StressScene& scene) : stress(scene) {}

  bool Load() {
    if (!canvas.Open()) return false;
    background = canvas.Texture(stress.background, false);
    block = canvas.Texture(stress.block, false);
    small = canvas.Texture(stress.small, true);
    digits = canvas.Texture(stress.digits, true);
    banner = canvas.Texture(stress.banner, true);
    large = canvas.Texture(stress.large, true);
    return background && block && small && digits && banner && large;
  }

  void Draw() override {
    canvas.Clear();
    canvas.Copy(background, 0, 0, kWidth, kHeight, 0, 0);
    for (int i = 0; i < 20; ++i) canvas.Copy(block, 0, 0, 100, 100, StressScene::BlockX(i), StressScene::BlockY(i));
    for (int i = 0; i < 10; ++i) {
      StressScene::Segment segment = StressScene::SegmentAt(i);
      canvas.CutSegment(segment.x1, segment.y1, segment.x2, segment.y2);
    }
    for (int i = 0; i < 10; ++i) canvas.Copy(small, 0, 0, 60, 60, StressScene::SmallX(i), StressScene::kSmallY);
    for (int i = 0; i < 13; ++i) {
      canvas.Copy(digits, 30 * ((i * 7) % 10), 0, 30, 50, StressScene::DigitX(i), StressScene::kDigitY);
    }
    canvas.Copy(banner, 0, 0, 300, 60, 450, 600);
    canvas.Copy(large, 0, 0, 300, 300, 30, 470);
    canvas.Copy(large, 0, 0, 300, 300, 870, 470);
    canvas.Present();
  }
  const uint32_t* Picture() const override { return canvas.presented.data(); }
};

// The frames are drawn by this one function, which an instruction counter
// can count alone (callgrind --toggle-collect).
__attribute__((noinline)) void CountedFrames(Frame& frame, int frames) {
  for (int i = 0; i < frames; ++i) frame.Draw();
}

double MicrosecondsPerFrame(Frame& frame, int frames) {
  double start = bench::ThreadCpuMicroseconds();
  CountedFrames(frame, frames);
  return (bench::ThreadCpuMicroseconds() - start) / frames;
}

// Pixels that differ beyond what is allowed: nothing where the last pixel
// drawn was opaque, 3 per channel where it was partly transparent.
size_t Mismatches(const uint32_t* kit, const SdlCanvas& sdl, int& worst) {
  size_t count = 0;
  worst = 0;
  for (size_t i = 0; i < kPixels; ++i) {
    int allowed = sdl.partial[i] ? 3 : 0;
    for (int shift = 0; shift < 24; shift += 8) {
      int d = std::abs(int((kit[i] >> shift) & 0xFF) - int((sdl.presented[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
      if (d > allowed) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace

// bench_frame [ROUNDS] [FRAMES] [FRAME]: with a third argument only that frame
// (game.kit, game.full, game.sdl, digit.kit, floor, ramp.kit, ramp.full,
// ramp.sdl, sprite.kit, sprite.full, sprite.sdl, empty.kit, cut36.kit) is
// drawn, for a profiler or an instruction counter.
int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  int frames = argc > 2 ? std::atoi(argv[2]) : 60;
  std::string only = argc > 3 ? argv[3] : "";

  HeadlessSession session;
  TempPlayerDir dir;
  dir.StageDeliveredAssets();
  SystemContext context;
  if (!InitSystem(context)) {
    std::fprintf(stderr, "bench_frame: the kit did not start\n");
    return 1;
  }
  StressScene rampScene(true), spriteScene(false);
  KitGameFrame kitGame(context), kitEmpty(context), kitCut36(context), kitDigit(context);
  kitDigit.clockRuns = true;
  KitStressFrame kitRamp(rampScene), kitSprite(spriteScene);
  WholeFrame wholeGame(kitGame), wholeRamp(kitRamp), wholeSprite(kitSprite);
  SdlGameFrame sdlGame, sdlEmpty, sdlCut36;
  SdlStressFrame sdlRamp(rampScene), sdlSprite(spriteScene);
  FloorFrame floor;
  struct Named {
    const char* name;
    Frame* frame;
    std::function<bool()> load;
  };
  const Named all[] = {
      {"game.kit", &kitGame, [&] { return kitGame.Load(kCut, true); }},
      {"game.full", &wholeGame, [&] { return only.empty() || kitGame.Load(kCut, true); }},
      {"game.sdl", &sdlGame, [&] { return sdlGame.Load(kCut, true); }},
      {"digit.kit", &kitDigit, [&] { return kitDigit.Load(kCut, true); }},
      {"floor", &floor, [] { return true; }},
      {"ramp.kit", &kitRamp, [&] { return kitRamp.Load("ramp"); }},
      {"ramp.full", &wholeRamp, [&] { return only.empty() || kitRamp.Load("ramp"); }},
      {"ramp.sdl", &sdlRamp, [&] { return sdlRamp.Load(); }},
      {"sprite.kit", &kitSprite, [&] { return kitSprite.Load("sprite"); }},
      {"sprite.full", &wholeSprite, [&] { return only.empty() || kitSprite.Load("sprite"); }},
      {"sprite.sdl", &sdlSprite, [&] { return sdlSprite.Load(); }},
      {"empty.kit", &kitEmpty, [&] { return kitEmpty.Load({}, false); }},
      {"empty.sdl", &sdlEmpty, [&] { return sdlEmpty.Load({}, false); }},
      {"cut36.kit", &kitCut36, [&] { return kitCut36.Load(LongCut(), false); }},
      {"cut36.sdl", &sdlCut36, [&] { return sdlCut36.Load(LongCut(), false); }}};
  for (const Named& named : all) {
    if (!only.empty() && only != named.name) continue;
    if (!named.load()) {
      std::fprintf(stderr, "bench_frame: the pictures of %s did not load: %s\n", named.name,
                   SDL_GetError());
      return 1;
    }
    if (only.empty()) continue;
    for (int round = 0; round < rounds; ++round) MicrosecondsPerFrame(*named.frame, frames);
    return 0;
  }
  if (!only.empty()) {
    std::fprintf(stderr, "bench_frame: no frame called %s\n", only.c_str());
    return 2;
  }

  // Each kit frame drawn once more just before its SDL twin, and the pictures
  // compared, with the record of partly transparent pixels on.
  struct Pair {
    const char* name;
    Frame* kit;
    Frame* sdl;
    SdlCanvas* canvas;
  };
  const Pair pairs[] = {{"game", &kitGame, &sdlGame, &sdlGame.canvas},
                        {"ramp", &kitRamp, &sdlRamp, &sdlRamp.canvas},
                        {"sprite", &kitSprite, &sdlSprite, &sdlSprite.canvas},
                        {"empty", &kitEmpty, &sdlEmpty, &sdlEmpty.canvas},
                        {"cut36", &kitCut36, &sdlCut36, &sdlCut36.canvas}};
  bool equal = true;
  for (const Pair& pair : pairs) {
    pair.canvas->partial.assign(kPixels, 0);
    pair.sdl->Draw();
    pair.kit->Draw();
    int worst = 0;
    size_t wrong = Mismatches(pair.kit->Picture(), *pair.canvas, worst);
    pair.canvas->partial.clear();
    bench::Report(std::string("frame.") + pair.name + ".kit_vs_sdl", double(wrong),
                  ("pixels beyond the allowance (largest channel difference " + std::to_string(worst) + ")").c_str());
    equal = equal && wrong == 0;
  }

  // Warm caches and page in every buffer before timing.
  for (const Named& named : all) MicrosecondsPerFrame(*named.frame, 3);

  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < rounds; ++round) {
    for (const Named& named : all) times[named.name].push_back(MicrosecondsPerFrame(*named.frame, frames));
  }
  auto ratio = [&](const char* a, const char* b) {
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) ratios.push_back(times[a][size_t(round)] / times[b][size_t(round)]);
    return bench::Median(ratios);
  };

  // Where the kit's game frame spends its time.
  std::vector<double> partTimes[KitGameFrame::kParts];
  for (int i = 0; i < rounds * frames; ++i) {
    double parts[KitGameFrame::kParts];
    kitGame.TimedFrame(parts);
    for (int p = 0; p < KitGameFrame::kParts; ++p) partTimes[p].push_back(parts[p]);
  }

  for (const Named& named : all) {
    bench::Report(std::string("frame.") + named.name, bench::Median(times[named.name]), "us/frame");
  }
  for (int p = 0; p < KitGameFrame::kParts; ++p) {
    bench::Report(std::string("frame.game.kit.") + KitGameFrame::kPartNames[p], bench::Median(partTimes[p]),
                  "us");
  }
  bench::Report("frame.game.kit_over_floor", ratio("game.kit", "floor"), "x");
  bench::Report("frame.game.kit_over_sdl", ratio("game.kit", "game.sdl"), "x");
  bench::Report("frame.game.full_over_sdl", ratio("game.full", "game.sdl"), "x");
  bench::Report("frame.digit.kit_over_sdl", ratio("digit.kit", "game.sdl"), "x");
  bench::Report("frame.ramp.kit_over_sdl", ratio("ramp.kit", "ramp.sdl"), "x");
  bench::Report("frame.sprite.kit_over_sdl", ratio("sprite.kit", "sprite.sdl"), "x");
  bench::Report("frame.ramp.full_over_sdl", ratio("ramp.full", "ramp.sdl"), "x");
  bench::Report("frame.sprite.full_over_sdl", ratio("sprite.full", "sprite.sdl"), "x");
  bench::Report("frame.cut36_over_empty", ratio("cut36.kit", "empty.kit"), "x");
  if (!equal) {
    std::fprintf(stderr, "bench_frame: the kit's and SDL's pictures differ\n");
    return 1;
  }
  return 0;
}
