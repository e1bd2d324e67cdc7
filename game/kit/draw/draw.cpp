// Drawing on the back buffer: clear, rectangles and lines, pixel for pixel
// the same on every machine.
#include <algorithm>
#include <cstdlib>

#include "kit/kit.h"
#include "kit/kit_core.h"

namespace kit {
namespace {

// The back buffer and whether a clear is owed to it: a clear is only carried
// out when something reads or draws over part of the buffer, so a clear that
// a full-screen opaque picture covers at once costs nothing.
struct Back {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
  bool clearOwed = false;
};

Back& TheBack() {
  static Back back;
  return back;
}

// Fills [x1, x2) x [y1, y2), clipped.
void FillBox(int x1, int y1, int x2, int y2, KitColour colour) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth);
  y1 = std::max(y1, 0);
  y2 = std::min(y2, kScreenHeight);
  if (x1 >= x2 || y1 >= y2) return;
  uint32_t* row = BackBuffer() + size_t(y1) * kScreenWidth;
  if (x2 - x1 == 1) {
    // An upright line: eight rows a step keep the loop's own cost below the
    // stores'.
    row += x1;
    for (int steps = (y2 - y1) / 8; steps > 0; --steps, row += 8 * kScreenWidth) {
      for (int i = 0; i < 8; ++i) row[i * kScreenWidth] = colour;
    }
    for (int rest = (y2 - y1) % 8; rest > 0; --rest, row += kScreenWidth) *row = colour;
    return;
  }
  for (int y = y1; y < y2; ++y, row += kScreenWidth) std::fill(row + x1, row + x2, colour);
}

void FillSpan(int x1, int x2, int y, KitColour colour) { FillBox(x1, y, x2, y + 1, colour); }

}  // namespace

uint32_t* BackBuffer() {
  Back& back = TheBack();
  if (back.clearOwed) {
    back.clearOwed = false;
    std::fill(back.pixels.begin(), back.pixels.end(), 0xFF000000u);
  }
  return back.pixels.data();
}

void ClearBackBuffer() { TheBack().clearOwed = true; }

uint32_t* BackBufferToCover() {
  Back& back = TheBack();
  back.clearOwed = false;
  return back.pixels.data();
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
    if (left <= 0 && top <= 0 && right >= kit::kScreenWidth && bottom >= kit::kScreenHeight) {
      kit::BackBufferToCover();
    }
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
  if (dx == 0 && dy == 0) return 0;
  // Level and upright lines: the squares of all their points make one box.
  if (dy == 0) {
    int first = std::min(x1, x2 - sx), last = std::max(x1, x2 - sx);
    kit::FillBox(first - offset, y1 - offset, last - offset + size, y1 - offset + size, colour);
    return 0;
  }
  if (dx == 0) {
    int first = std::min(y1, y2 - sy), last = std::max(y1, y2 - sy);
    kit::FillBox(x1 - offset, first - offset, x1 - offset + size, last - offset + size, colour);
    return 0;
  }
  uint32_t* back = kit::BackBuffer();
  int error = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    if (size == 1) {
      if (unsigned(x) < unsigned(kit::kScreenWidth) && unsigned(y) < unsigned(kit::kScreenHeight)) {
        back[size_t(y) * kit::kScreenWidth + x] = colour;
      }
    } else {
      kit::FillBox(x - offset, y - offset, x - offset + size, y - offset + size, colour);
    }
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
