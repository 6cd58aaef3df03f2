// Expands fuzzed gzip files (System.Unzip's reader): any bytes give a whole expanded file, the
// plain bytes of a file that is not gzip, or the reader's Exception, never a crash. The
// destination is written through the saver, so a failed expansion leaves no file behind.
#include "../ScratchFolder.h"
#include "Core/File/Zip.h"
#include "Core/Foundation/Exception.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string ourFolder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The saver syncs every file it writes.
    ourFolder = FuzzScratch::MakeFolder("gzip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string source = ourFolder + "/in.gz";
    const std::string destination = ourFolder + "/out";
    std::filesystem::remove(destination);
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try
    {
        Zip::Decompress(source, destination);
    }
    catch (const Exception&)
    {
        if (std::filesystem::exists(destination))
            std::abort();
    }
    return 0;
}
