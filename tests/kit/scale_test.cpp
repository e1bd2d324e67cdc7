// The window's filter: enlarging and shrinking keep flat colours exact and
// blend edges, and redrawing only the rows fed by a changed band gives what a
// whole redraw gives. The real back end keeps any window size presentable
// with bounded memory.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/sdl/scale.h"

namespace {

constexpr int kW = 1200;
constexpr int kH = 800;

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, int width, int height) {
  kit::Scaler scaler;
  kit::ScalerSetSize(scaler, kW, kH, width, height);
  std::vector<uint32_t> target(size_t(width) * height, 0xDEADBEEFu);
  kit::ScaleRows(scaler, source.data(), target.data(), width, 0, height);
  return target;
}

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{1030, 690}, {1620, 1080}, {2400, 1600}, {600, 400}, {150, 100}, {1201, 801}};

TEST(Scale, FlatColoursStayExactAtEverySize) {
  for (uint32_t colour : {0xFFFFFFFFu, 0xFF000000u, 0x80FF7F01u}) {
    std::vector<uint32_t> source(size_t(kW) * kH, colour);
    for (Size size : kSizes) {
      std::vector<uint32_t> target = Scale(source, size.width, size.height);
      for (uint32_t pixel : target) {
        ASSERT_EQ(pixel, colour) << size.width << "x" << size.height;
      }
    }
  }
}

TEST(Scale, EnlargingBlendsAnEdgeBilinearly) {
  // Black left half, white right half, enlarged 2x: the two target pixels
  // around the edge are a quarter and three quarters grey, the rest exact.
  std::vector<uint32_t> source(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) source[size_t(y) * kW + x] = x < kW / 2 ? 0xFF000000u : 0xFFFFFFFFu;
  }
  std::vector<uint32_t> target = Scale(source, 2 * kW, 2 * kH);
  const uint32_t* row = target.data() + size_t(300) * 2 * kW;
  EXPECT_EQ(row[kW - 2], 0xFF000000u);
  EXPECT_EQ(row[kW - 1], 0xFF404040u);
  EXPECT_EQ(row[kW], 0xFFBFBFBFu);
  EXPECT_EQ(row[kW + 1], 0xFFFFFFFFu);
}

TEST(Scale, ShrinkingAveragesTheArea) {
  // One-pixel stripes halved become an even grey; picking pixels would give
  // black or white.
  std::vector<uint32_t> source(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) source[size_t(y) * kW + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  }
  for (Size size : {Size{600, 400}, Size{300, 200}, Size{150, 100}}) {
    std::vector<uint32_t> target = Scale(source, size.width, size.height);
    for (int y = 2; y < size.height - 2; ++y) {
      for (int x = 2; x < size.width - 2; ++x) {
        int green = (target[size_t(y) * size.width + x] >> 8) & 0xFF;
        ASSERT_NEAR(green, 128, 1) << size.width << " at " << x << "," << y;
      }
    }
  }
}

TEST(Scale, RedrawingTheRowsOfAChangedBandMatchesAWholeRedraw) {
  std::vector<uint32_t> source(size_t(kW) * kH);
  for (size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  for (Size size : kSizes) {
    kit::Scaler scaler;
    kit::ScalerSetSize(scaler, kW, kH, size.width, size.height);
    std::vector<uint32_t> target(size_t(size.width) * size.height);
    kit::ScaleRows(scaler, source.data(), target.data(), size.width, 0, size.height);
    std::vector<uint32_t> changed = source;
    for (int y = 401; y < 433; ++y) {
      for (int x = 0; x < kW; ++x) changed[size_t(y) * kW + x] ^= 0x00FFFFFFu;
    }
    auto [first, last] = kit::ScaledRowsOf(scaler, {401, 433});
    ASSERT_LT(first, last);
    kit::ScaleRows(scaler, changed.data(), target.data(), size.width, first, last);
    EXPECT_EQ(target, Scale(changed, size.width, size.height)) << size.width << "x" << size.height;
  }
}

// Presenting only the damaged rectangles of each frame leaves the window as
// presenting every frame whole does, at 1:1 and scaled either way, in
// windows with and without room beside the picture.
TEST(Scale, PresentingTheDamageMatchesPresentingEverything) {
  std::mt19937 random(7);
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  const Size windows[] = {{1200, 800}, {1400, 860}, {1030, 690}, {1621, 1080}, {600, 420}, {151, 100}};
  for (Size window : windows) {
    std::vector<uint32_t> back(size_t(kW) * kH);
    for (uint32_t& pixel : back) pixel = 0xFF000000u | uint32_t(pick(0, 0xFFFFFF));
    kit::PictureInWindow damaged{kit::Letterbox(window.width, window.height), {}};
    kit::PictureInWindow whole = damaged;
    std::vector<uint32_t> shown(size_t(window.width) * window.height, 0);
    kit::PresentDamage(damaged, back.data(), kit::FrameDamage{}, shown.data(), window.width);
    for (int frame = 0; frame < 40; ++frame) {
      kit::FrameDamage damage;
      damage.full = false;
      for (int i = pick(0, 4); i > 0; --i) {
        int x = pick(0, kW - 1), y = pick(0, kH - 1);
        kit::DamageRect rect{x, y, pick(1, std::min(kW - x, 300)), pick(1, std::min(kH - y, 200))};
        for (int row = rect.y; row < rect.y + rect.h; ++row) {
          for (int column = rect.x; column < rect.x + rect.w; ++column) {
            back[size_t(row) * kW + column] = 0xFF000000u | uint32_t(pick(0, 0xFFFFFF));
          }
        }
        damage.rects.push_back(rect);
      }
      std::vector<kit::DamageRect> written =
          kit::PresentDamage(damaged, back.data(), damage, shown.data(), window.width);
      std::vector<uint32_t> expected(shown.size(), 0);
      kit::PresentDamage(whole, back.data(), kit::FrameDamage{}, expected.data(), window.width);
      ASSERT_EQ(shown, expected) << window.width << "x" << window.height << ", frame " << frame;
      // What was written lies in the window, and nothing for no damage.
      for (const kit::DamageRect& rect : written) {
        ASSERT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.w > 0 && rect.h > 0 && rect.x + rect.w <= window.width &&
                    rect.y + rect.h <= window.height);
      }
      if (damage.rects.empty()) {
        EXPECT_TRUE(written.empty());
      }
    }
  }
}

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The real back end on SDL's dummy driver (asked for by name, as a user
// may): a window set to 32000 x 24000, as a window manager could, still
// presents, and no surface of that size is ever made.
TEST(ScaleWindow, HugeWindowPresentsWithBoundedMemory) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  KitSetAllowSecondInstance(1);
  ASSERT_EQ(KitInit(), 0) << SDL_GetError();
  auto* window = static_cast<SDL_Window*>(KitGetMainWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(KitPresentFrame(), 0);
  long before = PeakResidentKb();
  SDL_SetWindowSize(window, 32000, 24000);
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(KitPumpMessages(), 0);
    EXPECT_EQ(KitPresentFrame(), 0);
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  EXPECT_LT(width, 32000);
  EXPECT_LT(height, 24000);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_LE(int64_t{surface->w} * surface->h, int64_t{16384} * 16384);
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
  KitEnd();
}

}  // namespace

namespace {

// The real back end on SDL's dummy driver: after every present of frames
// that change a little, stay the same or change in several places, the
// window surface holds exactly the whole picture where it is placed,
// letterboxed, at 1:1 and scaled, also after the window changes size (within the dummy display's
// 1024 x 768, where the kit's cap on window sizes is 1200 x 800).
TEST(ScaleWindow, DamagePresentsLeaveTheWholePictureOnTheSurface) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  KitSetAllowSecondInstance(1);
  ASSERT_EQ(KitInit(), 0) << SDL_GetError();
  auto* window = static_cast<SDL_Window*>(KitGetMainWindow());
  ASSERT_NE(window, nullptr);
  for (Size size : {Size{1200, 800}, Size{1000, 760}, Size{1150, 800}, Size{600, 500}}) {
    SDL_SetWindowSize(window, size.width, size.height);
    for (int frame = 0; frame < 12; ++frame) {
      EXPECT_EQ(KitPumpMessages(), 0);
      int step = frame % 4 == 3 ? frame - 1 : frame;   // every fourth frame repeats the last
      KitClearScreen();
      KitDrawRect(0, 0, 1200, 800, KitMakeColour(30, 60, 90), 1);
      KitDrawRect(100 + step * 13, 200, 180 + step * 13, 260, KitMakeColour(250, 200, 10), 1);
      KitDrawLine(1190 - step, 0, 1000, 799, KitMakeColour(255, 255, 255), 2);
      if (step % 2) KitDrawRect(5, 700, 60, 800, KitMakeColour(200, 0, step * 20), 0);
      ASSERT_EQ(KitPresentFrame(), 0);
      SDL_Surface* surface = SDL_GetWindowSurface(window);
      ASSERT_NE(surface, nullptr);
      ASSERT_EQ(surface->format->BytesPerPixel, 4);
      kit::PictureInWindow picture{kit::Letterbox(surface->w, surface->h), {}};
      std::vector<uint32_t> expected(size_t(surface->w) * surface->h, 0);
      kit::PresentDamage(picture, KitBackBufferPixels(), kit::FrameDamage{}, expected.data(), surface->w);
      const kit::DamageRect& place = picture.place;
      for (int y = place.y; y < place.y + place.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            size_t(y) * surface->pitch);
        for (int x = place.x; x < place.x + place.w; ++x) {
          ASSERT_EQ(row[x] & 0xFFFFFFu, expected[size_t(y) * surface->w + x] & 0xFFFFFFu)
              << surface->w << "x" << surface->h << ", frame " << frame << " at " << x << "," << y;
        }
      }
    }
  }
  KitEnd();
}

}  // namespace
