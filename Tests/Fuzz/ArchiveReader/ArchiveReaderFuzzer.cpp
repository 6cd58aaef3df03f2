// Reads fuzzed archive files: the first byte picks the key and the version handling,
// the rest is the file.
#include "Core/File/Archive.h"
#include "Core/Foundation/Exception.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The two lowest bits choose independently, so a first byte of 0 to 3 covers all four
    // combinations.
    const std::string key = (data[0] & 1) ? "0123456789abcdef" : "";
    const bool ignoreVersion = (data[0] & 2) != 0;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        // The probe gets a stream of its own, so the archive below still starts at the file's
        // first byte.
        std::istringstream probe(file);
        Archive::IsArchive(probe);
    }
    std::istringstream input(file);
    // Only the reader's own Exception is an accepted outcome; anything else escapes and ends the
    // run.
    try
    {
        Archive archive(input, key, ignoreVersion);
        for (int step = 0; step < 64; ++step)
        {
            int number = 0;
            std::string text;
            double real = 0;
            archive >> number >> text >> real;
            if (archive.Peek() < 0)
                break;
        }
        char rest[512];
        // A short or failed read ends the loop, so it runs once per full 512 bytes left.
        while (archive.ReadExact(rest, sizeof rest, false) == static_cast<int>(sizeof rest))
        {
        }
    }
    catch (const Exception&)
    {
    }
    return 0;
}
