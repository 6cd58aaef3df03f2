// The kit's binary streams: a file of chunks, each a header of three little-endian 32-bit
// words (type, byte length, library version) followed by its body.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace RenderKit
{
inline constexpr std::uint32_t kChunkWorld = 0x0B;
inline constexpr std::uint32_t kChunkClump = 0x10;

class Stream
{
public:
    // Null when the file cannot be opened for reading.
    static std::unique_ptr<Stream> OpenFileForReading(const std::string& path);

    // Skips whole chunks until one of the type; false at the end of the stream or at a
    // chunk whose length runs past it. On success the stream stands at the chunk's body.
    bool FindChunk(std::uint32_t type, std::uint32_t* length = nullptr, std::uint32_t* version = nullptr);
    bool Read(void* buffer, std::uint32_t count);
    std::uint64_t GetRemaining();
    const std::string& GetPath() const { return myPath; }

private:
    std::ifstream myFile;
    std::string myPath;
    std::uint64_t mySize = 0;
};
} // namespace RenderKit
