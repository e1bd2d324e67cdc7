// The quick PNG path: one whole-buffer inflate (libdeflate) and a row pass
// that undoes the filters and writes the kit's 0xAARRGGBB words. It accepts
// only files whose every chunk it reads is well formed and checked (lengths,
// names, CRCs, the zlib stream ending exactly with the image data) in the
// plain order IHDR, PLTE, tRNS, IDAT...; anything else (interlacing,
// ancillary chunks, a doubtful stream) it declines, and libpng decides. Its
// pixels are libpng's with the transforms png_decode.cpp asks for.
#include <libdeflate.h>

#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/draw/pixels.h"

namespace kit {
namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = Tag("IHDR"), kPLTE = Tag("PLTE"), kTRNS = Tag("tRNS"),
                   kIDAT = Tag("IDAT");

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Chunk {
  uint32_t name = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

class ChunkReader {
 public:
  ChunkReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The name of the next chunk, 0 when not even its header is there.
  uint32_t PeekName() const { return size_ - position_ < 8 ? 0 : Be32(data_ + position_ + 4); }
  // The next chunk, whole, with a valid name, length and CRC.
  bool Next(Chunk& chunk) {
    if (size_ - position_ < 12) return false;
    const uint8_t* head = data_ + position_;
    uint32_t length = Be32(head);
    if (length > 0x7FFFFFFFu || size_ - position_ - 12 < length) return false;
    for (int i = 4; i < 8; ++i) {
      if (!IsLetter(head[i])) return false;
    }
    if (libdeflate_crc32(0, head + 4, size_t{length} + 4) != Be32(head + 8 + length)) return false;
    chunk = {Be32(head + 4), head + 8, length};
    position_ += size_t{length} + 12;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 8;
};

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colour = 0;
  int channels = 0;
};

bool ReadHeader(const Chunk& chunk, Header& header) {
  if (chunk.name != kIHDR || chunk.length != 13) return false;
  const uint8_t* p = chunk.data;
  header.width = Be32(p);
  header.height = Be32(p + 4);
  header.depth = p[8];
  header.colour = p[9];
  if (p[10] != 0 || p[11] != 0 || p[12] != 0) return false;   // interlaced: libpng's
  if (header.width == 0 || header.height == 0 || header.width > uint32_t(kMaxImageSide) ||
      header.height > uint32_t(kMaxImageSide) ||
      size_t{header.width} * header.height > kMaxImagePixels) {
    return false;
  }
  int d = header.depth;
  switch (header.colour) {
    case 0: header.channels = 1; return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case 2: header.channels = 3; return d == 8 || d == 16;
    case 3: header.channels = 1; return d == 1 || d == 2 || d == 4 || d == 8;
    case 4: header.channels = 2; return d == 8 || d == 16;
    case 6: header.channels = 4; return d == 8 || d == 16;
    default: return false;
  }
}

// libpng's bound on one IDAT chunk: the larger of the chunk allowance and
// the image's filtered size with zlib's worst-case overhead.
size_t IdatLimit(const Header& header) {
  constexpr size_t kMax31 = 0x7FFFFFFFu;
  size_t rowFactor = size_t{header.width} * header.channels * (header.depth > 8 ? 2 : 1) + 1;
  size_t limit = size_t{header.height} * rowFactor;
  size_t blockFactor = rowFactor > 32566 ? 32566 : rowFactor;
  limit += 6 + 5 * (limit / blockFactor + 1);
  if (limit > kMax31) limit = kMax31;
  return limit > kMaxPngChunkBytes ? limit : kMaxPngChunkBytes;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
uint32_t Scale16(uint32_t v) { return (v * 255 + 32895) >> 16; }

uint8_t AverageFloor(uint8_t a, uint8_t b) { return uint8_t((unsigned{a} + b) >> 1); }
uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  int pa = b - c, pb = a - c;
  int pc = pa + pb;
  pa = pa < 0 ? -pa : pa;
  pb = pb < 0 ? -pb : pb;
  pc = pc < 0 ? -pc : pc;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

alignas(16) constexpr uint8_t kZeroRow[size_t{kMaxImageSide} * 8] = {};

// Undoes one row's filter in place for any pixel size; prev is the row
// above, already reconstructed.
bool UnfilterRow(int filter, uint8_t* row, const uint8_t* prev, size_t bytes, size_t bpp) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (size_t i = bpp; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < bytes; ++i) row[i] = uint8_t(row[i] + AverageFloor(row[i - bpp], prev[i]));
      return true;
    case 4:
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + prev[i]);
      for (size_t i = bpp; i < bytes; ++i) {
        row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      }
      return true;
    default: return false;
  }
}

// The 8-bit RGBA rows, the form of every delivered picture: each row is
// reconstructed straight into its place in the kit's storage, B, G, R, A in
// memory (the little-endian 0xAARRGGBB). The filters work byte by byte on
// the same channel of neighbouring pixels, so reordering every pixel's bytes
// before undoing them gives the reordered result. src may lie a few bytes
// after dst in the same buffer: every step reads its source before it
// writes, and writes only below what it has read.
uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu); }
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Byte-wise sums and floor averages of four bytes in a word.
uint32_t AddBytes(uint32_t x, uint32_t y) {
  return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
}
uint32_t AverageBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

#if defined(__SSE2__)
__m128i SwapRedBlue(__m128i v) {
  const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
  __m128i rb = _mm_and_si128(v, redBlue);
  return _mm_or_si128(_mm_andnot_si128(redBlue, v),
                      _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16)));
}
__m128i Load4(const uint8_t* p) { return _mm_cvtsi32_si128(int(Load32(p))); }
__m128i PaethPredict(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a16 = _mm_unpacklo_epi8(a, zero), b16 = _mm_unpacklo_epi8(b, zero),
          c16 = _mm_unpacklo_epi8(c, zero);
  __m128i p = _mm_sub_epi16(b16, c16), q = _mm_sub_epi16(a16, c16);
  __m128i r = _mm_add_epi16(p, q);
  __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p));
  __m128i pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q));
  __m128i pc = _mm_max_epi16(r, _mm_sub_epi16(zero, r));
  __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
  __m128i takeA = _mm_cmpeq_epi16(pa, least);
  __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(pb, least));
  __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
  __m128i chosen = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a16), _mm_and_si128(takeB, b16)),
                                _mm_and_si128(takeC, c16));
  return _mm_packus_epi16(chosen, zero);
}
#endif

bool RgbaRow(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t width) {
  size_t bytes = width * 4, i = 0;
  switch (filter) {
    case 0:
#if defined(__SSE2__)
      for (; i + 16 <= bytes; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), SwapRedBlue(x));
      }
#endif
      for (; i < bytes; i += 4) Store32(dst + i, SwapRedBlue(Load32(src + i)));
      return true;
    case 1: {
      uint32_t left = 0;
#if defined(__SSE2__)
      __m128i carry = _mm_setzero_si128();
      for (; i + 16 <= bytes; i += 16) {
        __m128i x = SwapRedBlue(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
        carry = _mm_shuffle_epi32(x, 0xFF);
      }
      left = uint32_t(_mm_cvtsi128_si32(carry));
#endif
      for (; i < bytes; i += 4) {
        left = AddBytes(SwapRedBlue(Load32(src + i)), left);
        Store32(dst + i, left);
      }
      return true;
    }
    case 2:
#if defined(__SSE2__)
      for (; i + 16 <= bytes; i += 16) {
        __m128i x = SwapRedBlue(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(x, above));
      }
#endif
      for (; i < bytes; i += 4) Store32(dst + i, AddBytes(SwapRedBlue(Load32(src + i)), Load32(prev + i)));
      return true;
    case 3: {
      uint32_t left = 0;
      for (; i < bytes; i += 4) {
        left = AddBytes(SwapRedBlue(Load32(src + i)), AverageBytes(left, Load32(prev + i)));
        Store32(dst + i, left);
      }
      return true;
    }
    case 4: {
#if defined(__SSE2__)
      __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
      for (; i < bytes; i += 4) {
        __m128i up = Load4(prev + i);
        __m128i x = SwapRedBlue(Load4(src + i));
        left = _mm_add_epi8(x, PaethPredict(left, up, upLeft));
        Store32(dst + i, uint32_t(_mm_cvtsi128_si32(left)));
        upLeft = up;
      }
#else
      uint8_t left[4] = {}, upLeft[4] = {};
      for (; i < bytes; i += 4) {
        uint8_t x[4];
        Store32(x, SwapRedBlue(Load32(src + i)));
        for (int k = 0; k < 4; ++k) {
          uint8_t up = prev[i + k];
          left[k] = uint8_t(x[k] + Paeth(left[k], up, upLeft[k]));
          upLeft[k] = up;
        }
        std::memcpy(dst + i, left, 4);
      }
#endif
      return true;
    }
    default: return false;
  }
}

// One reconstructed row of any other form into 0xAARRGGBB words, as libpng
// expands it: palettes through their table, grey copied to all three
// channels, low depths scaled up, 16 bits rounded down to 8, a tRNS colour
// (compared at the file's depth) made transparent, alpha 255 where the file
// has none.
struct Form {
  Header header;
  uint32_t palette[256];
  bool keyed = false;   // a tRNS colour for grey or RGB
  uint32_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
};

void ConvertRow(const Form& form, const uint8_t* row, uint32_t* out) {
  const Header& h = form.header;
  size_t width = h.width;
  if (h.depth < 8) {
    int depth = h.depth;
    uint32_t mask = (1u << depth) - 1;
    uint32_t scale = 255 / mask;
    for (size_t x = 0; x < width; ++x) {
      size_t bit = x * depth;
      uint32_t v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
      if (h.colour == 3) {
        out[x] = form.palette[v];
      } else {
        uint32_t alpha = form.keyed && v == form.keyGrey ? 0 : 255;
        uint32_t g = v * scale;
        out[x] = Argb(alpha, g, g, g);
      }
    }
    return;
  }
  bool wide = h.depth == 16;
  auto sample = [&](size_t index) { return wide ? Be16(row + index * 2) : uint32_t{row[index]}; };
  auto eight = [&](uint32_t v) { return wide ? Scale16(v) : v; };
  for (size_t x = 0; x < width; ++x) {
    size_t base = x * h.channels;
    switch (h.colour) {
      case 0: {
        uint32_t v = sample(base);
        uint32_t g = eight(v);
        out[x] = Argb(form.keyed && v == form.keyGrey ? 0 : 255, g, g, g);
        break;
      }
      case 2: {
        uint32_t r = sample(base), g = sample(base + 1), b = sample(base + 2);
        bool clear = form.keyed && r == form.keyRed && g == form.keyGreen && b == form.keyBlue;
        out[x] = Argb(clear ? 0 : 255, eight(r), eight(g), eight(b));
        break;
      }
      case 3: out[x] = form.palette[row[x]]; break;
      case 4: {
        uint32_t g = eight(sample(base));
        out[x] = Argb(eight(sample(base + 1)), g, g, g);
        break;
      }
      default:
        out[x] = Argb(eight(sample(base + 3)), eight(sample(base)), eight(sample(base + 1)),
                      eight(sample(base + 2)));
        break;
    }
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates exactly `size` bytes from the whole of `in`: a shorter or longer
// result, trailing bytes or a bad check all decline.
bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
  // zlib honours a window smaller than 32 KiB and refuses distances past it;
  // libdeflate does not look, so such streams are left to libpng.
  if (inSize < 2 || (in[0] >> 4) != 7) return false;
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return false;
  size_t used = 0;
  return libdeflate_zlib_decompress_ex(d.get(), in, inSize, out, size, &used, nullptr) ==
             LIBDEFLATE_SUCCESS &&
         used == inSize;
}

}  // namespace

bool DecodePngDirect(const uint8_t* data, size_t size, Pixels& out) {
  if constexpr (std::endian::native != std::endian::little) return false;
  static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  ChunkReader reader(data, size);
  Chunk chunk;
  Form form{};
  Header& h = form.header;
  if (!reader.Next(chunk) || !ReadHeader(chunk, h)) return false;

  // The chunks before the image data: a palette, then transparency, nothing else.
  bool havePalette = false, haveTransparency = false;
  int paletteSize = 0;
  for (;;) {
    if (!reader.Next(chunk)) return false;
    if (chunk.name == kIDAT) break;
    if (chunk.name == kPLTE && h.colour == 3 && !havePalette) {
      if (chunk.length == 0 || chunk.length % 3 != 0 || chunk.length / 3 > (1u << h.depth)) return false;
      paletteSize = int(chunk.length / 3);
      for (int i = 0; i < 256; ++i) form.palette[i] = Argb(255, 0, 0, 0);
      for (int i = 0; i < paletteSize; ++i) {
        const uint8_t* p = chunk.data + 3 * i;
        form.palette[i] = Argb(255, p[0], p[1], p[2]);
      }
      havePalette = true;
    } else if (chunk.name == kTRNS && !haveTransparency) {
      uint32_t mask = h.depth == 16 ? 0xFFFFu : (1u << h.depth) - 1;
      if (h.colour == 3) {
        if (!havePalette || chunk.length == 0 || chunk.length > uint32_t(paletteSize)) return false;
        for (uint32_t i = 0; i < chunk.length; ++i) {
          form.palette[i] = (form.palette[i] & 0x00FFFFFFu) | uint32_t{chunk.data[i]} << 24;
        }
      } else if (h.colour == 0 && chunk.length == 2) {
        form.keyed = true;
        form.keyGrey = Be16(chunk.data) & mask;
      } else if (h.colour == 2 && chunk.length == 6) {
        form.keyed = true;
        form.keyRed = Be16(chunk.data) & mask;
        form.keyGreen = Be16(chunk.data + 2) & mask;
        form.keyBlue = Be16(chunk.data + 4) & mask;
      } else {
        return false;
      }
      haveTransparency = true;
    } else {
      return false;
    }
  }
  if (h.colour == 3 && !havePalette) return false;

  // The run of image data chunks; the stream must end exactly where it does.
  size_t limit = IdatLimit(h);
  const uint8_t* stream = chunk.data;
  size_t streamSize = chunk.length;
  std::vector<uint8_t> joined;
  if (chunk.length > limit) return false;
  while (reader.PeekName() == kIDAT) {
    if (!reader.Next(chunk) || chunk.length > limit) return false;
    if (chunk.length == 0) continue;
    if (joined.empty()) joined.assign(stream, stream + streamSize);
    joined.insert(joined.end(), chunk.data, chunk.data + chunk.length);
    stream = joined.data();
    streamSize = joined.size();
  }

  size_t width = h.width, height = h.height;
  size_t pixelBits = size_t(h.channels) * size_t(h.depth);
  size_t rowBytes = (width * pixelBits + 7) / 8;
  size_t stride = rowBytes + 1;
  size_t pixelBytes = (pixelBits + 7) / 8;

  if (h.colour == 6 && h.depth == 8) {
    // Inflated into the pixels' own storage, a filter byte more a row, then
    // each row moved down into place as it is reconstructed.
    out.argb.resize(width * height + (height + 3) / 4);
    auto* base = reinterpret_cast<uint8_t*>(out.argb.data());
    if (!Inflate(stream, streamSize, base, stride * height)) {
      out.argb.clear();
      return false;
    }
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* src = base + y * stride;
      uint8_t* dst = base + y * rowBytes;
      const uint8_t* prev = y ? dst - rowBytes : kZeroRow;
      if (!RgbaRow(src[0], src + 1, dst, prev, width)) {
        out.argb.clear();
        return false;
      }
    }
    out.argb.resize(width * height);
  } else {
    PixelStore raw((stride * height + 3) / 4);
    auto* bytes = reinterpret_cast<uint8_t*>(raw.data());
    if (!Inflate(stream, streamSize, bytes, stride * height)) return false;
    out.argb.resize(width * height);
    for (size_t y = 0; y < height; ++y) {
      uint8_t* row = bytes + y * stride;
      const uint8_t* prev = y ? row - stride + 1 : kZeroRow;
      if (!UnfilterRow(row[0], row + 1, prev, rowBytes, pixelBytes)) {
        out.argb.clear();
        return false;
      }
      ConvertRow(form, row + 1, out.argb.data() + y * width);
    }
  }
  out.width = int(width);
  out.height = int(height);
  return true;
}

}  // namespace kit
