// Drawing on the back buffer: clear, rectangles and lines, pixel for pixel
// the same on every machine. The operations add calls to the frame
// (draw/frame.cpp), which draws them here, clipped to where it needs them.
#include <algorithm>
#include <cstdlib>

#include "kit/draw/frame.h"
#include "kit/kit.h"
#include "kit/draw/back_buffer.h"
#include "kit/headless/hooks.h"
#include "kit/session.h"

namespace kit {
namespace {

// Fills [x1, x2) x [y1, y2), clipped.
void FillBox(int x1, int y1, int x2, int y2, KitColour colour, const Box& clip, uint32_t* back) {
  x1 = std::max(x1, clip.x1);
  x2 = std::min(x2, clip.x2);
  y1 = std::max(y1, clip.y1);
  y2 = std::min(y2, clip.y2);
  if (x1 >= x2 || y1 >= y2) return;
  uint32_t* row = back + size_t(y1) * kScreenWidth;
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

// The squares of a line's points: a point (x, y) covers
// [x - offset, x - offset + size) x [y - offset, y - offset + size).
int LineSize(int thickness) { return std::clamp(thickness, 1, 64); }
int LineOffset(int size) { return (size - 1) / 2; }

// Bresenham from (x1, y1) towards (x2, y2): the first point is drawn, the last
// one is not (as a chain of lines draws each joint once). Wider lines put a
// thickness x thickness square at every point.
void DrawLine(const DrawCall& call, const Box& clip, uint32_t* back) {
  const int size = LineSize(call.thickness);
  const int offset = LineOffset(size);
  const int x1 = call.x1, y1 = call.y1, x2 = call.x2, y2 = call.y2;
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // Level and upright lines: the squares of all their points make one box.
  if (dy == 0) {
    int first = std::min(x1, x2 - sx), last = std::max(x1, x2 - sx);
    FillBox(first - offset, y1 - offset, last - offset + size, y1 - offset + size, call.colour, clip, back);
    return;
  }
  if (dx == 0) {
    int first = std::min(y1, y2 - sy), last = std::max(y1, y2 - sy);
    FillBox(x1 - offset, first - offset, x1 - offset + size, last - offset + size, call.colour, clip, back);
    return;
  }
  int error = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    if (size == 1) {
      if (x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2) {
        back[size_t(y) * kScreenWidth + x] = call.colour;
      }
    } else {
      FillBox(x - offset, y - offset, x - offset + size, y - offset + size, call.colour, clip, back);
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
}

// Adds a rectangle or line call whose pixels lie within the given box, when
// any of them falls on the back buffer.
void AddShape(DrawCall& call, int x1, int y1, int x2, int y2) {
  call.bounds = {std::max(x1, 0), std::max(y1, 0), std::min(x2, kScreenWidth), std::min(y2, kScreenHeight)};
  if (call.bounds.x1 >= call.bounds.x2 || call.bounds.y1 >= call.bounds.y2) return;
  AddCall(std::move(call));
}

}  // namespace

void DrawRectOrLine(const DrawCall& call, const Box& clip, uint32_t* back) {
  switch (call.kind) {
    case CallKind::Fill:
      FillBox(call.x1, call.y1, call.x2, call.y2, call.colour, clip, back);
      break;
    case CallKind::Outline:
      FillBox(call.x1, call.y1, call.x2, call.y1 + 1, call.colour, clip, back);
      FillBox(call.x1, call.y2 - 1, call.x2, call.y2, call.colour, clip, back);
      FillBox(call.x1, call.y1 + 1, call.x1 + 1, call.y2 - 1, call.colour, clip, back);
      FillBox(call.x2 - 1, call.y1 + 1, call.x2, call.y2 - 1, call.colour, clip, back);
      break;
    case CallKind::Line:
      DrawLine(call, clip, back);
      break;
    case CallKind::Image:
      break;
  }
}

}  // namespace kit

KitColour KitMakeColour(int red, int green, int blue) {
  auto channel = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int KitClearScreen() {
  if (kit::ClearFails()) return -1;
  kit::ClearBackBuffer();
  return 0;
}

// The rectangle covers x1 <= x < x2, y1 <= y < y2 (corners in either order);
// the outline is the one-pixel border of that area.
int KitDrawRect(int x1, int y1, int x2, int y2, KitColour colour, int filled) {
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return 0;
  kit::DrawCall call;
  call.kind = filled ? kit::CallKind::Fill : kit::CallKind::Outline;
  call.x1 = left;
  call.y1 = top;
  call.x2 = right;
  call.y2 = bottom;
  call.colour = colour | 0xFF000000u;
  kit::AddShape(call, left, top, right, bottom);
  return 0;
}

// The first point is drawn and the last one not; wider lines are at most 64
// pixels thick.
int KitDrawLine(int x1, int y1, int x2, int y2, KitColour colour, int thickness) {
  // Coordinates far outside the screen are refused so the loop stays short.
  constexpr int kFar = 1 << 16;
  auto far = [](int value) { return value < -kFar || value > kFar; };
  if (far(x1) || far(y1) || far(x2) || far(y2)) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  kit::DrawCall call;
  call.kind = kit::CallKind::Line;
  call.x1 = x1;
  call.y1 = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = colour | 0xFF000000u;
  call.thickness = kit::LineSize(thickness);
  const int size = call.thickness;
  const int offset = kit::LineOffset(size);
  kit::AddShape(call, std::min(x1, x2) - offset, std::min(y1, y2) - offset,
                std::max(x1, x2) - offset + size, std::max(y1, y2) - offset + size);
  return 0;
}
