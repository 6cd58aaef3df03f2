// Spans of a buffer shared by many owners: a span is taken from the first freed span long
// enough for it, or else from the end of the spans in use, which moves on (the buffer grows
// to hold it). Freed spans join their free neighbours; a freed span at the end moves the end
// back.
#pragma once

#include <cstdint>
#include <map>

namespace RenderKit
{
struct Span
{
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

class SpanAllocator
{
public:
    // A span of count units (empty for 0).
    Span Allocate(std::uint32_t count);
    // Gives back a span that Allocate answered; an empty one is ignored.
    void Free(const Span& span);
    // One past the last unit of any span in use: the units the buffer must hold.
    std::uint32_t GetEnd() const { return myEnd; }
    // Forgets every span.
    void Clear();

private:
    std::map<std::uint32_t, std::uint32_t> myFree; // first unit -> count, below myEnd
    std::uint32_t myEnd = 0;
};
} // namespace RenderKit
