#include "Core/Foundation/MemoryExhaustion.h"

#include <cstdlib>
#include <new>

namespace
{
MemoryExhaustionHandler ourHandler = nullptr;
} // namespace

void SetMemoryExhaustionHandler(MemoryExhaustionHandler handler)
{
    ourHandler = handler;
}

bool HasMemoryExhaustionHandler()
{
    return ourHandler != nullptr;
}

void MemoryRanOut()
{
    if (ourHandler)
    {
        ourHandler();
        // A handler that returned has broken its promise; the program cannot go on either way.
        std::abort();
    }
    throw std::bad_alloc();
}
