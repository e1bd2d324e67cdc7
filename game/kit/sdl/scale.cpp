// Filtered scaling for the window: the filter is computed once per window
// size, then each frame only the target pixels fed by damaged source pixels
// are redrawn. Two 8-bit channels travel packed in one 32-bit word (red and
// blue, alpha and green), so one multiplication weighs two channels.
#include "kit/sdl/scale.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

// Masks red and blue in place and, after a shift right by 8, alpha and green. Each lane has 8
// spare bits above it, so a channel times a weight of at most 256 (255 × 256 = 65280) never
// carries into the next lane.
constexpr uint32_t kRedBlue = 0x00FF00FFu;
// Adds half of 256 to each lane, so the later shift right by 8 rounds to nearest instead of
// truncating.
constexpr uint32_t kRound = 0x00800080u;

// Turns real weights into integers summing to exactly 256, rounding the
// running total so that no error builds up along the taps.
void AddTaps(ScaleAxis& axis, int first, const std::vector<double>& real) {
  double total = 0;
  for (double w : real) total += w;
  double running = 0;
  int given = 0;
  // One entry in first, offset and count per target pixel, in target order. Offset is taken before
  // this pixel's weights are appended, so it points at them.
  axis.first.push_back(first);
  axis.offset.push_back(int32_t(axis.weights.size()));
  axis.count.push_back(uint16_t(real.size()));
  for (size_t i = 0; i < real.size(); ++i) {
    running += real[i];
    // The last tap takes whatever is left of 256, so the sum is exact however the rounding falls.
    // Example: real {1, 0.5} gives lround(1 / 1.5 × 256) = 171, then 256 − 171 = 85.
    int upTo = i + 1 == real.size() ? 256 : int(std::lround(running / total * 256.0));
    axis.weights.push_back(uint16_t(upTo - given));
    given = upTo;
  }
}

void SetAxis(ScaleAxis& axis, int source, int target) {
  // Cleared first: AddTaps only appends, and a second call would otherwise add to the old filter.
  axis = ScaleAxis{};
  axis.source = source;
  axis.target = target;
  axis.pairs = target >= source;
  for (int i = 0; i < target; ++i) {
    if (axis.pairs) {
      // Bilinear: the target pixel's centre between two source centres.
      double centre = (i + 0.5) * source / target - 0.5;
      centre = std::clamp(centre, 0.0, double(source - 1));
      // Capping left at source − 2 keeps left + 1 inside the row. At centre = source − 1 this
      // gives right = 1, so all weight falls on the last pixel.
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

// weightB is in 0..256 and weightA = 256 − weightB. Red and blue are shifted back down. Alpha and
// green are left scaled by 256, which already puts them at bits 8–15 and 24–31, where ~kRedBlue
// keeps them.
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
  // The vertical pass writes filtered pixels at their source column indices, so the row is as wide
  // as the source.
  scaler.row.resize(size_t(sourceW));
}

namespace {

// The targets [first, last) that read any of the sources [first, last).
std::pair<int, int> TargetsOf(const ScaleAxis& axis, std::pair<int, int> sources) {
  // Scans every target pixel. With none reading the sources, the result is the empty range {0, 0},
  // which callers skip.
  int first = -1;
  int last = -1;
  for (int i = 0; i < axis.target; ++i) {
    bool reads = axis.first[i] < sources.second && axis.first[i] + axis.count[i] > sources.first;
    if (!reads) continue;
    if (first < 0) first = i;
    last = i + 1;
  }
  if (first < 0) return {0, 0};
  return {first, last};
}

}  // namespace

std::pair<int, int> ScaledRowsOf(const Scaler& scaler, std::pair<int, int> sourceRows) {
  return TargetsOf(scaler.y, sourceRows);
}

std::pair<int, int> ScaledColumnsOf(const Scaler& scaler, std::pair<int, int> sourceColumns) {
  return TargetsOf(scaler.x, sourceColumns);
}

void ScaleRows(Scaler& scaler, const uint32_t* source, uint32_t* target, int targetPitch,
               int firstRow, int lastRow) {
  ScaleBox(scaler, source, target, targetPitch, {firstRow, lastRow}, {0, scaler.x.target});
}

void ScaleBox(Scaler& scaler, const uint32_t* source, uint32_t* target, int targetPitch,
              std::pair<int, int> rows, std::pair<int, int> columns) {
  const ScaleAxis& ax = scaler.x;
  const ScaleAxis& ay = scaler.y;
  const int sourceW = ax.source;
  const auto [firstColumn, lastColumn] = columns;
  if (firstColumn >= lastColumn) return;
  // The source columns the target columns read; the taps of later target
  // pixels never start or end before those of earlier ones.
  const int readFrom = ax.first[firstColumn];
  const int readTo = ax.first[lastColumn - 1] + ax.count[lastColumn - 1];
  for (int r = rows.first; r < rows.second; ++r) {
    // Vertical pass into one source-wide row.
    const uint32_t* line = source + size_t(ay.first[r]) * sourceW;
    const uint16_t* wy = ay.weights.data() + ay.offset[r];
    int taps = ay.count[r];
    // A pair with one zero weight is a plain copy of one source row. When the zero is the first
    // weight, that row is the next one (at the bottom edge of an enlargement, say), and it is then
    // read straight from the source.
    if (taps == 2 && wy[1] == 0) taps = 1;
    if (taps == 2 && wy[0] == 0) {
      line += sourceW;
      taps = 1;
    }
    if (taps > 1) {
      uint32_t* out = scaler.row.data();
      if (taps == 2) {
        const uint32_t* next = line + sourceW;
        // Pair weights sum to 256, so the second row's weight alone determines the blend.
        for (int i = readFrom; i < readTo; ++i) out[i] = Blend2(line[i], next[i], wy[1]);
      } else {
        for (int i = readFrom; i < readTo; ++i) {
          // Area weights also sum to 256, so each lane's total stays under 255 × 256 + 128 and
          // fits in 16 bits.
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
      // The filtered row is indexed by source column like a source row, so the horizontal pass
      // reads either the same way.
      line = out;
    }
    // Horizontal pass into the target row.
    uint32_t* out = target + size_t(r) * targetPitch;
    const int32_t* firsts = ax.first.data();
    const uint16_t* weights = ax.weights.data();
    if (ax.pairs) {
      for (int i = firstColumn; i < lastColumn; ++i) {
        const uint32_t* p = line + firsts[i];
        // Every target pixel of a pairs axis owns exactly two weights, so its second weight sits
        // at 2i + 1 without the offset.
        out[i] = Blend2(p[0], p[1], weights[2 * i + 1]);
      }
    } else {
      for (int i = firstColumn; i < lastColumn; ++i) {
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

DamageRect Letterbox(int windowWidth, int windowHeight) {
  DamageRect place{0, 0, windowWidth, windowHeight};
  // Compares the two shapes by cross-multiplying in 64 bits. For a 1200 × 800 picture in a 1920 ×
  // 1080 window, 1,536,000 > 1,296,000, so the place is 1620 wide, at x = 150.
  if (int64_t{windowWidth} * kScreenHeight > int64_t{windowHeight} * kScreenWidth) {
    // At least one pixel, so a tiny window never gets an empty place.
    place.w = std::max(1, int(int64_t{windowHeight} * kScreenWidth / kScreenHeight));
    place.x = (windowWidth - place.w) / 2;
  } else {
    place.h = std::max(1, int(int64_t{windowWidth} * kScreenHeight / kScreenWidth));
    place.y = (windowHeight - place.h) / 2;
  }
  return place;
}

std::vector<DamageRect> PresentDamage(PictureInWindow& picture, const uint32_t* back,
                                      const FrameDamage& damage, uint32_t* window, int pitch) {
  const DamageRect& place = picture.place;
  std::vector<DamageRect> whole;
  if (damage.full) whole.push_back({0, 0, kScreenWidth, kScreenHeight});
  const std::vector<DamageRect>& rects = damage.full ? whole : damage.rects;
  std::vector<DamageRect> written;
  uint32_t* origin = window + size_t(place.y) * size_t(pitch) + size_t(place.x);
  // At exactly the picture's size, rows are copied as they are, and each rect is moved by the
  // place's corner into window coordinates.
  if (place.w == kScreenWidth && place.h == kScreenHeight) {
    for (const DamageRect& rect : rects) {
      for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const uint32_t* from = back + size_t(y) * kScreenWidth + size_t(rect.x);
        std::copy(from, from + rect.w, origin + size_t(y) * size_t(pitch) + size_t(rect.x));
      }
      written.push_back({place.x + rect.x, place.y + rect.y, rect.w, rect.h});
    }
    return written;
  }
  Scaler& scaler = picture.scaler;
  // The filter is rebuilt only when the place's size changes, not on every present.
  if (scaler.x.target != place.w || scaler.y.target != place.h || scaler.x.source != kScreenWidth) {
    ScalerSetSize(scaler, kScreenWidth, kScreenHeight, place.w, place.h);
  }
  for (const DamageRect& rect : rects) {
    // A target pixel that reads any damaged source pixel is redrawn whole, so the written box can
    // reach beyond the damage scaled.
    auto rows = ScaledRowsOf(scaler, {rect.y, rect.y + rect.h});
    auto columns = ScaledColumnsOf(scaler, {rect.x, rect.x + rect.w});
    if (rows.first >= rows.second || columns.first >= columns.second) continue;
    ScaleBox(scaler, back, origin, pitch, rows, columns);
    written.push_back({place.x + columns.first, place.y + rows.first, columns.second - columns.first,
                       rows.second - rows.first});
  }
  return written;
}

}  // namespace kit
