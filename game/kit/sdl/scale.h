// Filtered scaling of the back buffer into a window of another size:
// bilinear when enlarging, area averaging when shrinking, in fixed point.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/backend.h"
#include "kit/session.h"

namespace kit {

// The filter of one axis: for each target pixel, the first source pixel it
// reads, how many it reads and their weights, which sum to exactly 256 so
// that two channels packed in one 32-bit word never overflow into each other.
// Enlarging always reads two pixels (pairs).
struct ScaleAxis {
  int source = 0;
  int target = 0;
  std::vector<int32_t> first;
  std::vector<int32_t> offset;   // into weights
  std::vector<uint16_t> count;
  std::vector<uint16_t> weights;
  bool pairs = false;
};

struct Scaler {
  ScaleAxis x;
  ScaleAxis y;
  std::vector<uint32_t> row;   // one source-wide row after the vertical pass
};

// Prepares the filter from a source of sourceW x sourceH to targetW x targetH.
void ScalerSetSize(Scaler& scaler, int sourceW, int sourceH, int targetW, int targetH);

// The target rows [first, last) that read any of the source rows [first, last),
// and the same for columns.
std::pair<int, int> ScaledRowsOf(const Scaler& scaler, std::pair<int, int> sourceRows);
std::pair<int, int> ScaledColumnsOf(const Scaler& scaler, std::pair<int, int> sourceColumns);

// Writes target rows [firstRow, lastRow) from 0xAARRGGBB source pixels (rows
// of sourceW) into target (pitch in pixels); alpha is filtered like the rest.
void ScaleRows(Scaler& scaler, const uint32_t* source, uint32_t* target, int targetPitch,
               int firstRow, int lastRow);
// The same for the target pixels of rows [first, last) and columns [first, last) only.
void ScaleBox(Scaler& scaler, const uint32_t* source, uint32_t* target, int targetPitch,
              std::pair<int, int> rows, std::pair<int, int> columns);

// A picture of 1200 x 800 shown in a window: the place it takes, and the
// filter that fits it there when that is not exactly its own size.
struct PictureInWindow {
  DamageRect place;
  Scaler scaler;   // set for place's size while it differs from the picture's
};

// Where the back buffer goes in a window of the given size: as large as fits
// with its shape kept, centred.
DamageRect Letterbox(int windowWidth, int windowHeight);

// Writes the damaged parts of the back buffer into the window's pixels
// (32-bit xRGB, pitch in pixels), at 1:1 or through the filter, and returns
// the window rectangles written. Full damage writes the whole picture.
std::vector<DamageRect> PresentDamage(PictureInWindow& picture, const uint32_t* back,
                                      const FrameDamage& damage, uint32_t* window, int pitch);

}  // namespace kit
