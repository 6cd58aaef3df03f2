// Whole files to gzip files and back.
#pragma once

#include "Platform/Files/Beneath.h"

#include <string>

inline constexpr std::size_t kZipCopyBlockSize = 16384;

class Zip
{
public:
    // The level is clamped into 1..9.
    static void Compress(const std::string& sourceFileName, const std::string& destinationFileName,
                         int level);
    // A source that is not gzip data is copied unchanged.
    static void Decompress(const std::string& sourceFileName, const std::string& destinationFileName);

    // The same between places that a script's paths were checked to reach, each opened in one step;
    // the failures quote the names as the script gave them.
    static void Compress(const Files::Beneath& source, const std::string& sourceName,
                         const Files::Beneath& destination, const std::string& destinationName, int level);
    static void Decompress(const Files::Beneath& source, const std::string& sourceName,
                           const Files::Beneath& destination, const std::string& destinationName);
};
