// The image size limit: a header declaring more pixels than the kit can ever
// need is refused before any pixel memory is taken, and every picture the game
// ships still loads. The largest block the program asks operator new for is
// watched, which is where decoded pixels come from.
#include "kit_test_util.h"

#include <png.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kit/draw/pixels.h"
#include "kit/loader.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largestBlock{0};

}  // namespace

// Plain malloc and free underneath, so that allocation and release always
// pair up, sanitizers included.
void* operator new(std::size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    size_t seen = largestBlock.load();
    while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// GCC takes the free() in a replaced operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

// A PNG of 8-bit RGBA whose header declares width x height; `rows` rows of
// zero pixels follow (all of them unless fewer are asked for).
std::vector<uint8_t> DeclaredPng(uint32_t width, uint32_t height, uint32_t rows) {
  return HandMadePng(width, height, 8, 6, std::vector<uint8_t>(size_t(rows) * (1 + size_t(width) * 4), 0));
}

struct Decoded {
  bool ok;
  size_t largestBlock;
};

Decoded DecodeWatched(const std::vector<uint8_t>& png) {
  kit::Pixels pixels;
  largestBlock = 0;
  watching = true;
  bool ok = kit::DecodePng(png.data(), png.size(), pixels);
  watching = false;
  return {ok, largestBlock.load()};
}

TEST(PngLimit, OversizedHeadersAreRefusedBeforeThePixelsAreAllocated) {
  constexpr size_t kSmallBlock = 1u << 20;   // far below any refused image's pixels
  struct Case {
    uint32_t width;
    uint32_t height;
  };
  for (Case c : {Case{20000, 20000}, Case{4096, 4096}, Case{4097, 1}, Case{4096, 1025},
                 Case{2049, 2048}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // A few real rows, so that only the header can give the image away.
    Decoded result = DecodeWatched(DeclaredPng(c.width, c.height, 2));
    EXPECT_FALSE(result.ok);
    EXPECT_LT(result.largestBlock, kSmallBlock);
  }
}

TEST(PngLimit, ImagesAtTheLimitDecode) {
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{4096, 1024}, {2048, 2048}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    kit::Pixels pixels;
    std::vector<uint8_t> png = DeclaredPng(width, height, height);
    ASSERT_TRUE(kit::DecodePng(png.data(), png.size(), pixels));
    EXPECT_EQ(pixels.argb.size(), size_t(width) * height);
  }
}

class PngLimitLoadTest : public KitTest {};

TEST_F(PngLimitLoadTest, EveryDeliveredPictureLoads) {
  std::filesystem::path folder = SourcePath("assets/img");
  size_t largest = 0;
  int count = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (file.path().extension() != ".png") continue;
    SCOPED_TRACE(file.path().filename().string());
    int32_t image = KitLoadImage(file.path().c_str(), 0);
    ASSERT_NE(image, -1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit::ReadWholeFile(file.path().c_str(), bytes, kit::kMaxImageFileBytes));
    kit::Pixels pixels;
    ASSERT_TRUE(kit::DecodePng(bytes.data(), bytes.size(), pixels));
    largest = std::max(largest, pixels.argb.size());
    ++count;
  }
  EXPECT_GE(count, 10);
  EXPECT_GE(largest, size_t(1200) * 800);   // the backgrounds, the largest pictures
}

}  // namespace
