/*
 * Measures elapsed seconds from the host's tick counter and keeps a separate running total of
 * stoppage time, which is never subtracted here.
 */
#include "Core/Foundation/Clock.h"

#include "Platform/Host/Host.h"

#include <cstdint>

namespace
{
double ourStoppageTime = 0.0;
} // namespace

double GetHighResolutionTime()
{
    // Each captured exactly once, on the first call.
    static const double ourSecondsPerTick = 1.0 / static_cast<double>(Host::GetCounterFrequency());
    static const std::int64_t ourStart = Host::GetCounter();
    // Subtracting whole ticks before converting keeps precision when the counter is large.
    return static_cast<double>(Host::GetCounter() - ourStart) * ourSecondsPerTick;
}

double GetStoppageTime()
{
    return ourStoppageTime;
}

void AddStoppageTime(double seconds)
{
    ourStoppageTime += seconds;
}

void ResetStoppageTime()
{
    ourStoppageTime = 0.0;
}
