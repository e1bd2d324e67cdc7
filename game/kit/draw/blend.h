// The row operations images are drawn with, in a portable form and in vector
// forms for x86-64 (SSE2 everywhere, AVX2 where the processor has it). Every
// form gives the same bytes: a colour channel blended with alpha a is
// (s·a + d·(255−a) + 127) / 255, and the result is opaque.
#pragma once

#include <cstdint>

namespace kit {

enum class RowCode { Portable, Sse2, Avx2 };

// The best form this processor runs is used; the tests may force a lesser
// one (a form the processor cannot run is refused, and false returned).
bool ForceRowCode(RowCode code);
void ResetRowCode();   // back to the best form

// Copies count pixels with their alpha forced to 255.
void CopyRowOpaque(const uint32_t* source, uint32_t* target, int count);

struct PixelRun;
// Rows of an image drawn with transparency, run by run (see Pixels): of each
// source row the pixels [from, from + count).
struct RunRows {
  const PixelRun* runs;       // the image's runs
  const uint32_t* rowRuns;    // the first drawn row's index into them; rows + 1 entries
  const uint32_t* source;     // the first drawn row, from its first pixel
  int sourceWidth;            // pixels in a source row
  int rows;
  int from;
  int count;
  uint32_t* target;           // where the first row's pixel from goes
  int targetWidth;            // pixels in a target row
};
void DrawRunRows(const RunRows& rows);   // with the active form

// Each form on its own, for the tests (a form this build lacks falls back to
// the portable one).
void BlendRowWith(RowCode code, const uint32_t* source, uint32_t* target, int count);
void CopyRowOpaqueWith(RowCode code, const uint32_t* source, uint32_t* target, int count);

// One colour channel, (s·a + d·(255−a) + 127) / 255 computed as the vector
// forms do it: with t = s·a + d·(255−a) + 128, (t·257) >> 16.
constexpr uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t t = s * a + d * (255 - a) + 128;
  return (t * 257) >> 16;
}

}  // namespace kit
