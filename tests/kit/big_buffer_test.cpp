// Storage for large buffers, and waiting on the background loads' progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <thread>

#include "kit/big_buffer.h"
#include "kit/draw/pixels.h"
#include "kit/loader.h"

namespace {

struct Size {
  size_t bytes;
  bool hugeAligned;   // starts on a 2 MiB boundary, so it may be huge pages
};

// Around the heap's limit, odd lengths, and buffers of one and more huge pages.
constexpr Size kSizes[] = {
    {1, false},
    {kit::kBigBufferBytes - 1, false},
    {kit::kBigBufferBytes, false},
    {kit::kBigBufferBytes + 4093, false},
    {(size_t{2} << 20) - 1, false},
    {size_t{2} << 20, true},
    {size_t{1200} * 800 * 4, true},
    {(size_t{6} << 20) + 12345, true},
};

TEST(BigBuffer, EveryByteHoldsWhatWasWrittenAndLargeOnesStartOnAHugePage) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.bytes);
    kit::BigBufferAllocator<uint8_t> allocator;
    uint8_t* buffer = allocator.allocate(size.bytes);
    ASSERT_NE(buffer, nullptr);
    if (size.hugeAligned) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % (size_t{2} << 20), 0u);
    }
    for (size_t i = 0; i < size.bytes; ++i) buffer[i] = uint8_t(i * 7 + 3);
    size_t wrong = 0;
    for (size_t i = 0; i < size.bytes; ++i) wrong += buffer[i] != uint8_t(i * 7 + 3);
    EXPECT_EQ(wrong, 0u);
    allocator.deallocate(buffer, size.bytes);
  }
}

TEST(BigBuffer, ManyAtOnceDoNotOverlap) {
  kit::BigBufferAllocator<uint32_t> allocator;
  constexpr size_t kCount = size_t{1200} * 800;
  uint32_t* buffers[6];
  for (uint32_t i = 0; i < 6; ++i) {
    buffers[i] = allocator.allocate(kCount);
    std::fill(buffers[i], buffers[i] + kCount, i);
  }
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(std::count(buffers[i], buffers[i] + kCount, i), ptrdiff_t(kCount)) << i;
    allocator.deallocate(buffers[i], kCount);
  }
}

TEST(BigBuffer, PixelStoreKeepsItsValuesThroughGrowingAndShrinking) {
  kit::PixelStore pixels(10, 0xFF010203u);
  pixels.resize(size_t{1200} * 800);   // from the heap into a mapping of its own
  EXPECT_EQ(pixels[9], 0xFF010203u);
  pixels.back() = 42;
  pixels.resize(size_t{3} << 20);
  EXPECT_EQ(pixels[9], 0xFF010203u);
  EXPECT_EQ(pixels[size_t{1200} * 800 - 1], 42u);
  pixels.resize(5);
  pixels.shrink_to_fit();   // and back to the heap
  EXPECT_EQ(pixels[4], 0xFF010203u);
  kit::PixelStore copy = pixels;
  EXPECT_EQ(copy, pixels);
}

TEST(LoadProgress, NothingInFlightDoesNotWait) {
  kit::WaitForLoadJobs();
  EXPECT_FALSE(kit::WaitForLoadProgress(std::chrono::hours(1)));
}

TEST(LoadProgress, AWaitEndsWhenAJobDoesAndNotBefore) {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
  kit::PostLoadJob([&] {
    while (!release) std::this_thread::yield();
    done = true;
  });
  // Lets the job go once the wait below has most likely begun.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  // Would hang for the hour (and the test time out) if only the limit ended it.
  bool waited = kit::WaitForLoadProgress(std::chrono::hours(1));
  bool doneWhenWoken = done;
  releaser.join();
  kit::WaitForLoadJobs();
  // Only a job's end wakes a waiter: the one job must be over by then.
  if (waited) {
    EXPECT_TRUE(doneWhenWoken);
  }
  EXPECT_TRUE(done);
  EXPECT_FALSE(kit::WaitForLoadProgress(std::chrono::hours(1)));
}

}  // namespace
