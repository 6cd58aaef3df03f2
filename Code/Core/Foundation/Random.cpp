/*
 * Steps one shared state; seed 1 gives 2745024, whose first result is 41.
 */
#include "Core/Foundation/Random.h"

#include <cstdint>

namespace
{
std::uint32_t ourState = 1;
} // namespace

void SeedRandom(unsigned int seed)
{
    ourState = seed;
}

int NextRandom()
{
    ourState = ourState * 214013u + 2531011u;
    return static_cast<int>((ourState >> 16) & 0x7FFF);
}
