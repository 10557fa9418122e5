// The engine's random numbers: a 15-bit linear congruential generator, so that a seed
// gives the same sequence on every system (save headers and key picks depend on it).
#pragma once
#include <cstdint>

void GearSrand(uint32_t seed);
// 0 to 32767.
int GearRand();
