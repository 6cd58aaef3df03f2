// Parses fuzzed wave files.
#include "Core/Foundation/Exception.h"
#include "Vozeru/Components/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try
    {
        // Built from pointer and size, so zero bytes stay in the string and an empty input gives
        // an empty one.
        ParseWave(std::string(reinterpret_cast<const char*>(data), size), "fuzz.wav");
    }
    catch (const Exception&)
    {
    }
    return 0;
}
