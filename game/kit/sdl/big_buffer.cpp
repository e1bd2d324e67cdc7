#include "kit/big_buffer.h"

#include <cstdint>

#include <sys/mman.h>

namespace kit {

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kHugePageBytes = size_t{2} << 20;

size_t MappedLength(size_t bytes) { return (bytes + kPageBytes - 1) & ~(kPageBytes - 1); }

}  // namespace

void* AllocateBigBuffer(size_t bytes) {
  const size_t length = MappedLength(bytes);
  if (length < bytes) throw std::bad_alloc();
  // Mapped with room to start on a huge page boundary, the rest given back:
  // only whole aligned 2 MiB stretches can be huge pages, and the length
  // stays the buffer's own, so the resident size grows by nothing.
  const bool huge = length >= kHugePageBytes;
  const size_t reserved = huge ? length + kHugePageBytes : length;
  void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<uintptr_t>(mapped);
  if (huge) {
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + reserved;
    if (end > aligned + length) {
      munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    start = aligned;
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  }
  // Every byte is written soon after: one call faults it all in. An older
  // kernel refuses the advice, and the pages come one by one as before.
#ifdef MADV_POPULATE_WRITE
  madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<void*>(start);
}

void FreeBigBuffer(void* buffer, size_t bytes) {
  if (buffer) munmap(buffer, MappedLength(bytes));
}

}  // namespace kit
