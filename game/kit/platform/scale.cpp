// Filtered scaling for the window: the filter is computed once per window
// size, then each frame only the target rows fed by changed source rows are
// redrawn. Two 8-bit channels travel packed in one 32-bit word (red and
// blue, alpha and green), so one multiplication weighs two channels.
#include "kit/platform/scale.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr uint32_t kRedBlue = 0x00FF00FFu;
constexpr uint32_t kRound = 0x00800080u;

// Turns real weights into integers summing to exactly 256, rounding the
// running total so that no error builds up along the taps.
void AddTaps(ScaleAxis& axis, int first, const std::vector<double>& real) {
  double total = 0;
  for (double w : real) total += w;
  double running = 0;
  int given = 0;
  axis.first.push_back(first);
  axis.offset.push_back(int32_t(axis.weights.size()));
  axis.count.push_back(uint16_t(real.size()));
  for (size_t i = 0; i < real.size(); ++i) {
    running += real[i];
    int upTo = i + 1 == real.size() ? 256 : int(std::lround(running / total * 256.0));
    axis.weights.push_back(uint16_t(upTo - given));
    given = upTo;
  }
}

void SetAxis(ScaleAxis& axis, int source, int target) {
  axis = ScaleAxis{};
  axis.source = source;
  axis.target = target;
  axis.pairs = target >= source;
  for (int i = 0; i < target; ++i) {
    if (axis.pairs) {
      // Bilinear: the target pixel's centre between two source centres.
      double centre = (i + 0.5) * source / target - 0.5;
      centre = std::clamp(centre, 0.0, double(source - 1));
      int left = std::min(int(centre), source - 2);
      double right = centre - left;
      AddTaps(axis, left, {1.0 - right, right});
    } else {
      // Area: each source pixel weighs as much of it as the target pixel covers.
      double from = double(i) * source / target;
      double to = double(i + 1) * source / target;
      int first = int(from);
      int last = std::min(int(std::ceil(to)), source);
      std::vector<double> real;
      for (int j = first; j < last; ++j) real.push_back(std::min(to, j + 1.0) - std::max(from, double(j)));
      AddTaps(axis, first, real);
    }
  }
}

inline uint32_t Blend2(uint32_t a, uint32_t b, uint32_t weightB) {
  uint32_t weightA = 256 - weightB;
  uint32_t rb = ((a & kRedBlue) * weightA + (b & kRedBlue) * weightB + kRound) >> 8;
  uint32_t ag = ((a >> 8) & kRedBlue) * weightA + ((b >> 8) & kRedBlue) * weightB + kRound;
  return (rb & kRedBlue) | (ag & ~kRedBlue);
}

}  // namespace

void ScalerSetSize(Scaler& scaler, int sourceW, int sourceH, int targetW, int targetH) {
  SetAxis(scaler.x, sourceW, targetW);
  SetAxis(scaler.y, sourceH, targetH);
  scaler.row.resize(size_t(sourceW));
}

std::pair<int, int> ScaledRowsOf(const Scaler& scaler, std::pair<int, int> sourceRows) {
  const ScaleAxis& axis = scaler.y;
  int first = -1;
  int last = -1;
  for (int i = 0; i < axis.target; ++i) {
    bool reads = axis.first[i] < sourceRows.second && axis.first[i] + axis.count[i] > sourceRows.first;
    if (!reads) continue;
    if (first < 0) first = i;
    last = i + 1;
  }
  if (first < 0) return {0, 0};
  return {first, last};
}

void ScaleRows(Scaler& scaler, const uint32_t* source, uint32_t* target, int targetPitch,
               int firstRow, int lastRow) {
  const ScaleAxis& ax = scaler.x;
  const ScaleAxis& ay = scaler.y;
  const int sourceW = ax.source;
  for (int r = firstRow; r < lastRow; ++r) {
    // Vertical pass into one source-wide row.
    const uint32_t* line = source + size_t(ay.first[r]) * sourceW;
    const uint16_t* wy = ay.weights.data() + ay.offset[r];
    int taps = ay.count[r];
    if (taps == 2 && wy[1] == 0) taps = 1;
    if (taps == 2 && wy[0] == 0) {
      line += sourceW;
      taps = 1;
    }
    if (taps > 1) {
      uint32_t* out = scaler.row.data();
      if (taps == 2) {
        const uint32_t* next = line + sourceW;
        for (int i = 0; i < sourceW; ++i) out[i] = Blend2(line[i], next[i], wy[1]);
      } else {
        for (int i = 0; i < sourceW; ++i) {
          uint32_t rb = kRound;
          uint32_t ag = kRound;
          for (int t = 0; t < taps; ++t) {
            uint32_t p = line[size_t(t) * sourceW + i];
            rb += (p & kRedBlue) * wy[t];
            ag += ((p >> 8) & kRedBlue) * wy[t];
          }
          out[i] = ((rb >> 8) & kRedBlue) | (ag & ~kRedBlue);
        }
      }
      line = out;
    }
    // Horizontal pass into the target row.
    uint32_t* out = target + size_t(r) * targetPitch;
    const int32_t* firsts = ax.first.data();
    const uint16_t* weights = ax.weights.data();
    if (ax.pairs) {
      for (int i = 0; i < ax.target; ++i) {
        const uint32_t* p = line + firsts[i];
        out[i] = Blend2(p[0], p[1], weights[2 * i + 1]);
      }
    } else {
      for (int i = 0; i < ax.target; ++i) {
        const uint32_t* p = line + firsts[i];
        const uint16_t* w = weights + ax.offset[i];
        uint32_t rb = kRound;
        uint32_t ag = kRound;
        for (int t = 0, n = ax.count[i]; t < n; ++t) {
          rb += (p[t] & kRedBlue) * w[t];
          ag += ((p[t] >> 8) & kRedBlue) * w[t];
        }
        out[i] = ((rb >> 8) & kRedBlue) | (ag & ~kRedBlue);
      }
    }
  }
}

}  // namespace kit
