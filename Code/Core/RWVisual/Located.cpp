/*
 * Raises failures at their call site and truncates doubles to a range.
 */
#include "Core/RWVisual/Located.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/RaisedAt.h"

void ThrowLocated(const char* file, int line, const char* message)
{
    ThrowRaisedAt(file, line, message);
}

int TruncateClamped(double value, int low, int high)
{
    // Negated so that NaN, failing the comparison, gives low.
    if (!(value >= low))
        return low;
    if (value >= high)
        return high;
    return static_cast<int>(value);
}
