// The folder a fuzz target writes its inputs into: in memory where there is a memory file system,
// since a target that writes a file or two for each input otherwise waits on the disk's journal
// (and on every other program using the disk) for most of its time; removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace FuzzScratch
{
// A fresh folder named after the label ("wendax-fuzz-LABEL-" and six random characters).
inline std::string MakeFolder(const std::string& label)
{
    const char* parent = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(parent) + "/wendax-fuzz-" + label + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder can be made in " + std::string(parent));
    static std::vector<std::string> ourMade;
    if (ourMade.empty())
        std::atexit(
            []
            {
                for (const std::string& folder : ourMade)
                    std::filesystem::remove_all(folder);
            });
    ourMade.push_back(pattern);
    return pattern;
}
} // namespace FuzzScratch
