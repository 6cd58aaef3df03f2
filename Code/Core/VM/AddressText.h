// Object addresses in trace and report texts print their low 32 bits, as "%x".
#pragma once

#include <cstdint>

inline unsigned int LowAddress(const void* address)
{
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(address));
}
