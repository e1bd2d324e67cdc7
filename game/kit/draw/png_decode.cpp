// PNG decoding: the quick path (png_direct.cpp) for the well-formed files it
// knows, libpng's reading interface for everything else and as the
// reference: header, palette and transparency, then the rows pass by pass,
// all from bytes in memory.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/draw/pixels.h"

namespace kit {
namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->position) png_error(png, "truncated");
  std::memcpy(target, reader->data + reader->position, length);
  reader->position += length;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool DecodePngWithLibpng(const uint8_t* data, size_t size, Pixels& out) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader{data, size, 0};
  // Declared before setjmp so that a longjmp from libpng leaves it intact.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out.argb.clear();
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_cache_max(png, 256);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      size_t{width} * height > kMaxImagePixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  // Everything becomes 8-bit RGBA: palettes and low bit depths expanded, tRNS
  // turned into alpha, 16-bit scaled down, grey copied to all three channels.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  // Rows go straight into the 0xAARRGGBB words: B, G, R, A in memory on a
  // little-endian machine, A, R, G, B on a big-endian one.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
  } else {
    png_set_swap_alpha(png);
  }
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected row layout");

  // Each pass writes only its own pixels and every pixel belongs to exactly
  // one pass, so the storage need not be cleared first.
  out.argb.resize(size_t{width} * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(out.argb.data() + size_t{y} * width);
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows[y], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, Pixels& out) {
  return DecodePngDirect(data, size, out) || DecodePngWithLibpng(data, size, out);
}

void ApplyColourKeyRow(uint32_t* pixels, size_t count, ColourKey key) {
  if (!key.on) return;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i rgbBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keyRgb = _mm_set1_epi32(int(key.rgb));
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(pixels + i);
    const __m128i four = _mm_loadu_si128(at);
    const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(four, rgbBits), keyRgb);
    // The alpha bits of the keyed pixels cleared, the rest kept.
    _mm_storeu_si128(at, _mm_andnot_si128(_mm_andnot_si128(rgbBits, keyed), four));
  }
#endif
  for (; i < count; ++i) {
    if ((pixels[i] & 0x00FFFFFFu) == key.rgb) pixels[i] &= 0x00FFFFFFu;
  }
}

void ApplyColourKey(Pixels& pixels, ColourKey key) {
  ApplyColourKeyRow(pixels.argb.data(), pixels.argb.size(), key);
}

}  // namespace kit
