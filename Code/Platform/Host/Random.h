// Unpredictable bytes from the operating system, for secrets such as the studio token. POSIX
// backend (getrandom).
#pragma once

#include <cstddef>

namespace Host
{
// Fills the buffer; false when the system could not give enough randomness.
bool FillRandomBytes(void* buffer, std::size_t count);
} // namespace Host
