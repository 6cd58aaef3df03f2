// Decodes fuzzed tracker messages of every length up to the tracker's buffer.
#include "Vozeru/Components/Tracker.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CameraSample sample;
    Tracker::Decode(data, static_cast<int>(std::min<std::size_t>(size, Tracker::kBufferSize)), sample);
    return 0;
}
