// The bars beside a letterboxed picture. In a window of another shape than
// the back buffer's, the room left and right of the picture (or above and
// below it) shows the picture's own edge, smoothed along the edge and a
// little darker, so that pastel art is not framed in black.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

// How much of the edge's colour a bar keeps, out of 256: enough darker that
// the picture's own edge still reads as its edge.
constexpr int kEdgeBarShade = 228;

// Source pixels averaged across the edge, and the smoothing along it as a
// fraction of the edge's length (a radius of 1 / kEdgeBarBlur).
constexpr int kEdgeBarDepth = 8;
constexpr int kEdgeBarBlur = 40;

struct EdgeBars {
  bool sides = false;   // bars left and right of the picture; otherwise above and below
  int length = 0;       // window pixels along the edge
  std::vector<uint32_t> before;   // the left (top) bar: one 0xFFRRGGBB colour per pixel along it
  std::vector<uint32_t> after;    // the right (bottom) bar
  std::vector<uint32_t> edges[2];   // the source edges' means, one per source row (column)
};

// Sets the bars up for `length` window pixels along the picture's edge; the
// next update computes every colour afresh.
void EdgeBarsSetSize(EdgeBars& bars, bool sides, int length);

// Brings the colours up to date after the source rows [first, last) changed
// (source: sourceW x sourceH, 0xAARRGGBB). Returns the window pixels along
// the edge, [from, to), whose colour changed in either bar; empty when the
// bars stay as they are.
std::pair<int, int> EdgeBarsUpdate(EdgeBars& bars, const uint32_t* source, int sourceW, int sourceH,
                                   std::pair<int, int> rows);

}  // namespace kit
