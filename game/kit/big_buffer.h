// Storage for the kit's large long-lived buffers (the back buffer, the
// headless frame, decoded pictures): mapped on its own, aligned so the kernel
// can back it with huge pages, and populated in one call, because faulting
// megabytes in page by page was a large share of start-up.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace kit {

// Below this the ordinary heap serves: it reuses small blocks without faults.
constexpr size_t kBigBufferBytes = size_t{256} << 10;

// Never null: throws std::bad_alloc as operator new does.
void* AllocateBigBuffer(size_t bytes);
void FreeBigBuffer(void* buffer, size_t bytes);

// An allocator for vectors of plain values that sizing leaves uncleared
// (decoders write every value anyway, and clearing megabytes first costs
// time and page faults); large blocks come from AllocateBigBuffer.
template <typename T>
struct BigBufferAllocator {
  using value_type = T;
  BigBufferAllocator() = default;
  template <typename U>
  BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}
  template <typename U>
  struct rebind {
    using other = BigBufferAllocator<U>;
  };

  T* allocate(size_t count) {
    if (count > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) >= kBigBufferBytes) {
      return static_cast<T*>(AllocateBigBuffer(count * sizeof(T)));
    }
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* block, size_t count) noexcept {
    if (count * sizeof(T) >= kBigBufferBytes) {
      FreeBigBuffer(block, count * sizeof(T));
    } else {
      std::allocator<T>().deallocate(block, count);
    }
  }
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const BigBufferAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kit
