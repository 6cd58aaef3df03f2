// Reads fuzzed user-dirs.dirs files for the desktop and documents folders: each answer is an
// absolute folder without a trailing separator, the file's or the default under HOME.
#include "../ScratchFolder.h"
#include "Platform/Host/UserFolders.h"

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
const char kHome[] = "/home/fuzz";

void Check(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/' || (folder.size() > 1 && folder.back() == '/') ||
        folder.find('\0') != std::string::npos)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("userdirs");
    setenv("XDG_CONFIG_HOME", ourFolder.c_str(), 1);
    setenv("HOME", kHome, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(ourFolder + "/user-dirs.dirs", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(Host::GetDesktopFolder());
    Check(Host::GetDocumentsFolder());
    return 0;
}
