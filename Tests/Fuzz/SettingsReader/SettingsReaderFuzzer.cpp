// Reads fuzzed settings text, and writes and reads back what it got.
#include "Core/File/Settings.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    SettingsTable table;
    ReadSettings(input, table);
    std::ostringstream output;
    WriteSettings(output, table);
    std::istringstream again(output.str());
    SettingsTable back;
    ReadSettings(again, back);
    GetSetting(back, "windowed", 0.0);
    return 0;
}
