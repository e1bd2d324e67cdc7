// Images, sheets and sub-images: loading, transparency, the colour key and
// the rectangles they draw.
#include "kit_test_util.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// A w x h image whose pixel (x, y) is opaque with red x, green y, blue 7.
std::vector<uint32_t> Gradient(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(0xFF000007u | uint32_t(x) << 16 | uint32_t(y) << 8);
  }
  return pixels;
}

uint32_t GradientAt(int x, int y) { return 0xFF000007u | uint32_t(x) << 16 | uint32_t(y) << 8; }

class ImageTest : public KitTest {};

// The gradient is 4 x 3, so drawing at (100, 50) should cover columns 100 to 103 and rows 50 to
// 52. The load uses flag 0, which loads at once, so the image is not pending straight after
// KitLoadImage.
TEST_F(ImageTest, DrawsAtItsTopLeftCorner) {
  int32_t image = KitLoadImage(WriteImage("a.png", 4, 3, Gradient(4, 3)).c_str(), 0);
  ASSERT_GE(image, 0);
  EXPECT_EQ(KitIsLoadPending(image), 0);
  ASSERT_EQ(KitDrawImage(100, 50, image, 0), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(100 + x, 50 + y), GradientAt(x, y));
  }
  // Each of these pixels lies one step past the image (left, right, below), so the draw must cover
  // exactly 4 x 3 and nothing more.
  EXPECT_EQ(Pixel(99, 50), kBlack);
  EXPECT_EQ(Pixel(104, 50), kBlack);
  EXPECT_EQ(Pixel(100, 53), kBlack);
}

TEST_F(ImageTest, DrawingIsClippedAtEveryEdge) {
  int32_t image = KitLoadImage(WriteImage("a.png", 4, 3, Gradient(4, 3)).c_str(), 0);
  // At (-2, -1), screen pixel (0, 0) takes source pixel (0 - (-2), 0 - (-1)) = (2, 1), so the
  // clipped draw starts partway into the image.
  EXPECT_EQ(KitDrawImage(-2, -1, image, 0), 0);
  EXPECT_EQ(Pixel(0, 0), GradientAt(2, 1));
  EXPECT_EQ(Pixel(1, 1), GradientAt(3, 2));
  EXPECT_EQ(Pixel(2, 0), kBlack);
  // At (1198, 798) only the top-left 2 x 2 of the image fits. The last screen pixel (1199, 799)
  // takes source (1, 1), which also pins the back buffer at 1200 x 800.
  EXPECT_EQ(KitDrawImage(1198, 798, image, 1), 0);
  EXPECT_EQ(Pixel(1199, 799), GradientAt(1, 1));
  // A draw that lands wholly off the screen, past the right edge or left of the origin, still
  // returns 0 rather than an error.
  EXPECT_EQ(KitDrawImage(1200, 0, image, 0), 0);
  EXPECT_EQ(KitDrawImage(-4, 0, image, 0), 0);
  // These extreme positions would overflow if the image size were added to them. The draw must
  // still return 0.
  EXPECT_EQ(KitDrawImage(INT32_MIN, INT32_MAX, image, 0), 0);
  EXPECT_EQ(KitDrawImage(INT32_MAX, INT32_MIN, image, 0), 0);
}

// The three pixels are fully transparent red, opaque green and half-transparent blue (alpha 0x80).
// Each is set against a grey background.
TEST_F(ImageTest, AlphaIsLeftOutOnlyWithTheTransparencyFlag) {
  std::vector<uint32_t> pixels = {0x00FF0000u, 0xFF00FF00u, 0x800000FFu};
  int32_t image = KitLoadImage(WriteImage("a.png", 3, 1, pixels).c_str(), 0);
  uint32_t grey = KitMakeColour(100, 100, 100);
  KitDrawRect(0, 0, 10, 10, grey, 1);
  KitDrawImage(0, 0, image, 1);
  EXPECT_EQ(Pixel(0, 0), grey);                 // fully transparent: left out
  EXPECT_EQ(Pixel(1, 0), 0xFF00FF00u);          // opaque: copied
  // Half transparent (alpha 128 over grey 100): (100 * 127 + 127) / 255 = 50 for red
  // and green, (255 * 128 + 100 * 127 + 127) / 255 = 178 for blue.
  EXPECT_EQ(Pixel(2, 0), 0xFF3232B2u);
  // The same image is drawn on row 1 without the flag, so alpha is ignored. Pixel 0 comes out
  // opaque red even though its alpha was 0.
  KitDrawImage(0, 1, image, 0);
  EXPECT_EQ(Pixel(0, 1), 0xFFFF0000u);          // without the flag: opaque copy
  EXPECT_EQ(Pixel(2, 1), 0xFF0000FFu);
}

TEST_F(ImageTest, ColourKeyAppliesToImagesLoadedAfterwards) {
  // The first pixel is exactly the key set below (1, 255, 12). The next two differ from it by one
  // in blue and in red, and white is far from it.
  std::vector<uint32_t> pixels = {0xFF01FF0Cu, 0xFF01FF0Du, 0xFF02FF0Cu, 0xFFFFFFFFu};
  std::string file = WriteImage("key.png", 4, 1, pixels);
  int32_t before = KitLoadImage(file.c_str(), 0);
  // The key is set after `before` has loaded and before `after` loads. The test relies on that
  // order to show the key is applied when an image loads, not when it is drawn.
  ASSERT_EQ(KitSetTransparentColour(1, 255, 12), 0);
  int32_t after = KitLoadImage(file.c_str(), 0);
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  uint32_t grey = KitMakeColour(50, 60, 70);
  KitDrawRect(0, 0, 10, 10, grey, 1);
  KitDrawImage(0, 0, before, 1);
  KitDrawImage(0, 1, after, 1);
  KitDrawImage(0, 2, after, 0);
  EXPECT_EQ(Pixel(0, 0), 0xFF01FF0Cu);   // loaded before the key was set
  EXPECT_EQ(Pixel(0, 1), grey);          // exactly the key: left out
  EXPECT_EQ(Pixel(1, 1), 0xFF01FF0Du);   // one off: drawn
  EXPECT_EQ(Pixel(2, 1), 0xFF02FF0Cu);
  EXPECT_EQ(Pixel(3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(0, 2), 0xFF01FF0Cu);   // without the flag: drawn opaque
  // A component above 255 makes the call fail with -1.
  EXPECT_EQ(KitSetTransparentColour(256, 0, 0), -1);
}

TEST_F(ImageTest, SheetFramesGoAcrossThenDown) {
  // 3 across, 2 down, frames of 2 x 2: frame i at column i % 3, row i / 3.
  int32_t frames[5];
  std::string file = WriteImage("sheet.png", 6, 4, Gradient(6, 4));
  // The arguments are 5 frames, 3 across, 2 down, each frame 2 x 2. The grid has 6 slots and only
  // 5 are filled, so frame 4 is column 1, row 1, which starts at source (2, 2).
  ASSERT_EQ(KitLoadImageSheet(file.c_str(), 5, 3, 2, 2, 2, frames, 0), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_GE(frames[i], 0);
    // Every frame must get a handle of its own.
    for (int j = 0; j < i; ++j) EXPECT_NE(frames[i], frames[j]);
    // The screen is cleared before each frame so that pixels left by an earlier frame cannot
    // satisfy the black checks.
    KitClearScreen();
    ASSERT_EQ(KitDrawImage(10, 10, frames[i], 0), 0);
    int column = i % 3, row = i / 3;
    EXPECT_EQ(Pixel(10, 10), GradientAt(column * 2, row * 2)) << i;
    EXPECT_EQ(Pixel(11, 11), GradientAt(column * 2 + 1, row * 2 + 1)) << i;
    EXPECT_EQ(Pixel(12, 10), kBlack) << i;
    EXPECT_EQ(Pixel(10, 12), kBlack) << i;
  }
}

TEST_F(ImageTest, SheetsThatDoNotFitAreRefused) {
  int32_t frames[8];
  // The sentinel fill lets the last check prove that a refused sheet writes no handle into
  // `frames`.
  std::fill(std::begin(frames), std::end(frames), 12345);
  std::string file = WriteImage("sheet.png", 6, 4, Gradient(6, 4));
  // 4 frames across at width 2 need 8 columns, but the image has only 6.
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 4, 4, 1, 2, 2, frames, 0), -1);    // too wide
  // One frame of height 5 needs 5 rows, but the image has 4.
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 3, 3, 1, 2, 5, frames, 0), -1);    // too tall
  // 7 frames cannot fit a 3 x 2 grid of 6 slots.
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 7, 3, 2, 2, 2, frames, 0), -1);    // too many
  // A count of zero, a frame width of zero and a null output array are each refused.
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 0, 3, 2, 2, 2, frames, 0), -1);
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 1, 1, 1, 0, 2, frames, 0), -1);
  EXPECT_EQ(KitLoadImageSheet(file.c_str(), 1, 1, 1, 1, 1, nullptr, 0), -1);
  EXPECT_EQ(frames[0], 12345);   // nothing written on failure
}

TEST_F(ImageTest, SubImagesAreRectanglesOfTheirSource) {
  int32_t image = KitLoadImage(WriteImage("a.png", 8, 6, Gradient(8, 6)).c_str(), 0);
  // The arguments are x, y, width, height, then the source. Sub-image pixel (a, b) is source pixel
  // (2 + a, 1 + b), so screen (2, 1) shows source (4, 2).
  int32_t sub = KitCutSubImage(2, 1, 3, 2, image);
  ASSERT_GE(sub, 0);
  EXPECT_EQ(KitIsLoadPending(sub), 0);
  KitDrawImage(0, 0, sub, 0);
  EXPECT_EQ(Pixel(0, 0), GradientAt(2, 1));
  EXPECT_EQ(Pixel(2, 1), GradientAt(4, 2));
  EXPECT_EQ(Pixel(3, 0), kBlack);
  EXPECT_EQ(Pixel(0, 2), kBlack);
  // A sub-image of a sub-image, and of a sheet frame.
  int32_t subSub = KitCutSubImage(1, 1, 2, 1, sub);
  KitClearScreen();
  KitDrawImage(0, 0, subSub, 0);
  EXPECT_EQ(Pixel(0, 0), GradientAt(3, 2));
  EXPECT_EQ(Pixel(1, 0), GradientAt(4, 2));
  EXPECT_EQ(Pixel(2, 0), kBlack);
  int32_t frames[4];
  // A 2 x 2 grid of 4 x 3 frames covers the 8 x 6 image. Frame 3 is column 1, row 1, which starts
  // at (4, 3), so cutting at (1, 1) within it gives source (5, 4).
  ASSERT_EQ(KitLoadImageSheet(WriteImage("s.png", 8, 6, Gradient(8, 6)).c_str(), 4, 2, 2, 4, 3,
                              frames, 0), 0);
  int32_t fromFrame = KitCutSubImage(1, 1, 1, 1, frames[3]);
  KitClearScreen();
  KitDrawImage(0, 0, fromFrame, 0);
  EXPECT_EQ(Pixel(0, 0), GradientAt(5, 4));
  EXPECT_EQ(Pixel(1, 0), kBlack);
}

TEST_F(ImageTest, SubImagesOutsideTheSourceAreRefused) {
  int32_t image = KitLoadImage(WriteImage("a.png", 8, 6, Gradient(8, 6)).c_str(), 0);
  // A cut of the whole 8 x 6 image is allowed, so the bounds are inclusive of the full size.
  EXPECT_GE(KitCutSubImage(0, 0, 8, 6, image), 0);
  EXPECT_EQ(KitCutSubImage(0, 0, 9, 6, image), -1);
  // 7 + 2 = 9 passes the width of 8, even though x alone is inside the image.
  EXPECT_EQ(KitCutSubImage(7, 0, 2, 1, image), -1);
  EXPECT_EQ(KitCutSubImage(-1, 0, 2, 1, image), -1);
  EXPECT_EQ(KitCutSubImage(0, 0, 0, 1, image), -1);
  // Here x + width overflows int32. The call must still return -1.
  EXPECT_EQ(KitCutSubImage(INT32_MAX, 0, INT32_MAX, 1, image), -1);
}

TEST_F(ImageTest, SubImagesOutliveTheirSource) {
  int32_t image = KitLoadImage(WriteImage("a.png", 8, 6, Gradient(8, 6)).c_str(), 0);
  int32_t sub = KitCutSubImage(2, 1, 3, 2, image);
  // Once released, the source handle is refused by KitIsLoadPending. The sub-image cut from it
  // still draws the source's pixels.
  ASSERT_EQ(KitReleaseHandle(image, 0), 0);
  EXPECT_EQ(KitIsLoadPending(image), -1);
  EXPECT_EQ(KitDrawImage(0, 0, sub, 0), 0);
  EXPECT_EQ(Pixel(0, 0), GradientAt(2, 1));
}

TEST_F(ImageTest, BadHandlesAreRefusedByEveryOperation) {
  int32_t image = KitLoadImage(WriteImage("a.png", 2, 2, Gradient(2, 2)).c_str(), 0);
  ASSERT_EQ(KitReleaseHandle(image, 0), 0);
  // The bad handles are -1, a handle already released, a number never handed out, and both int32
  // extremes. Each operation must return -1 for every one of them.
  for (int32_t bad : {-1, image, 999999, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(KitDrawImage(0, 0, bad, 1), -1) << bad;
    EXPECT_EQ(KitCutSubImage(0, 0, 1, 1, bad), -1) << bad;
    EXPECT_EQ(KitReleaseHandle(bad, 0), -1) << bad;
    EXPECT_EQ(KitIsLoadPending(bad), -1) << bad;
  }
  // The whole 1200 x 800 buffer is scanned to confirm that none of the refused draws wrote a
  // pixel.
  for (int i = 0; i < 1200 * 800; ++i) ASSERT_EQ(KitBackBufferPixels()[i], kBlack);
}

TEST_F(ImageTest, HandlesAreNeverReused) {
  std::string file = WriteImage("a.png", 2, 2, Gradient(2, 2));
  int32_t first = KitLoadImage(file.c_str(), 0);
  // Releasing the first handle must not free its number for the next load.
  KitReleaseHandle(first, 0);
  int32_t second = KitLoadImage(file.c_str(), 0);
  EXPECT_NE(first, second);
}

TEST_F(ImageTest, MissingAndBrokenFilesFailAtOnceWhenLoadingNow) {
  // The three broken inputs are an empty file, a text file and a directory, each named like a PNG.
  // With flag 0, each must fail with -1 straight from KitLoadImage.
  folder_.WriteFile("empty.png", std::string());
  folder_.WriteFile("text.png", std::string("not a picture"));
  std::filesystem::create_directory(folder_.path() / "folder.png");
  EXPECT_EQ(KitLoadImage("missing.png", 0), -1);
  EXPECT_EQ(KitLoadImage("empty.png", 0), -1);
  EXPECT_EQ(KitLoadImage("text.png", 0), -1);
  EXPECT_EQ(KitLoadImage("folder.png", 0), -1);
  // An empty path and a null path are refused the same way.
  EXPECT_EQ(KitLoadImage("", 0), -1);
  EXPECT_EQ(KitLoadImage(nullptr, 0), -1);
  int32_t frames[2];
  EXPECT_EQ(KitLoadImageSheet("missing.png", 2, 2, 1, 1, 1, frames, 0), -1);
}

TEST_F(ImageTest, AssetPathsAreRelativeToTheCurrentDirectory) {
  // The picture is written through WriteImage and then moved into img/. The relative
  // "./img/pic.png" must then resolve against the current directory.
  WriteImage("pic.png", 1, 1, {0xFF123456u});
  std::filesystem::create_directory(folder_.path() / "img");
  std::filesystem::rename(folder_.path() / "pic.png", folder_.path() / "img" / "pic.png");
  int32_t image = KitLoadImage("./img/pic.png", 0);
  ASSERT_GE(image, 0);
  KitDrawImage(0, 0, image, 0);
  EXPECT_EQ(Pixel(0, 0), 0xFF123456u);
}

}  // namespace
