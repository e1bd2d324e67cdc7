// Bar colours from the picture's edge: the mean of a few pixels across the
// edge for each source row (or column), a box blur along the edge, resampled
// to the bar's length and darkened. Only edges whose rows changed are read
// again, and only when a mean changed are the bars worked out anew, so an
// animation away from the edge costs the bars nothing.
#include "kit/sdl/edge_bars.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {
namespace {

// The mean colour of count pixels, step apart, from p.
uint32_t Mean(const uint32_t* p, int count, int step) {
  uint32_t r = 0, g = 0, b = 0;
  for (int i = 0; i < count; ++i, p += step) {
    r += (*p >> 16) & 0xFF;
    g += (*p >> 8) & 0xFF;
    b += *p & 0xFF;
  }
  auto mean = [count](uint32_t sum) { return (sum + uint32_t(count) / 2) / uint32_t(count); };
  return 0xFF000000u | mean(r) << 16 | mean(g) << 8 | mean(b);
}

// Reads the means of one edge at the positions [from, to); true when any changed.
bool ReadEdge(std::vector<uint32_t>& edge, const uint32_t* source, int sourceW, int sourceH,
              bool sides, bool far, int from, int to) {
  const int depth = std::min(kEdgeBarDepth, sides ? sourceW : sourceH);
  bool changed = false;
  for (int i = from; i < to; ++i) {
    uint32_t mean = sides ? Mean(source + size_t(i) * sourceW + (far ? sourceW - depth : 0), depth, 1)
                          : Mean(source + size_t(far ? sourceH - depth : 0) * sourceW + i, depth, sourceW);
    changed |= edge[size_t(i)] != mean;
    edge[size_t(i)] = mean;
  }
  return changed;
}

// One bar's colours: the edge blurred along its length, resampled to the
// bar's length and darkened.
void Shade(const std::vector<uint32_t>& edge, int length, std::vector<uint32_t>& bar) {
  const int n = int(edge.size());
  const int radius = std::max(1, n / kEdgeBarBlur);
  std::vector<std::array<double, 3>> sums(size_t(n) + 1, {0, 0, 0});
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) sums[size_t(i) + 1][c] = sums[size_t(i)][c] + ((edge[size_t(i)] >> (16 - 8 * c)) & 0xFF);
  }
  std::vector<std::array<double, 3>> blurred(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int lo = std::max(0, i - radius), hi = std::min(n, i + radius + 1);
    for (int c = 0; c < 3; ++c) blurred[size_t(i)][c] = (sums[size_t(hi)][c] - sums[size_t(lo)][c]) / (hi - lo);
  }
  bar.resize(size_t(length));
  for (int t = 0; t < length; ++t) {
    double at = std::clamp((t + 0.5) * n / length - 0.5, 0.0, double(n - 1));
    int i = n > 1 ? std::min(int(at), n - 2) : 0;
    double f = n > 1 ? at - i : 0.0;
    uint32_t colour = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      double v = blurred[size_t(i)][c] + (n > 1 ? (blurred[size_t(i) + 1][c] - blurred[size_t(i)][c]) * f : 0.0);
      colour |= uint32_t(std::lround(v * kEdgeBarShade / 256.0)) << (16 - 8 * c);
    }
    bar[size_t(t)] = colour;
  }
}

}  // namespace

void EdgeBarsSetSize(EdgeBars& bars, bool sides, int length) {
  bars = EdgeBars{};
  bars.sides = sides;
  bars.length = std::max(0, length);
}

std::pair<int, int> EdgeBarsUpdate(EdgeBars& bars, const uint32_t* source, int sourceW, int sourceH,
                                   std::pair<int, int> rows) {
  if (bars.length == 0 || sourceW <= 0 || sourceH <= 0) return {0, 0};
  const int along = bars.sides ? sourceH : sourceW;
  const bool fresh = int(bars.edges[0].size()) != along;
  bool changed = fresh;
  for (int k = 0; k < 2; ++k) {
    if (fresh) bars.edges[k].assign(size_t(along), 0);
    int from = 0, to = along;
    if (!fresh && bars.sides) {
      from = std::clamp(rows.first, 0, sourceH);
      to = std::clamp(rows.second, from, sourceH);
    } else if (!fresh) {
      // Above and below: only rows within the edge's depth count.
      const int depth = std::min(kEdgeBarDepth, sourceH);
      bool touches = k == 0 ? rows.first < depth : rows.second > sourceH - depth;
      if (!touches || rows.first >= rows.second) continue;
    }
    changed |= ReadEdge(bars.edges[k], source, sourceW, sourceH, bars.sides, k == 1, from, to);
  }
  if (!changed) return {0, 0};
  std::vector<uint32_t> before, after;
  Shade(bars.edges[0], bars.length, before);
  Shade(bars.edges[1], bars.length, after);
  int first = bars.length, last = 0;
  for (int t = 0; t < bars.length; ++t) {
    bool differs = fresh || bars.before[size_t(t)] != before[size_t(t)] || bars.after[size_t(t)] != after[size_t(t)];
    if (differs) {
      first = std::min(first, t);
      last = t + 1;
    }
  }
  bars.before.swap(before);
  bars.after.swap(after);
  return first < last ? std::pair{first, last} : std::pair{0, 0};
}

}  // namespace kit
