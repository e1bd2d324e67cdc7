// The desktop's clock, sleep and threads.
#include <time.h>

#include <algorithm>
#include <thread>

#include "kit/backend.h"
#include "kit/session.h"

namespace kit {

unsigned BackgroundThreadLimit() { return std::max(std::thread::hardware_concurrency(), 1u); }

namespace platform {

uint32_t Tick() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);   // wraps like the Windows tick count
}

void Sleep(uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace platform
}  // namespace kit
