// Loads fuzzed PGM files. Trace sinks are dropped and the error log is made unopenable,
// so that a refused image costs no output.
#include "../ScratchFolder.h"
#include "Core/File/Pgm.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Trace.h"

#include <stdlib.h>
#include <sys/stat.h>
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

std::string LogFolder()
{
    return ourFolder;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("pgm");
    // A folder where the log file would be: every open fails, silently.
    mkdir((ourFolder + "/WendaxErrorLog.txt").c_str(), 0700);
    ErrorLog::SetHomeFolderSource(&LogFolder);
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ourFolder + "/image.pgm";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Pgm image;
    if (image.Load(path))
    {
        image.GetValue(0, 0);
        image.GetValue(-1, -1);
        image.GetValue(image.GetWidth(), image.GetHeight() * 3 + 1);
    }
    return 0;
}
