/*
 * Loads a sound file whole into memory and walks its chunks to get a playable PCM sound. Both file
 * readers only open a stream and share the reading that follows, which checks the size and hands
 * the bytes to the parser. The parser keeps one offset that never passes the end of the bytes,
 * needs the format before the samples, and stops at the first data chunk. Whatever does not fit
 * ends in an exception.
 */
#include "Vozeru/Components/WaveFile.h"

#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/Foundation/Exception.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kPcmFormatSize = 16;
constexpr std::uint16_t kPcmFormatTag = 1;

// Multi-byte fields of a wave file are little-endian.
std::uint32_t Read32(const std::string& bytes, std::size_t at)
{
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended over the
    // higher ones. The bytes 44 AC 00 00 in hex give 0x0000AC44, which is 44100.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}
} // namespace

Sound::PcmSound ParseWave(const std::string& bytes, const std::string& source)
{
    // The length is tested first, since comparing at offset 8 in a shorter string would throw the
    // library's own exception.
    if (bytes.size() < kRiffHeaderSize || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 4, "WAVE") != 0)
        ThrowException("%s: not a RIFF wave file", source.c_str());
    Sound::PcmSound sound;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = kRiffHeaderSize;
    while (bytes.size() - at >= kChunkHeaderSize && !haveData)
    {
        std::string id = bytes.substr(at, 4);
        std::uint32_t size = Read32(bytes, at + 4);
        at += kChunkHeaderSize;
        // The claimed size is compared with what remains rather than added to the offset, so a
        // huge size cannot wrap around and pass.
        if (size > bytes.size() - at)
            ThrowException("%s: the \"%s\" chunk at byte %zu claims %u bytes, %zu remain", source.c_str(),
                           id.c_str(), at - kChunkHeaderSize, size, bytes.size() - at);
        if (id == "fmt ")
        {
            if (size < kPcmFormatSize)
                ThrowException("%s: the format chunk has %u bytes, %zu are needed", source.c_str(), size,
                               kPcmFormatSize);
            std::uint16_t tag = Read16(bytes, at);
            if (tag != kPcmFormatTag)
                ThrowException("%s: format %u is not uncompressed PCM", source.c_str(), tag);
            sound.channels = Read16(bytes, at + 2);
            // Clearing the top bit keeps the conversion to int from going negative; a stored
            // 0x80000000 becomes 0 and is refused below.
            sound.sampleRate = static_cast<int>(Read32(bytes, at + 4) & 0x7FFFFFFF);
            sound.bitsPerSample = Read16(bytes, at + 14);
            if ((sound.channels != 1 && sound.channels != 2) ||
                (sound.bitsPerSample != 8 && sound.bitsPerSample != 16) || sound.sampleRate <= 0)
                ThrowException("%s: %d channels of %d bits at %d Hz cannot be played", source.c_str(),
                               sound.channels, sound.bitsPerSample, sound.sampleRate);
            haveFormat = true;
        }
        else if (id == "data")
        {
            if (!haveFormat)
                ThrowException("%s: the samples come before their format", source.c_str());
            // The format check has left only 1, 2 or 4 bytes per frame, so the division is never
            // by zero. Stereo at 16 bits has 4-byte frames: a chunk of 10 bytes keeps 8 and drops
            // the last 2.
            std::size_t frame = static_cast<std::size_t>(sound.channels * sound.bitsPerSample / 8);
            std::size_t whole = size / frame * frame;
            if (whole == 0)
                ThrowException("%s: the file holds no samples", source.c_str());
            sound.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + whole));
            haveData = true;
        }
        // Chunks are padded to an even length.
        std::size_t padded = size + (size & 1u);
        // A 5-byte chunk moves the offset by 6. When the last chunk lacks its padding byte the
        // offset stops at the end, which keeps the subtraction in the loop condition from
        // wrapping.
        at += padded > bytes.size() - at ? bytes.size() - at : padded;
    }
    if (!haveData)
        ThrowException("%s: the file has no %s", source.c_str(), haveFormat ? "samples" : "format chunk");
    return sound;
}

namespace
{
Sound::PcmSound ReadWave(std::istream& file, const std::string& path)
{
    if (!file)
        ThrowException("Can't open sound file %s", path.c_str());
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    // A stream that cannot tell its position reports -1, which is refused here before it could
    // become a buffer size.
    if (size < 0 || size > kMaxWaveFileSize)
        ThrowException("%s: a sound file is at most %ld bytes", path.c_str(), kMaxWaveFileSize);
    file.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file.read(bytes.data(), size))
        ThrowException("Can't read sound file %s", path.c_str());
    return ParseWave(bytes, path);
}
} // namespace

Sound::PcmSound ReadWaveFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return ReadWave(file, path);
}

Sound::PcmSound ReadWaveFile(const Files::Beneath& place)
{
    HandleInputStream file(FileSystem::OpenFile(place, Files::Access::Read));
    return ReadWave(file, place.GetFull());
}
