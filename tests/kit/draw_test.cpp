// Pixel-exact drawing on the back buffer.
#include "kit_test_util.h"

namespace {

// Opaque black in the back buffer's 0xAARRGGBB layout. The clear fills the screen with it, and the
// lines and rects below must leave it wherever they draw nothing.
constexpr uint32_t kBlack = 0xFF000000u;

class DrawTest : public KitTest {
 protected:
  // The set of pixels of the given colour, as "x,y" strings, within a box.
  std::vector<std::pair<int, int>> PixelsOf(uint32_t colour, int x1, int y1, int x2, int y2) const {
    // Scans the half-open box [x1,x2) by [y1,y2) row by row, so the pairs come out sorted by y and
    // then by x. Expected lists in the tests must be written in that same row-major order.
    std::vector<std::pair<int, int>> found;
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        if (Pixel(x, y) == colour) found.emplace_back(x, y);
      }
    }
    return found;
  }
};

TEST_F(DrawTest, MakeColourIsOpaqueArgb) {
  // Alpha is always forced to 0xFF and the three channels land at bits 16, 8 and 0, so (1, 255,
  // 12) gives 0xFF01FF0C.
  EXPECT_EQ(KitMakeColour(1, 255, 12), 0xFF01FF0Cu);
  EXPECT_EQ(KitMakeColour(0, 0, 0), 0xFF000000u);
  // Out-of-range channels are clamped rather than wrapped: 300 becomes 0xFF and -5 becomes 0,
  // while 128 stays 0x80.
  EXPECT_EQ(KitMakeColour(300, -5, 128), 0xFFFF0080u);
}

TEST_F(DrawTest, ClearMakesEveryPixelBlack) {
  // Fills the whole 1200 x 800 screen with a dark grey first, so the clear has something other
  // than black to overwrite.
  KitDrawRect(0, 0, 1200, 800, KitMakeColour(9, 9, 9), 1);
  ASSERT_EQ(KitClearScreen(), 0);
  // Streaming the index makes a failure name the first pixel (i % 1200, i / 1200) that stayed
  // grey.
  for (int i = 0; i < 1200 * 800; ++i) ASSERT_EQ(KitBackBufferPixels()[i], kBlack) << i;
}

TEST_F(DrawTest, FilledRectExcludesRightAndBottomEdges) {
  uint32_t white = KitMakeColour(255, 255, 255);
  // The right and bottom corners are exclusive, so x 10..12 by y 20..21 gives a 3 x 2 block of 6
  // pixels.
  ASSERT_EQ(KitDrawRect(10, 20, 13, 22, white, 1), 0);
  std::vector<std::pair<int, int>> expected = {{10, 20}, {11, 20}, {12, 20},
                                               {10, 21}, {11, 21}, {12, 21}};
  EXPECT_EQ(PixelsOf(white, 0, 0, 50, 50), expected);
}

TEST_F(DrawTest, LoadingBarRowsAreExactlyTheBottomFifty) {
  uint32_t white = KitMakeColour(255, 255, 255);
  KitDrawRect(0, 750, 109, 800, white, 1);
  EXPECT_EQ(Pixel(0, 749), kBlack);
  EXPECT_EQ(Pixel(0, 750), white);
  EXPECT_EQ(Pixel(108, 799), white);
  EXPECT_EQ(Pixel(109, 799), kBlack);
  // Only the 109 x 50 = 5450 pixels of the bar may be white inside rows 700..799.
  EXPECT_EQ(PixelsOf(white, 0, 700, 1200, 800).size(), 109u * 50u);
}

TEST_F(DrawTest, OutlineRectIsTheBorderOfTheFilledArea) {
  uint32_t red = KitMakeColour(255, 0, 0);
  // The last argument 0 draws an outline of the same half-open area a fill would cover. The area
  // is 4 columns by 3 rows, so its perimeter is 4 + 4 + 1 + 1 = 10 pixels.
  ASSERT_EQ(KitDrawRect(5, 5, 9, 8, red, 0), 0);
  // Area 5..8 x 5..7: border pixels only, the inside (6..7, 6) untouched.
  std::vector<std::pair<int, int>> expected = {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {5, 6},
                                               {8, 6}, {5, 7}, {6, 7}, {7, 7}, {8, 7}};
  EXPECT_EQ(PixelsOf(red, 0, 0, 20, 20), expected);
}

TEST_F(DrawTest, RectCornersInEitherOrderAndEmptyRects) {
  uint32_t green = KitMakeColour(0, 255, 0);
  // With the corners swapped, the rect is normalised to the same 10..12 by 20..21 block, giving 6
  // pixels.
  KitDrawRect(13, 22, 10, 20, green, 1);
  EXPECT_EQ(PixelsOf(green, 0, 0, 50, 50).size(), 6u);
  KitClearScreen();
  // A zero-width fill and a zero-height outline both cover no pixels.
  KitDrawRect(10, 10, 10, 30, green, 1);
  KitDrawRect(10, 10, 30, 10, green, 0);
  EXPECT_TRUE(PixelsOf(green, 0, 0, 50, 50).empty());
}

TEST_F(DrawTest, RectIsClippedToTheScreen) {
  uint32_t blue = KitMakeColour(0, 0, 255);
  // Partly off-screen rects still succeed. Only x 0..1 of row 0 survives the clip.
  EXPECT_EQ(KitDrawRect(-100, -100, 2, 1, blue, 1), 0);
  EXPECT_EQ(PixelsOf(blue, 0, 0, 10, 10), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
  // The outline's right and bottom edges lie at 4999, off screen, so only its left column 1190 and
  // top row 790 show.
  EXPECT_EQ(KitDrawRect(1190, 790, 5000, 5000, blue, 0), 0);
  EXPECT_EQ(Pixel(1199, 799), kBlack);   // the outline's far edges are off screen
  EXPECT_EQ(Pixel(1190, 799), blue);
  EXPECT_EQ(Pixel(1199, 790), blue);
  // Corners at the int32 limits fill the whole screen without the width or height overflowing.
  EXPECT_EQ(KitDrawRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, blue, 1), 0);
  EXPECT_EQ(Pixel(600, 400), blue);
}

TEST_F(DrawTest, HorizontalLineDrawsTheFirstPointNotTheLast) {
  uint32_t white = KitMakeColour(255, 255, 255);
  // The end point is exclusive, so 300..304 draws the four pixels 300..303.
  ASSERT_EQ(KitDrawLine(300, 100, 304, 100, white, 1), 0);
  std::vector<std::pair<int, int>> expected = {{300, 100}, {301, 100}, {302, 100}, {303, 100}};
  EXPECT_EQ(PixelsOf(white, 290, 90, 320, 110), expected);
}

TEST_F(DrawTest, LinesInEveryDirection) {
  uint32_t white = KitMakeColour(255, 255, 255);
  // Drawing upwards still includes the start (10,13) and leaves out the end (10,10).
  KitDrawLine(10, 13, 10, 10, white, 1);   // upwards
  EXPECT_EQ(PixelsOf(white, 0, 0, 30, 30),
            (std::vector<std::pair<int, int>>{{10, 11}, {10, 12}, {10, 13}}));
  KitClearScreen();
  KitDrawLine(0, 0, 3, 3, white, 1);   // diagonal
  EXPECT_EQ(PixelsOf(white, 0, 0, 30, 30),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
  KitClearScreen();
  // The exact y values at columns 1 and 3 are 0.5 and 1.5. These round to 1 and 2, while column 2
  // sits exactly on y = 1.
  KitDrawLine(0, 0, 4, 2, white, 1);   // shallow: one pixel per column, ties round down the screen
  EXPECT_EQ(PixelsOf(white, 0, 0, 30, 30),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}}));
  KitClearScreen();
  KitDrawLine(5, 5, 5, 5, white, 1);   // no length, nothing drawn
  EXPECT_TRUE(PixelsOf(white, 0, 0, 30, 30).empty());
}

TEST_F(DrawTest, ChainedLinesDrawEachJointOnce) {
  uint32_t white = KitMakeColour(255, 255, 255);
  // Each line leaves out its end point, so the joint (400,100) is drawn once, as the start of the
  // second line. That gives 100 + 100 = 200 pixels, and (400,200) stays black.
  KitDrawLine(300, 100, 400, 100, white, 1);
  KitDrawLine(400, 100, 400, 200, white, 1);
  EXPECT_EQ(PixelsOf(white, 250, 50, 450, 250).size(), 200u);
  EXPECT_EQ(Pixel(400, 100), white);
  EXPECT_EQ(Pixel(400, 200), kBlack);
}

TEST_F(DrawTest, LinesAreClippedAndFarCoordinatesRefused) {
  uint32_t white = KitMakeColour(255, 255, 255);
  // The off-screen start is clipped away, yet the call still succeeds and draws x 0..2.
  EXPECT_EQ(KitDrawLine(-10, 5, 3, 5, white, 1), 0);
  EXPECT_EQ(PixelsOf(white, 0, 0, 30, 30),
            (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}}));
  // A line spanning the full int32 range is refused with -1.
  EXPECT_EQ(KitDrawLine(INT32_MIN, 0, INT32_MAX, 0, white, 1), -1);
}

TEST_F(DrawTest, DrawingIsTheSameEveryTime) {
  auto draw = [] {
    KitClearScreen();
    for (int i = 0; i < 50; ++i) {
      // The colours, lengths and alternating fill and outline (i % 2) vary over the 50 rounds, so
      // determinism is checked over many cases.
      KitDrawLine(i * 7, i * 3, 1199 - i * 11, 799 - i * 5, KitMakeColour(i * 5, 255 - i, i), 1);
      KitDrawRect(i * 13, i * 9, i * 13 + 40, i * 9 + 30, KitMakeColour(i, i * 2, i * 3), i % 2);
    }
    // Copies the buffer out, so the two runs are compared as values rather than through the same
    // live pointer.
    return std::vector<uint32_t>(KitBackBufferPixels(), KitBackBufferPixels() + 1200 * 800);
  };
  EXPECT_EQ(draw(), draw());
}

}  // namespace
