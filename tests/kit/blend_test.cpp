// The exact blend in every form the processor runs, against the portable one
// and against a plain model of what drawing with transparency means, and the
// owed clear.
#include <functional>
#include <random>

#include "kit/draw/blend.h"
#include "kit_test_util.h"

namespace {

using kit::RowCode;

constexpr uint32_t kBlackPixel = 0xFF000000u;
constexpr RowCode kCodes[] = {RowCode::Portable, RowCode::Sse2, RowCode::Avx2};

const char* Name(RowCode code) {
  return code == RowCode::Avx2 ? "AVX2" : code == RowCode::Sse2 ? "SSE2" : "portable";
}

// What one pixel drawn with transparency becomes.
uint32_t Model(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

TEST(BlendTest, VectorDivisionEqualsTheRoundedDivisionForEveryInput) {
  int wrong = 0;
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t s = 0; s < 256; ++s) {
      for (uint32_t d = 0; d < 256; ++d) {
        if (kit::BlendChannel(s, d, a) != (s * a + d * (255 - a) + 127) / 255) ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Every source, target and alpha in every form, all three colour channels at
// once. Drawing relies on this: blended runs take in clear and opaque pixels,
// which must come out as the target and as the source.
TEST(BlendTest, EveryFormIsExactForEveryChannelAndAlpha) {
  std::vector<uint32_t> source(256 * 256), target(source.size()), got(source.size());
  for (RowCode code : kCodes) {
    SCOPED_TRACE(Name(code));
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t i = 0; i < source.size(); ++i) {
        uint32_t s = i >> 8, d = i & 0xFF;
        source[i] = a << 24 | s << 16 | (255 - s) << 8 | s;
        target[i] = 0xFF000000u | d << 16 | d << 8 | (255 - d);
      }
      got = target;
      kit::BlendRowWith(code, source.data(), got.data(), int(source.size()));
      for (uint32_t i = 0; i < source.size(); ++i) {
        uint32_t s = i >> 8, d = i & 0xFF;
        auto channel = [a](uint32_t sc, uint32_t dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
        uint32_t expected = 0xFF000000u | channel(s, d) << 16 | channel(255 - s, d) << 8 | channel(s, 255 - d);
        ASSERT_EQ(got[i], expected) << "alpha " << a << " source " << s << " target " << d;
      }
    }
  }
}

// Every alpha over a spread of colours, in rows of every length up to 40 and
// at every offset, so every tail of every vector width is met.
TEST(BlendTest, EveryFormBlendsRowsLikeThePortableOne) {
  std::mt19937 random(7);
  std::vector<uint32_t> source(256 * 17), target(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = uint32_t(i % 256) << 24 | (random() & 0xFFFFFF);
    target[i] = 0xFF000000u | (random() & 0xFFFFFF);
  }
  for (size_t i = 0; i < 64; ++i) source[i] = (source[i] & 0xFFFFFF) | (i < 32 ? 0 : 0xFF000000u);
  for (RowCode code : kCodes) {
    SCOPED_TRACE(Name(code));
    for (int count = 0; count <= 40; ++count) {
      for (int offset = 0; offset + count <= int(source.size()); offset += 37) {
        std::vector<uint32_t> expected(target), got(target);
        kit::BlendRowWith(RowCode::Portable, source.data() + offset, expected.data() + offset, count);
        kit::BlendRowWith(code, source.data() + offset, got.data() + offset, count);
        ASSERT_EQ(got, expected) << "count " << count << " offset " << offset;
        kit::CopyRowOpaqueWith(RowCode::Portable, source.data() + offset, expected.data() + offset,
                               count);
        kit::CopyRowOpaqueWith(code, source.data() + offset, got.data() + offset, count);
        ASSERT_EQ(got, expected) << "opaque copy, count " << count << " offset " << offset;
      }
    }
    // Whole rows: the blended pixels follow the model, clear ones keep the
    // target, opaque ones are the source.
    std::vector<uint32_t> got(target);
    kit::BlendRowWith(code, source.data(), got.data(), int(source.size()));
    for (size_t i = 0; i < source.size(); ++i) {
      ASSERT_EQ(got[i], Model(source[i], target[i])) << i;
    }
  }
}

class BlendDrawTest : public KitTest {
 protected:
  void TearDown() override {
    kit::ResetRowCode();
    KitTest::TearDown();
  }
};

// Rows of stretches of random length: clear, opaque, or partly transparent
// with the alpha counting through every value.
std::vector<uint32_t> Patchwork(int width, int height, std::mt19937& random) {
  std::vector<uint32_t> pixels;
  uint32_t ramp = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      int length = 1 + int(random() % 23);
      int kind = int(random() % 3);
      for (int end = std::min(width, x + length); x < end; ++x) {
        uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : ramp++ % 256;
        pixels.push_back(alpha << 24 | (random() & 0xFFFFFF));
      }
    }
  }
  return pixels;
}

// Images of odd widths, sub-images and sheet frames drawn across every edge
// of the screen, with and without transparency, in every form: the screen
// must equal the model pixel for pixel.
TEST_F(BlendDrawTest, DrawingMatchesTheModelInEveryForm) {
  std::mt19937 random(11);
  constexpr int kWidth = 301, kHeight = 67;
  std::vector<uint32_t> pixels = Patchwork(kWidth, kHeight, random);
  int32_t image = KitLoadImage(WriteImage("patch.png", kWidth, kHeight, pixels).c_str(), 0);
  ASSERT_GE(image, 0);
  int32_t frames[6];
  ASSERT_EQ(KitLoadImageSheet(WriteImage("sheet.png", kWidth, kHeight, pixels).c_str(), 6, 3, 2,
                              99, 33, frames, 0),
            0);
  int32_t sub = KitCutSubImage(13, 5, 137, 51, image);
  ASSERT_GE(sub, 0);
  struct Piece {
    int32_t handle;
    int x, y, width, height;   // its rectangle of the pixels
  };
  const Piece pieces[] = {{image, 0, 0, kWidth, kHeight},
                          {sub, 13, 5, 137, 51},
                          {frames[4], 99, 33, 99, 33}};
  // Positions inside, across each edge and each corner, and nearly off.
  const int places[][2] = {{401, 203}, {-17, 300},  {1150, 300}, {500, -9},   {500, 780},
                           {-5, -3},   {1170, 790}, {-290, 10},  {1199, 799}, {7, -60}};
  // A backdrop of noise, drawn opaque.
  std::vector<uint32_t> noise(1200 * 800);
  for (uint32_t& pixel : noise) pixel = random() | 0xFF000000u;
  int32_t backdrop = KitLoadImage(WriteImage("noise.png", 1200, 800, noise).c_str(), 0);
  ASSERT_GE(backdrop, 0);

  for (RowCode code : kCodes) {
    if (!kit::ForceRowCode(code)) {
      std::printf("this processor has no %s; that form is not tested here\n", Name(code));
      continue;
    }
    SCOPED_TRACE(Name(code));
    for (const Piece& piece : pieces) {
      for (const auto& place : places) {
        for (int transparent = 0; transparent < 2; ++transparent) {
          ASSERT_EQ(KitDrawImage(0, 0, backdrop, 0), 0);
          std::vector<uint32_t> expected(noise);
          for (int row = 0; row < piece.height; ++row) {
            for (int column = 0; column < piece.width; ++column) {
              int x = place[0] + column, y = place[1] + row;
              if (x < 0 || x >= 1200 || y < 0 || y >= 800) continue;
              uint32_t s = pixels[size_t(piece.y + row) * kWidth + piece.x + column];
              uint32_t& d = expected[size_t(y) * 1200 + x];
              d = transparent ? Model(s, d) : s | 0xFF000000u;
            }
          }
          ASSERT_EQ(KitDrawImage(place[0], place[1], piece.handle, transparent), 0);
          const uint32_t* back = KitBackBufferPixels();
          size_t wrong = 0;
          for (size_t i = 0; i < expected.size(); ++i) wrong += back[i] != expected[i];
          ASSERT_EQ(wrong, 0u) << "handle " << piece.handle << " at " << place[0] << ","
                               << place[1] << (transparent ? " with" : " without")
                               << " transparency";
        }
      }
    }
  }
}

// A clear is owed until something needs the pixels; only a picture that
// replaces every pixel may let it lapse.
TEST_F(BlendDrawTest, ClearsStillShowUnderAnythingThatDoesNotCoverTheScreen) {
  std::vector<uint32_t> full(1200 * 800, 0xFF336699u);
  full[5] = 0x00FFFFFFu;                    // one clear pixel
  full[1200 * 799 + 1199] = 0x80FFFFFFu;    // one half-transparent pixel
  int32_t holed = KitLoadImage(WriteImage("holed.png", 1200, 800, full).c_str(), 0);
  int32_t small = KitLoadImage(WriteImage("small.png", 2, 2, std::vector<uint32_t>(4, 0xFF123456u)).c_str(), 0);
  ASSERT_GE(holed, 0);
  ASSERT_GE(small, 0);
  uint32_t white = KitMakeColour(255, 255, 255);
  struct Case {
    const char* what;
    std::function<void()> draw;
    int x, y;
    uint32_t expected;
  };
  const Case cases[] = {
      {"transparent picture with a hole", [&] { KitDrawImage(0, 0, holed, 1); }, 5, 0, kBlackPixel},
      {"its half-transparent corner", [&] { KitDrawImage(0, 0, holed, 1); }, 1199, 799, 0xFF808080u},
      {"opaque picture", [&] { KitDrawImage(0, 0, holed, 0); }, 5, 0, 0xFFFFFFFFu},
      {"picture shifted right", [&] { KitDrawImage(1, 0, holed, 0); }, 0, 0, kBlackPixel},
      {"picture shifted down", [&] { KitDrawImage(0, 1, holed, 0); }, 7, 0, kBlackPixel},
      {"small picture", [&] { KitDrawImage(0, 0, small, 0); }, 3, 0, kBlackPixel},
      {"full-screen rectangle", [&] { KitDrawRect(-1, -1, 1201, 801, 0xFF0000FFu, 1); }, 9, 9, 0xFF0000FFu},
      {"rectangle one short", [&] { KitDrawRect(0, 0, 1200, 799, 0xFF0000FFu, 1); }, 9, 799, kBlackPixel},
      {"line", [&] { KitDrawLine(0, 0, 1200, 0, 0xFF0000FFu, 1); }, 0, 1, kBlackPixel},
  };
  for (const Case& test : cases) {
    KitDrawRect(0, 0, 1200, 800, white, 1);
    ASSERT_EQ(KitClearScreen(), 0);
    test.draw();
    EXPECT_EQ(Pixel(test.x, test.y), test.expected) << test.what;
    EXPECT_EQ(Pixel(600, 400) == white, false) << test.what;
  }
}

}  // namespace
