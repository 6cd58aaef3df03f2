/*
 * Allocates zero-filled blocks with calloc and grows them by copying into a new one. Append goes
 * through Reserve for exactly the missing room.
 */
#include "Core/Networking/Bin.h"

#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

Bin::~Bin()
{
    std::free(myData);
}

void Bin::Reserve(int capacity)
{
    RELEASE_ASSERT(capacity >= 0);
    // At least one byte is requested, since calloc may answer a size of zero with null, which
    // would pass for a failed allocation.
    auto* block = static_cast<std::uint8_t*>(std::calloc(capacity > 0 ? capacity : 1, 1));
    if (!block)
        throw std::bad_alloc();
    if (myData)
    {
        std::memcpy(block, myData, std::min(myLength, capacity));
        std::free(myData);
    }
    myData = block;
    myCapacity = capacity;
    myLength = std::min(myLength, capacity);
}

void Bin::Append(const void* bytes, int count)
{
    RELEASE_ASSERT(count >= 0);
    if (count == 0)
        return;
    // Subtracting keeps the test itself from overflowing.
    if (count > std::numeric_limits<std::int32_t>::max() - myLength)
        ThrowException("Bin of %d bytes cannot grow by %d bytes", myLength, count);
    int newLength = myLength + count;
    if (newLength > myCapacity)
        Reserve(newLength);
    std::memcpy(myData + myLength, bytes, count);
    myLength = newLength;
}
