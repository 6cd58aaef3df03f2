// Loads fuzzed lens calibration files, then looks a few readings up in whatever is in force.
#include "../LargeBlocks.h"
#include "../ScratchFolder.h"
#include "Vozeru/Components/LensCalibration.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string ourFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("lens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzLargeBlocks::BeginInput();
    std::string path = ourFolder + "/lens.ecf";
    // An ofstream opened without app truncates, so nothing of a longer earlier input stays in the
    // file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    // The result is not looked at: the lookups below run whether the file was taken or refused.
    LoadLensCalibration(path, error);
    for (int reading : {0, -1, -700, -65535, -100000, 40000})
    {
        NodalShift(reading);
        // The second argument has the opposite sign and half the size, rounded towards zero:
        // -65535 gives 32767, and -1 gives 0.
        VerticalFov(reading, -reading / 2);
    }
    return 0;
}
