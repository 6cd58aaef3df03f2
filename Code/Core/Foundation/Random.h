// The process-wide 15-bit generator that the engine's random choices assume:
// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF, range 0..32767.
#pragma once

inline constexpr int kRandomMaximum = 0x7FFF;

void SeedRandom(unsigned int seed);
int NextRandom();
