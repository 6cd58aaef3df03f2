// The reader of what peers send to the line servers: any bytes, split into reads anywhere, give
// lines no longer than the limit and never hold more than the limit pending.
#include "Core/Networking/LineAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses a small limit, so that the limit is reached often.
    std::size_t limit = 1 + data[0] % 64;
    LineAssembler assembler(limit);
    std::vector<std::string> lines;
    std::size_t position = 1;
    while (position < size)
    {
        std::size_t piece = 1 + data[position] % 16;
        position++;
        std::size_t count = piece < size - position ? piece : size - position;
        if (!assembler.Add(reinterpret_cast<const char*>(data + position), count, lines))
            assembler.Clear();
        position += count;
        if (assembler.GetPending().size() > limit)
            std::abort();
    }
    for (const std::string& line : lines)
    {
        if (line.size() > limit || line.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
