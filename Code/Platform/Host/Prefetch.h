// Hints to the processor's cache for memory about to be used. Nothing is read: an address
// that is stale or null costs nothing but the request.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kCacheLineBytes = 64;

// Every cache line that the bytes span, the partial ones at either end included.
inline void PrefetchBytes(const void* start, std::size_t bytes)
{
    std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) & ~std::uintptr_t{kCacheLineBytes - 1};
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + bytes;
    for (std::uintptr_t line = first; line < end; line += kCacheLineBytes)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
