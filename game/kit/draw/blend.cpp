// The row operations in their portable and vector forms, and the choice of
// form at run time. The vector forms widen each channel to 16 bits, where
// s·a + d·(255−a) + 128 never exceeds 65,153, and divide by 255 with one high
// multiply by 257; the tests check that this equals the portable division for
// every source, target and alpha.
#include "kit/draw/blend.h"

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

__attribute__((target("avx2"))) inline __m256i Blend8(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i by257 = _mm256_set1_epi16(257);
  // Unpacking and packing stay within each 128-bit lane, so the pixels come
  // back in their order.
  __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
  __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, 0xFF), 0xFF);
  __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, 0xFF), 0xFF);
  __m256i tLo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(sLo, aLo), _mm256_mullo_epi16(dLo, _mm256_sub_epi16(full, aLo))),
      half);
  __m256i tHi = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(sHi, aHi), _mm256_mullo_epi16(dHi, _mm256_sub_epi16(full, aHi))),
      half);
  __m256i out = _mm256_packus_epi16(_mm256_mulhi_epu16(tLo, by257), _mm256_mulhi_epu16(tHi, by257));
  return _mm256_or_si256(out, _mm256_set1_epi32(int(0xFF000000u)));
}

__attribute__((target("avx2"))) void BlendAvx2(const uint32_t* source, uint32_t* target,
                                               int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), Blend8(s, d));
  }
  if (i < count) {
    // The last one to seven pixels in one masked step: masked-off lanes are
    // neither read nor written.
    __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i), mask);
    __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(target + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(target + i), mask, Blend8(s, d));
  }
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

#endif

struct RowForms {
  RowCode code;
  RowFunction blend;
  RowFunction copyOpaque;
};

RowForms FormsFor(RowCode code) {
#ifdef KIT_X86_ROWS
  if (code == RowCode::Avx2) return {code, BlendAvx2, CopyOpaqueAvx2};
  if (code == RowCode::Sse2) return {code, BlendSse2, CopyOpaqueSse2};
#endif
  return {RowCode::Portable, BlendPortable, CopyOpaquePortable};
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

RowCode ActiveRowCode() { return Active().code; }

bool ForceRowCode(RowCode code) {
  if (!Runs(code)) return false;
  Active() = FormsFor(code);
  return true;
}

void ResetRowCode() { Active() = FormsFor(BestCode()); }

RowFunction ActiveBlend() { return Active().blend; }

void BlendRow(const uint32_t* source, uint32_t* target, int count) {
  Active().blend(source, target, count);
}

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
