/*
 * Hands out and takes back ranges of units by number alone, without touching the buffer; between
 * calls no two free spans touch and none reaches myEnd, because Free joins before it stores.
 */
#include "Platform/RenderKit/SpanAllocator.h"

namespace RenderKit
{
Span SpanAllocator::Allocate(std::uint32_t count)
{
    if (count == 0)
        return {};
    for (auto free = myFree.begin(); free != myFree.end(); ++free)
    {
        if (free->second < count)
            continue;
        const Span span{free->first, count};
        // Taking 4 units from a free span of 10 at 0 leaves 6 at 4.
        if (free->second > count)
            myFree.emplace(free->first + count, free->second - count);
        myFree.erase(free);
        return span;
    }
    const Span span{myEnd, count};
    myEnd += count;
    return span;
}

void SpanAllocator::Free(const Span& span)
{
    if (span.count == 0)
        return;
    std::uint32_t first = span.first;
    std::uint32_t count = span.count;
    auto next = myFree.lower_bound(first);
    if (next != myFree.end() && first + count == next->first)
    {
        count += next->second;
        next = myFree.erase(next);
    }
    if (next != myFree.begin())
    {
        auto previous = std::prev(next);
        if (previous->first + previous->second == first)
        {
            first = previous->first;
            count += previous->second;
            myFree.erase(previous);
        }
    }
    // Tested after joining, so myEnd drops past a free span just below as well.
    if (first + count == myEnd)
        myEnd = first;
    else
        myFree.emplace(first, count);
}

void SpanAllocator::Clear()
{
    myFree.clear();
    myEnd = 0;
}
} // namespace RenderKit
