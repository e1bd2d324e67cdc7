// The program's pseudo-random generator: a 32-bit linear congruential generator.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);
int32_t NextRandom();   // 0 .. 32767
