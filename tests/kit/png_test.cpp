// PNG decoding: every colour type and bit depth, and files that are broken,
// truncated or too large.
#include "kit_test_util.h"

#include <png.h>

#include <algorithm>
#include <chrono>

#include "kit/draw/pixels.h"
#include "kit/loader.h"

namespace {

// Decodes through kit::DecodePng, failing the test on refusal, and copies the ARGB pixels into a
// plain vector so they can be compared.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& bytes) {
  kit::Pixels pixels;
  EXPECT_TRUE(kit::DecodePng(bytes.data(), bytes.size(), pixels));
  return {pixels.argb.begin(), pixels.argb.end()};
}

// Builds one raw row from sample values; each int is cut down to a byte.
std::vector<uint8_t> Row(std::initializer_list<int> samples) {
  return std::vector<uint8_t>(samples.begin(), samples.end());
}

TEST(PngDecode, PaletteWithTransparencyEntries) {
  PngFixture png;
  png.width = 4;
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  png.paletteAlpha = {0, 128};   // entries 2 and 3 stay opaque
  png.rows = {Row({0, 1, 2, 3})};
  // Alpha sits in the top byte. Index 0 is red with alpha 0, index 1 is green with alpha 128
  // (0x80), and indices past the tRNS entries are opaque.
  EXPECT_EQ(Decode(EncodePng(png)),
            (std::vector<uint32_t>{0x00FF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFF0A141Eu}));
}

TEST(PngDecode, PaletteOfLowBitDepths) {
  for (int depth : {1, 2, 4}) {
    PngFixture png;
    png.width = 2;
    png.colourType = PNG_COLOR_TYPE_PALETTE;
    png.bitDepth = depth;
    png.palette = {1, 2, 3, 4, 5, 6};
    // The first pixel is index 0, the second index 1, packed from the top bit.
    png.rows = {Row({depth == 1 ? 0x40 : depth == 2 ? 0x10 : 0x01})};
    // Both depths decode to the same two palette colours, each with alpha 0xFF.
    EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0xFF010203u, 0xFF040506u})) << depth;
  }
}

TEST(PngDecode, GreyOfEveryBitDepth) {
  struct Case {
    int depth;
    std::vector<uint8_t> row;
    std::vector<uint32_t> expected;
  };
  // Low depths are scaled to 8 bits by the sample's share of its maximum. At depth 2 the row 0x60
  // holds samples 1 and 2, and 1 * 255 / 3 = 85 = 0x55. At depth 16 only the high byte of each
  // sample survives, so 0x8000 gives 0x80.
  std::vector<Case> cases = {
      {1, {0x40}, {0xFF000000u, 0xFFFFFFFFu}},
      {2, {0x60}, {0xFF555555u, 0xFFAAAAAAu}},               // 1 and 2 of 3
      {4, {0x5F}, {0xFF555555u, 0xFFFFFFFFu}},               // 5 and 15 of 15
      {8, {0x00, 0x7F}, {0xFF000000u, 0xFF7F7F7Fu}},
      {16, {0xFF, 0xFF, 0x80, 0x00}, {0xFFFFFFFFu, 0xFF808080u}},   // big-endian samples
  };
  for (const Case& c : cases) {
    PngFixture png;
    png.width = 2;
    png.colourType = PNG_COLOR_TYPE_GRAY;
    png.bitDepth = c.depth;
    png.rows = {c.row};
    EXPECT_EQ(Decode(EncodePng(png)), c.expected) << c.depth;
  }
}

TEST(PngDecode, GreyWithTransparentValue) {
  PngFixture png;
  png.width = 2;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.transparentColour = std::vector<uint16_t>{7};
  png.rows = {Row({7, 8})};
  // Only the sample equal to the key, 7, becomes clear; it keeps its grey in the colour bits.
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0x00070707u, 0xFF080808u}));
}

TEST(PngDecode, GreyWithAlpha) {
  PngFixture png;
  png.width = 2;
  png.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Each pair is (grey, alpha): (10, 0) is fully clear and (200, 255) is opaque. At 16 bits the
  // high bytes 0x12 and 0xFF are the ones kept.
  png.rows = {Row({10, 0, 200, 255})};
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0x000A0A0Au, 0xFFC8C8C8u}));
  png.bitDepth = 16;
  png.rows = {Row({0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})};
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0xFF121212u, 0x00FFFFFFu}));
}

TEST(PngDecode, RgbEightAndSixteenBits) {
  PngFixture png;
  png.width = 2;
  png.colourType = PNG_COLOR_TYPE_RGB;
  png.rows = {Row({1, 2, 3, 250, 251, 252})};
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0xFF010203u, 0xFFFAFBFCu}));
  png.bitDepth = 16;
  // 16-bit samples keep their high byte, so 0x0100 becomes 0x01 and 0x8000 becomes 0x80.
  png.rows = {Row({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00})};
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0xFF010203u, 0xFFFF0080u}));
}

TEST(PngDecode, RgbWithTransparentColour) {
  PngFixture png;
  png.width = 2;
  png.colourType = PNG_COLOR_TYPE_RGB;
  png.transparentColour = std::vector<uint16_t>{1, 255, 12};
  png.rows = {Row({1, 255, 12, 1, 255, 13})};
  // The second pixel misses the key by one in blue and stays opaque.
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0x0001FF0Cu, 0xFF01FF0Du}));
}

TEST(PngDecode, RgbaEightAndSixteenBits) {
  PngFixture png;
  png.width = 2;
  png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  png.rows = {Row({1, 2, 3, 4, 5, 6, 7, 255})};
  // RGBA samples are reordered into 0xAARRGGBB, so (1, 2, 3, 4) becomes 0x04010203.
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0x04010203u, 0xFF050607u}));
  png.bitDepth = 16;
  png.rows = {Row({0x01, 0, 0x02, 0, 0x03, 0, 0x80, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF})};
  EXPECT_EQ(Decode(EncodePng(png)), (std::vector<uint32_t>{0x80010203u, 0xFFFF0000u}));
}

TEST(PngDecode, InterlacedImagesDecodeLikePlainOnes) {
  PngFixture png;
  // A 9 x 9 image has pixels in all seven Adam7 passes.
  png.width = 9;
  png.height = 9;
  png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < 9; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), 7, 255});
    png.rows.push_back(row);
  }
  std::vector<uint32_t> plain = Decode(EncodePng(png));
  png.interlaced = true;
  EXPECT_EQ(Decode(EncodePng(png)), plain);
  // Pixel (3, 4) has red 3 * 20 = 60 = 0x3C, green 4 * 20 = 80 = 0x50 and blue 7. This shows the
  // plain decode itself is right, not merely equal to the interlaced one.
  EXPECT_EQ(plain[4 * 9 + 3], 0xFF3C5007u);
}

TEST(PngDecode, ColourKeyMakesExactMatchesTransparent) {
  kit::Pixels pixels;
  pixels.width = 3;
  pixels.height = 1;
  pixels.argb = {0xFF01FF0Cu, 0xFF01FF0Du, 0x8001FF0Cu};
  // A default ColourKey is off.
  kit::ApplyColourKey(pixels, {});   // off: nothing changes
  EXPECT_EQ(pixels.argb[0], 0xFF01FF0Cu);
  // Only pixels whose RGB matches the key exactly are cleared, whatever their alpha. The alpha is
  // zeroed and the RGB kept.
  kit::ApplyColourKey(pixels, {true, 0x01FF0Cu});
  EXPECT_EQ(std::vector<uint32_t>(pixels.argb.begin(), pixels.argb.end()),
            (std::vector<uint32_t>{0x0001FF0Cu, 0xFF01FF0Du, 0x0001FF0Cu}));
}

TEST(PngDecode, ColourKeyAtEveryPlaceOfRowsOfEveryLength) {
  const kit::ColourKey key{true, 0x01FF0Cu};
  // Lengths from 0 to 19, with the key at every index, exercise ApplyColourKeyRow for each row
  // length and position.
  for (size_t length = 0; length <= 19; ++length) {
    for (size_t keyed = 0; keyed < std::max<size_t>(length, 1); ++keyed) {
      // The key at one place, near misses and other alphas around it.
      std::vector<uint32_t> row(length);
      // Every third pixel is 0x7F01FF0D, one off the key in blue. The others count up from
      // 0xFF00FF0C and never match, because adding i below 20 leaves their red at 0.
      for (size_t i = 0; i < length; ++i) row[i] = i % 3 == 0 ? 0x7F01FF0Du : 0xFF00FF0Cu + uint32_t(i);
      // The keyed pixel alternates between alpha 0x80 and 0xFF, so the match must ignore alpha.
      if (length > 0) row[keyed] = (keyed % 2 ? 0x80000000u : 0xFF000000u) | key.rgb;
      std::vector<uint32_t> expected = row;
      for (uint32_t& pixel : expected) {
        // The expected row is worked out here by the same rule, independently of the kit.
        if ((pixel & 0x00FFFFFFu) == key.rgb) pixel &= 0x00FFFFFFu;
      }
      kit::ApplyColourKeyRow(row.data(), row.size(), key);
      EXPECT_EQ(row, expected) << "length " << length << ", key at " << keyed;
    }
  }
}

// A row's stretches: every pixel not clear lies in exactly one, in order; an
// opaque stretch holds opaque pixels only; with the colour key applied first.
TEST(PngDecode, StretchesCoverEveryVisiblePixelAndOpaqueOnesHoldNothingElse) {
  // The four kinds are clear, opaque, half-alpha, and opaque in the key colour; the last becomes
  // clear once the key is applied.
  const uint32_t kinds[] = {0x00102030u, 0xFF102030u, 0x80102030u, 0xFF01FF0Cu};
  for (int pattern = 0; pattern < 60; ++pattern) {
    kit::Pixels pixels;
    pixels.width = 37 + pattern % 11;
    pixels.height = 3;
    pixels.argb.resize(size_t(pixels.width) * pixels.height);
    // Stretches of every kind and of lengths that fall on and off blocks of pixels.
    uint32_t seed = uint32_t(pattern) * 2654435761u + 1;
    for (size_t i = 0; i < pixels.argb.size();) {
      seed = seed * 1103515245u + 12345u;
      size_t run = 1 + (seed >> 16) % 19;
      uint32_t kind = kinds[(seed >> 8) % 4];
      for (size_t j = 0; j < run && i < pixels.argb.size(); ++j, ++i) pixels.argb[i] = kind;
    }
    kit::PrepareForDrawing(pixels, {true, 0x01FF0Cu});
    // rowRuns holds one start index into runs per row, plus a final end. Row y's runs therefore
    // run from rowRuns[y] up to rowRuns[y + 1].
    ASSERT_EQ(pixels.rowRuns.size(), size_t(pixels.height) + 1);
    bool allOpaque = true;
    for (int y = 0; y < pixels.height; ++y) {
      const uint32_t* row = pixels.argb.data() + size_t(y) * pixels.width;
      std::vector<int> covered(size_t(pixels.width), 0);
      int last = 0;
      for (uint32_t r = pixels.rowRuns[size_t(y)]; r < pixels.rowRuns[size_t(y) + 1]; ++r) {
        const kit::PixelRun& run = pixels.runs[r];
        // Runs within a row must be ordered, non-empty, non-overlapping, and inside the width.
        ASSERT_LE(last, int(run.start));
        ASSERT_LT(run.start, run.end);
        ASSERT_LE(int(run.end), pixels.width);
        last = run.end;
        for (int x = run.start; x < run.end; ++x) {
          ++covered[size_t(x)];
          if (run.kind == kit::RunKind::Opaque) {
            EXPECT_EQ(row[x] >> 24, 255u) << "pattern " << pattern << " row " << y << " x " << x;
          }
        }
      }
      for (int x = 0; x < pixels.width; ++x) {
        allOpaque = allOpaque && row[x] >> 24 == 255;
        // A pixel has the key's RGB exactly when it is clear and is not the original clear kind.
        // That proves the key was applied to every 0xFF01FF0C pixel and to nothing else.
        EXPECT_EQ((row[x] & 0x00FFFFFFu) == 0x01FF0Cu, row[x] >> 24 == 0 && row[x] != 0x00102030u)
            << "the key applied, pattern " << pattern;
        // Each visible pixel must lie in exactly one run.
        if (row[x] >> 24 != 0) {
          EXPECT_EQ(covered[size_t(x)], 1) << "pattern " << pattern << " x " << x;
        }
      }
    }
    // opaque must be set exactly when every pixel of the image has alpha 255.
    EXPECT_EQ(pixels.opaque, allOpaque);
  }
}

TEST(PngBroken, HandMadeFileDecodes) {
  // The helper itself: a 1 x 1 RGBA image (filter byte 0, then the pixel).
  std::vector<uint8_t> png = HandMadePng(1, 1, 8, 6, {0, 9, 8, 7, 255});
  // The filter byte 0 leaves the bytes as they are, so 9, 8, 7, 255 decode to 0xFF090807.
  EXPECT_EQ(Decode(png), (std::vector<uint32_t>{0xFF090807u}));
}

TEST(PngBroken, EveryTruncationFails) {
  PngFixture fixture;
  fixture.width = 5;
  fixture.height = 5;
  fixture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  fixture.rows.assign(5, std::vector<uint8_t>(20, 77));
  std::vector<uint8_t> png = EncodePng(fixture);
  // IEND is 12 bytes: a length, the name and a CRC, with no data.
  size_t iend = png.size() - 12;   // the image data ends where IEND begins
  // Every prefix that stops before IEND, starting from the empty one, must be refused.
  for (size_t length = 0; length < iend; ++length) {
    kit::Pixels pixels;
    EXPECT_FALSE(kit::DecodePng(png.data(), length, pixels)) << length;
  }
}

TEST(PngBroken, FlippedBytesNeverCrash) {
  PngFixture fixture;
  fixture.width = 4;
  fixture.height = 3;
  fixture.colourType = PNG_COLOR_TYPE_PALETTE;
  fixture.palette = {1, 2, 3, 4, 5, 6};
  fixture.paletteAlpha = {9};
  fixture.rows.assign(3, Row({0, 1, 0, 1}));
  std::vector<uint8_t> png = EncodePng(fixture);
  // Each byte is flipped three ways. A decode may still succeed, but it must then give exactly
  // width times height pixels.
  for (size_t i = 0; i < png.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> broken = png;
      broken[i] ^= flip;
      kit::Pixels pixels;
      if (kit::DecodePng(broken.data(), broken.size(), pixels)) {
        EXPECT_EQ(pixels.argb.size(), size_t(pixels.width) * pixels.height);
      }
    }
  }
}

TEST(PngBroken, NotAPngAtAll) {
  kit::Pixels pixels;
  // A null buffer of length zero is refused.
  EXPECT_FALSE(kit::DecodePng(nullptr, 0, pixels));
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_FALSE(kit::DecodePng(text.data(), text.size(), pixels));
}

TEST(PngBroken, HugeDimensionsAreRefusedQuickly) {
  auto start = std::chrono::steady_clock::now();
  // Each header is too large in one or both directions, or has a zero width. The 5-byte data is
  // only a filter byte and one pixel.
  for (auto [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{
           {100000, 1}, {1, 100000}, {8192, 8192}, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 5}}) {
    std::vector<uint8_t> png = HandMadePng(width, height, 8, 6, {0, 1, 2, 3, 4});
    kit::Pixels pixels;
    EXPECT_FALSE(kit::DecodePng(png.data(), png.size(), pixels)) << width << " x " << height;
  }
  // Within the limits but with almost no data: refused as truncated.
  std::vector<uint8_t> png = HandMadePng(4096, 4096, 8, 6, {0, 1, 2, 3, 4});
  kit::Pixels pixels;
  EXPECT_FALSE(kit::DecodePng(png.data(), png.size(), pixels));
  // The whole test must finish within five seconds, so the refusals cannot depend on work sized by
  // the declared dimensions.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PngBroken, FilesOverTheSizeLimitAreNotRead) {
  TempPlayerDir folder;
  folder.WriteFile("big.bin", std::vector<uint8_t>(1000, 1));
  std::vector<uint8_t> bytes;
  // The size limit is inclusive: a 1000-byte file reads with a limit of 1000 and fails at 999,
  // leaving bytes empty.
  EXPECT_TRUE(kit::ReadWholeFile("big.bin", bytes, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
  EXPECT_FALSE(kit::ReadWholeFile("big.bin", bytes, 999));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(kit::ReadWholeFile("/dev/zero", bytes, 1000));   // not a regular file
  // A file that does not exist fails too.
  EXPECT_FALSE(kit::ReadWholeFile("missing.bin", bytes, 1000));
}

class PngLoadTest : public KitTest {};

TEST_F(PngLoadTest, BrokenFilesFailNowAndAreForgottenInTheBackground) {
  PngFixture fixture;
  fixture.width = 3;
  fixture.colourType = PNG_COLOR_TYPE_RGB;
  fixture.rows = {Row({1, 2, 3, 4, 5, 6, 7, 8, 9})};
  std::vector<uint8_t> png = EncodePng(fixture);
  // The first 40 bytes hold the signature, the 25-byte IHDR and only the start of the next chunk.
  WriteBytes(folder_.path() / "half.png", std::vector<uint8_t>(png.begin(), png.begin() + 40));
  WriteBytes(folder_.path() / "huge.png", HandMadePng(100000, 100000, 8, 6, {0}));
  WriteBytes(folder_.path() / "good.png", png);
  // Synchronous loads of the broken files fail at once with -1.
  EXPECT_EQ(KitLoadImage("half.png", 0), -1);
  EXPECT_EQ(KitLoadImage("huge.png", 0), -1);
  EXPECT_GE(KitLoadImage("good.png", 0), 0);
  KitSetAsyncLoading(1);
  int32_t half = KitLoadImage("half.png", 0);
  int32_t huge = KitLoadImage("huge.png", 0);
  int32_t good = KitLoadImage("good.png", 0);
  KitSetAsyncLoading(0);
  // In the background the broken files still get handles, and these are forgotten (-1) once their
  // loads finish. The good file reads 0.
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(half), -1);
  EXPECT_EQ(KitIsLoadPending(huge), -1);
  EXPECT_EQ(KitIsLoadPending(good), 0);
}

TEST_F(PngLoadTest, EveryColourTypeThroughTheKit) {
  PngFixture fixture;
  fixture.width = 1;
  fixture.colourType = PNG_COLOR_TYPE_GRAY;
  fixture.bitDepth = 4;
  // At depth 4 the sample 0xA, which is 10 of 15, scales to 170 = 0xAA.
  fixture.rows = {Row({0xA0})};
  WriteBytes(folder_.path() / "grey.png", EncodePng(fixture));
  int32_t image = KitLoadImage("grey.png", 0);
  ASSERT_GE(image, 0);
  // The image is drawn through the kit, so the back-buffer pixel checks the whole path from
  // loading to drawing.
  KitDrawImage(0, 0, image, 1);
  EXPECT_EQ(Pixel(0, 0), 0xFFAAAAAAu);
}

}  // namespace
