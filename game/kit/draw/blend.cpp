// The row operations in their portable and vector forms, and the choice of
// form at run time. The vector forms work each channel in 16 bits, where
// s·a + d·(255−a) + 128 never exceeds 65,153, and divide by 255 with one high
// multiply by 257; the tests check that this equals the portable division for
// every source, target and alpha.
#include "kit/draw/blend.h"

#include <algorithm>

#include "kit/draw/pixels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define KIT_X86_ROWS 1
#include <immintrin.h>
#endif

namespace kit {
namespace {

void BlendPortable(const uint32_t* source, uint32_t* target, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t s = source[i];
    uint32_t d = target[i];
    uint32_t alpha = s >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t sc = (s >> shift) & 0xFF;
      uint32_t dc = (d >> shift) & 0xFF;
      out |= ((sc * alpha + dc * (255 - alpha) + 127) / 255) << shift;
    }
    target[i] = out;
  }
}

void CopyOpaquePortable(const uint32_t* source, uint32_t* target, int count) {
  for (int i = 0; i < count; ++i) target[i] = source[i] | 0xFF000000u;
}

// The rows of an image, run by run, with one form's blend and copy; each
// form instantiates it in its own function, so that the kernels inline.
template <class Form>
inline void DrawRunRowsIn(const RunRows& r, const Form& form) {
  const uint32_t* source = r.source;
  uint32_t* target = r.target - r.from;   // so that source + i and target + i are the same pixel
  const int from = r.from;
  const int to = r.from + r.count;
  if (from == 0 && to == r.sourceWidth) {
    // Whole rows: no run needs cutting.
    for (int row = 0; row < r.rows; ++row, source += r.sourceWidth, target += r.targetWidth) {
      const PixelRun* last = r.runs + r.rowRuns[row + 1];
      for (const PixelRun* run = r.runs + r.rowRuns[row]; run != last; ++run) {
        if (run->kind == RunKind::Opaque) {
          form.Copy(source + run->start, target + run->start, run->end - run->start);
        } else {
          form.Blend(source + run->start, target + run->start, run->end - run->start);
        }
      }
    }
    return;
  }
  for (int row = 0; row < r.rows; ++row, source += r.sourceWidth, target += r.targetWidth) {
    const PixelRun* run = r.runs + r.rowRuns[row];
    const PixelRun* last = r.runs + r.rowRuns[row + 1];
    if (from > 0) {
      run = std::partition_point(run, last, [from](const PixelRun& p) { return p.end <= from; });
    }
    for (; run != last && run->start < to; ++run) {
      int start = std::max<int>(run->start, from);
      int end = std::min<int>(run->end, to);
      if (run->kind == RunKind::Opaque) {
        form.Copy(source + start, target + start, end - start);
      } else {
        form.Blend(source + start, target + start, end - start);
      }
    }
  }
}

struct PortableForm {
  void Blend(const uint32_t* source, uint32_t* target, int count) const {
    BlendPortable(source, target, count);
  }
  void Copy(const uint32_t* source, uint32_t* target, int count) const {
    std::copy(source, source + count, target);
  }
};

void DrawRunRowsPortable(const RunRows& rows) { DrawRunRowsIn(rows, PortableForm{}); }

#ifdef KIT_X86_ROWS

// Four pixels: both halves widened to 16-bit channels, alpha spread over its
// pixel's four channels.
inline __m128i Blend4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i by257 = _mm_set1_epi16(257);
  __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
  __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
  __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF);
  __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF);
  __m128i tLo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sLo, aLo),
                                            _mm_mullo_epi16(dLo, _mm_sub_epi16(full, aLo))), half);
  __m128i tHi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sHi, aHi),
                                            _mm_mullo_epi16(dHi, _mm_sub_epi16(full, aHi))), half);
  __m128i out = _mm_packus_epi16(_mm_mulhi_epu16(tLo, by257), _mm_mulhi_epu16(tHi, by257));
  return _mm_or_si128(out, _mm_set1_epi32(int(0xFF000000u)));
}

void BlendSse2(const uint32_t* source, uint32_t* target, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), Blend4(s, d));
  }
  // The last one to three pixels one at a time through the same arithmetic.
  for (; i < count; ++i) {
    __m128i out = Blend4(_mm_cvtsi32_si128(int(source[i])), _mm_cvtsi32_si128(int(target[i])));
    target[i] = uint32_t(_mm_cvtsi128_si32(out));
  }
}

void CopyOpaqueSse2(const uint32_t* source, uint32_t* target, int count) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_or_si128(s, alpha));
  }
  for (; i < count; ++i) target[i] = source[i] | 0xFF000000u;
}

struct Sse2Form {
  void Blend(const uint32_t* source, uint32_t* target, int count) const {
    BlendSse2(source, target, count);
  }
  // Opaque runs are opaque already: forcing the alpha changes nothing.
  void Copy(const uint32_t* source, uint32_t* target, int count) const {
    CopyOpaqueSse2(source, target, count);
  }
};

__attribute__((flatten)) void DrawRunRowsSse2(const RunRows& rows) { DrawRunRowsIn(rows, Sse2Form{}); }

// The AVX2 form's constants, made once per call so that a loop over many
// short runs keeps them in registers.
struct Avx2Constants {
  __m256i bias;        // 128 in every byte
  __m256i alphaLo;     // each pixel's alpha byte into every byte of its channels' weights
  __m256i alphaHi;
  __m256i complement;  // a stays in the low byte of a weight, 255 − a in the high
  __m256i top;         // the top bit of every 16-bit lane
  __m256i by257;
  __m256i opaque;      // 0xFF000000 in every pixel
  __m256i lanes;       // 0, 1, ..., 7
};

__attribute__((target("avx2"))) inline Avx2Constants MakeAvx2Constants() {
  return {_mm256_set1_epi8(char(0x80)),
          _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,   //
                           3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7),
          _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,   //
                           11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15),
          _mm256_set1_epi16(int16_t(0xFF00)),
          _mm256_set1_epi16(int16_t(0x8000)),
          _mm256_set1_epi16(257),
          _mm256_set1_epi32(int(0xFF000000u)),
          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)};
}

// Eight pixels. Each channel's pair (s − 128, d − 128), as signed bytes, is
// weighed by the unsigned pair (a, 255 − a) in one multiply-add: the sum,
// s·a + d·(255−a) − 32,640, fits a 16-bit lane exactly, and flipping its top
// bit adds 32,768, which gives t.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i s, __m256i d, const Avx2Constants& c) {
  __m256i sb = _mm256_xor_si256(s, c.bias), db = _mm256_xor_si256(d, c.bias);
  // Unpacking and packing stay within each 128-bit lane, so the pixels come
  // back in their order.
  __m256i vLo = _mm256_unpacklo_epi8(sb, db), vHi = _mm256_unpackhi_epi8(sb, db);
  __m256i wLo = _mm256_xor_si256(_mm256_shuffle_epi8(s, c.alphaLo), c.complement);
  __m256i wHi = _mm256_xor_si256(_mm256_shuffle_epi8(s, c.alphaHi), c.complement);
  __m256i tLo = _mm256_xor_si256(_mm256_maddubs_epi16(wLo, vLo), c.top);
  __m256i tHi = _mm256_xor_si256(_mm256_maddubs_epi16(wHi, vHi), c.top);
  __m256i out = _mm256_packus_epi16(_mm256_mulhi_epu16(tLo, c.by257), _mm256_mulhi_epu16(tHi, c.by257));
  return _mm256_or_si256(out, c.opaque);
}

// The masked-off lanes of a last step of count pixels (fewer than eight) are
// neither read nor written.
__attribute__((target("avx2"))) inline __m256i LastStep(int count, const Avx2Constants& c) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), c.lanes);
}

__attribute__((target("avx2"))) inline void BlendAvx2(const uint32_t* source, uint32_t* target,
                                                      int count, const Avx2Constants& c) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), Blend8(s, d, c));
  }
  if (i < count) {
    __m256i mask = LastStep(count - i, c);
    __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i), mask);
    __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(target + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(target + i), mask, Blend8(s, d, c));
  }
}

__attribute__((target("avx2"))) void BlendAvx2(const uint32_t* source, uint32_t* target,
                                               int count) {
  BlendAvx2(source, target, count, MakeAvx2Constants());
}

__attribute__((target("avx2"))) void CopyOpaqueAvx2(const uint32_t* source, uint32_t* target,
                                                    int count) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_or_si256(s, alpha));
  }
  if (i < count) CopyOpaqueSse2(source + i, target + i, count - i);
}

struct Avx2Form {
  Avx2Constants c;
  __attribute__((target("avx2"))) void Blend(const uint32_t* source, uint32_t* target,
                                             int count) const {
    BlendAvx2(source, target, count, c);
  }
  __attribute__((target("avx2"))) void Copy(const uint32_t* source, uint32_t* target,
                                            int count) const {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i)));
    }
    if (i < count) {
      __m256i mask = LastStep(count - i, c);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(target + i), mask,
                             _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i), mask));
    }
  }
};

__attribute__((target("avx2"), flatten)) void DrawRunRowsAvx2(const RunRows& rows) {
  Avx2Form form{MakeAvx2Constants()};
  // Hidden from the compiler, which would otherwise make them again for
  // every run instead of keeping them in registers.
  Avx2Constants& c = form.c;
  asm("" : "+x"(c.bias), "+x"(c.alphaLo), "+x"(c.alphaHi), "+x"(c.complement), "+x"(c.top),
      "+x"(c.by257), "+x"(c.opaque), "+x"(c.lanes));
  DrawRunRowsIn(rows, form);
}

#endif

using RowFunction = void (*)(const uint32_t* source, uint32_t* target, int count);

struct RowForms {
  RowCode code;
  RowFunction blend;
  RowFunction copyOpaque;
  void (*drawRunRows)(const RunRows& rows);
};

RowForms FormsFor([[maybe_unused]] RowCode code) {
#ifdef KIT_X86_ROWS
  if (code == RowCode::Avx2) return {code, BlendAvx2, CopyOpaqueAvx2, DrawRunRowsAvx2};
  if (code == RowCode::Sse2) return {code, BlendSse2, CopyOpaqueSse2, DrawRunRowsSse2};
#endif
  return {RowCode::Portable, BlendPortable, CopyOpaquePortable, DrawRunRowsPortable};
}

bool Runs(RowCode code) {
  switch (code) {
    case RowCode::Portable: return true;
#ifdef KIT_X86_ROWS
    case RowCode::Sse2: return true;
    case RowCode::Avx2: return __builtin_cpu_supports("avx2");
#else
    default: return false;
#endif
  }
  return false;
}

RowCode BestCode() {
  if (Runs(RowCode::Avx2)) return RowCode::Avx2;
  if (Runs(RowCode::Sse2)) return RowCode::Sse2;
  return RowCode::Portable;
}

RowForms& Active() {
  static RowForms forms = FormsFor(BestCode());
  return forms;
}

}  // namespace

bool ForceRowCode(RowCode code) {
  if (!Runs(code)) return false;
  Active() = FormsFor(code);
  return true;
}

void ResetRowCode() { Active() = FormsFor(BestCode()); }

void DrawRunRows(const RunRows& rows) { Active().drawRunRows(rows); }

void CopyRowOpaque(const uint32_t* source, uint32_t* target, int count) {
  Active().copyOpaque(source, target, count);
}

void BlendRowWith(RowCode code, const uint32_t* source, uint32_t* target, int count) {
  FormsFor(Runs(code) ? code : RowCode::Portable).blend(source, target, count);
}

void CopyRowOpaqueWith(RowCode code, const uint32_t* source, uint32_t* target, int count) {
  FormsFor(Runs(code) ? code : RowCode::Portable).copyOpaque(source, target, count);
}

}  // namespace kit
