#include "puzzle/random.h"

namespace {

uint32_t randomState = 0;

}  // namespace

void SeedRandom(uint32_t seed) { randomState = seed; }

int32_t NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, which is what the generator needs.
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int32_t>((randomState >> 16) & 0x7FFFu);
}
