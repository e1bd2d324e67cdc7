// Decoded pictures as the kit draws them, and the PNG decoding that makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/big_buffer.h"

namespace kit {

// Pixels left uncleared when sized, large ones in storage of their own.
using PixelStore = std::vector<uint32_t, BigBufferAllocator<uint32_t>>;

// A stretch of one row of an image that draws alike with transparency:
// copied or blended (clear stretches are left out). Blended stretches may
// hold a few clear or opaque pixels, which blending leaves as they would be.
enum class RunKind : uint8_t { Clear, Opaque, Blend };
struct PixelRun {
  uint16_t start = 0;
  uint16_t end = 0;   // one past the last pixel
  RunKind kind = RunKind::Blend;
};

// The colour key: pixels of exactly this RGB become transparent (alpha 0, the
// RGB kept, so an opaque draw still shows them).
struct ColourKey {
  bool on = false;
  uint32_t rgb = 0;
};

// Decoded pixels, 0xAARRGGBB row by row; shared by a sheet, its frames and
// the sub-images cut from them, and by every request of the same file. The
// runs of each row and whether every pixel is opaque are found once, after
// decoding and the colour key (PrepareForDrawing), so drawing never scans
// the alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  PixelStore argb;
  bool opaque = false;
  std::vector<PixelRun> runs;        // row by row, left to right
  std::vector<uint32_t> rowRuns;     // index of each row's first run; height + 1 entries
};
// Applies the colour key, if any, to each row just before looking at it:
// one pass over the pixels rather than two.
void PrepareForDrawing(Pixels& pixels, ColourKey key = {});

// Limits that keep a hostile file from exhausting memory or time. The back
// buffer is 1200 x 800 and no picture of a scene needs more than it; an image
// larger than 4096 on a side or than 4 M pixels (16 MB decoded) is refused
// from its header, before its pixels are allocated, as a damaged file is.
constexpr size_t kMaxImageFileBytes = 64u << 20;
constexpr int kMaxImageSide = 4096;
constexpr size_t kMaxImagePixels = size_t{2048} * 2048;

// The most any chunk but the image data may hold (libpng's allowance).
constexpr size_t kMaxPngChunkBytes = 8u << 20;

// Decodes a PNG held in memory (any colour type and bit depth) into 32-bit
// pixels with alpha. False for anything malformed, truncated or over the limits.
bool DecodePng(const uint8_t* data, size_t size, Pixels& out);
// Its two ways: the quick path, which declines (false) whatever it does not
// know to be well formed, leaving the verdict to libpng; and libpng itself,
// which decides every file and is the reference the quick path matches.
bool DecodePngDirect(const uint8_t* data, size_t size, Pixels& out);
bool DecodePngWithLibpng(const uint8_t* data, size_t size, Pixels& out);

void ApplyColourKey(Pixels& pixels, ColourKey key);
void ApplyColourKeyRow(uint32_t* pixels, size_t count, ColourKey key);

}  // namespace kit
