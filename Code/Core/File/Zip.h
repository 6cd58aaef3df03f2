// Whole files to gzip files and back.
#pragma once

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
};
