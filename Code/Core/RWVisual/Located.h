// Rendering failures carry the source file and line of the call site in their text.
#pragma once

[[noreturn]] void ThrowLocated(const char* file, int line, const char* message);

#define THROW_LOCATED(message) ThrowLocated(__FILE__, __LINE__, message)

// The integer part of a value read from a setting or a stream, held to [low, high]; NaN
// gives low. (A plain conversion of an out-of-range float is undefined.)
int TruncateClamped(double value, int low, int high);
