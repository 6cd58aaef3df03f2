#include "Core/RWVisual/Located.h"

#include "Core/Foundation/Exception.h"

void ThrowLocated(const char* file, int line, const char* message)
{
    ThrowException("Exception raised in file '%s', line %d: %s", file, line, message);
}

int TruncateClamped(double value, int low, int high)
{
    if (!(value >= low))
        return low;
    if (value >= high)
        return high;
    return static_cast<int>(value);
}
