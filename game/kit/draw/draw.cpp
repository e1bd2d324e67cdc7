// Drawing on the back buffer: clear, rectangles and lines, pixel for pixel
// the same on every machine.
#include <algorithm>
#include <cstdlib>

#include "kit/kit.h"
#include "kit/kit_core.h"

namespace kit {
namespace {

void FillSpan(int x1, int x2, int y, KitColour colour) {
  // Fills [x1, x2) of row y, clipped.
  if (y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth);
  if (x1 >= x2) return;
  uint32_t* row = BackBuffer() + size_t(y) * kScreenWidth;
  std::fill(row + x1, row + x2, colour);
}

void FillBox(int x1, int y1, int x2, int y2, KitColour colour) {
  for (int y = std::max(y1, 0); y < std::min(y2, kScreenHeight); ++y) FillSpan(x1, x2, y, colour);
}

}  // namespace

uint32_t* BackBuffer() {
  static std::vector<uint32_t> pixels(size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
  return pixels.data();
}

void ClearBackBuffer() {
  uint32_t* back = BackBuffer();
  std::fill(back, back + size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
}

}  // namespace kit

KitColour KitMakeColour(int red, int green, int blue) {
  auto channel = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int KitClearScreen() {
  if (kit::Headless() && kit::ClearFails()) return -1;
  kit::ClearBackBuffer();
  return 0;
}

// The rectangle covers x1 <= x < x2, y1 <= y < y2 (corners in either order);
// the outline is the one-pixel border of that area.
int KitDrawRect(int x1, int y1, int x2, int y2, KitColour colour, int filled) {
  colour |= 0xFF000000u;
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return 0;
  if (filled) {
    kit::FillBox(left, top, right, bottom, colour);
    return 0;
  }
  kit::FillSpan(left, right, top, colour);
  kit::FillSpan(left, right, bottom - 1, colour);
  kit::FillBox(left, top + 1, left + 1, bottom - 1, colour);
  kit::FillBox(right - 1, top + 1, right, bottom - 1, colour);
  return 0;
}

// Bresenham from (x1, y1) towards (x2, y2): the first point is drawn, the last
// one is not (as a chain of lines draws each joint once). Wider lines put a
// thickness x thickness square at every point (at most 64).
int KitDrawLine(int x1, int y1, int x2, int y2, KitColour colour, int thickness) {
  colour |= 0xFF000000u;
  int size = std::clamp(thickness, 1, 64);
  int offset = (size - 1) / 2;
  // Coordinates far outside the screen are refused so the loop stays short.
  constexpr int kFar = 1 << 16;
  auto far = [](int value) { return value < -kFar || value > kFar; };
  if (far(x1) || far(y1) || far(x2) || far(y2)) return -1;
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    kit::FillBox(x - offset, y - offset, x - offset + size, y - offset + size, colour);
    int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y += sy;
    }
  }
  return 0;
}
