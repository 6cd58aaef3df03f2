// Checked reads of the visual stream forms: every value must arrive whole, and counted
// arrays grow only as their elements arrive, so a damaged count cannot make a reader
// allocate more than the stream holds.
#pragma once

#include "Core/File/IOInterface.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace VisualStream
{
// Throws "Visual stream ends early in <what>" when fewer than count bytes arrive.
void ReadBytes(IOInterface& stream, void* buffer, int count, const char* what);

template <class T>
void ReadValue(IOInterface& stream, T& value, const char* what)
{
    static_assert(std::is_trivially_copyable_v<T>);
    ReadBytes(stream, &value, static_cast<int>(sizeof(T)), what);
}

void ReadBool(IOInterface& stream, bool& value, const char* what);
void ReadString(IOInterface& stream, std::string& value, const char* what);

// Elements are read in steps of this many at most.
inline constexpr std::uint32_t kArrayStep = 4096;

// An unsigned 32-bit count, then that many elements of T copied as they lie.
template <class T>
void ReadArray(IOInterface& stream, std::vector<T>& out, const char* what)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint32_t count = 0;
    ReadValue(stream, count, what);
    std::vector<T> values;
    std::uint32_t done = 0;
    while (done < count)
    {
        const std::uint32_t step = count - done < kArrayStep ? count - done : kArrayStep;
        values.resize(done + step);
        ReadBytes(stream, values.data() + done, static_cast<int>(step * sizeof(T)), what);
        done += step;
    }
    out.swap(values);
}

template <class T>
void WriteArray(IOInterface& stream, const std::vector<T>& values)
{
    static_assert(std::is_trivially_copyable_v<T>);
    stream << static_cast<unsigned int>(values.size());
    if (!values.empty())
        stream.Write(values.data(), static_cast<int>(values.size() * sizeof(T)));
}
} // namespace VisualStream
