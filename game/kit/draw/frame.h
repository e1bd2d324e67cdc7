// The frame as a list of drawing calls (draw/frame.cpp): the drawing
// operations record what they were asked, and the calls are drawn when the
// frame is presented, only where the picture changed since the last one, or
// at once when something reads the back buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/draw/pixels.h"

namespace kit {

// Pixels [x1, x2) x [y1, y2) of the back buffer.
struct Box {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

enum class CallKind : uint8_t { Fill, Outline, Line, Image };

// One drawing call with everything its pixels depend on. Decoded pixels never
// change and the call holds them, so the same pixels at the same place draw
// the same.
struct DrawCall {
  CallKind kind = CallKind::Fill;
  bool transparent = false;   // an image drawn with its alpha
  // A rectangle's corners (ordered), a line's ends, an image's rectangle on
  // the back buffer.
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  uint32_t colour = 0;
  int thickness = 1;
  std::shared_ptr<const Pixels> pixels;   // an image's, with the place of its
  int sourceX = 0;                        // top left corner in them
  int sourceY = 0;
  Box bounds;   // every pixel the call may change; inside the back buffer, never empty
};

bool SameCall(const DrawCall& a, const DrawCall& b);

// Adds a call to the frame.
void AddCall(DrawCall&& call);

// Draws a call on the back buffer, only inside clip (which lies inside it).
void DrawRectOrLine(const DrawCall& call, const Box& clip, uint32_t* back);   // draw.cpp
void DrawImageCall(const DrawCall& call, const Box& clip, uint32_t* back);    // images.cpp

}  // namespace kit
