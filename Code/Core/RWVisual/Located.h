// Rendering failures carry the source file and line of the call site in their text.
#pragma once

[[noreturn]] void ThrowLocated(const char* file, int line, const char* message);

#define THROW_LOCATED(message) ThrowLocated(__FILE__, __LINE__, message)
