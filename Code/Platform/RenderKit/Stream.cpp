/*
 * Reads a file of chunks forwards, checking each length against the bytes left before acting on
 * it; the size is taken once, at opening.
 */
#include "Platform/RenderKit/Stream.h"

namespace RenderKit
{
std::unique_ptr<Stream> Stream::OpenFileForReading(const std::string& path)
{
    std::unique_ptr<Stream> stream(new Stream);
    stream->myFile.open(path, std::ios::binary);
    if (!stream->myFile)
        return nullptr;
    stream->myFile.seekg(0, std::ios::end);
    const std::streamoff size = stream->myFile.tellg();
    stream->myFile.seekg(0, std::ios::beg);
    if (size < 0 || !stream->myFile)
        return nullptr;
    stream->mySize = static_cast<std::uint64_t>(size);
    stream->myPath = path;
    return stream;
}

std::uint64_t Stream::GetRemaining()
{
    // tellg answers -1 on a failed stream, which then counts as having nothing left.
    const std::streamoff at = myFile.tellg();
    if (at < 0 || static_cast<std::uint64_t>(at) > mySize)
        return 0;
    return mySize - static_cast<std::uint64_t>(at);
}

bool Stream::Read(void* buffer, std::uint32_t count)
{
    // Refused before reading, so a request that is too long moves nothing and leaves the stream
    // usable.
    if (count > GetRemaining())
        return false;
    myFile.read(static_cast<char*>(buffer), count);
    return static_cast<bool>(myFile);
}

bool Stream::FindChunk(std::uint32_t type, std::uint32_t* length, std::uint32_t* version)
{
    for (;;)
    {
        std::uint32_t header[3];
        if (!Read(header, sizeof header))
            return false;
        if (header[1] > GetRemaining())
            return false;
        // The body is left unread, so a caller must read or skip it before searching again, or its
        // bytes are taken for headers.
        if (header[0] == type)
        {
            if (length)
                *length = header[1];
            if (version)
                *version = header[2];
            return true;
        }
        myFile.seekg(header[1], std::ios::cur);
        if (!myFile)
            return false;
    }
}
} // namespace RenderKit
