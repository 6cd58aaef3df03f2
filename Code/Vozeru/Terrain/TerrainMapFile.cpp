/*
 * Reads and writes the header and arrays of a map through a stream, turning stream exceptions and
 * short transfers into false. A successful header call records the size in state shared by the
 * whole program, and the array functions take their length from it, so the header goes first and
 * the buffer must hold that many elements. Handling another map's header in between changes what
 * the next array call transfers. Values are copied in the machine's own byte order, which is the
 * file's on a little-endian machine.
 */
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "Vozeru/Terrain/TerrainMap.h"

#include <climits>
#include <cstring>

namespace
{
// The last header read or written successfully.
struct FileState
{
    // Zero means no header is recorded, and ArrayBytes then refuses a transfer.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t version = 0;
};

FileState ourFileState;

constexpr int kMagicOffset = 0;
constexpr int kVersionOffset = 4;
constexpr int kWidthOffset = 8;
constexpr int kHeightOffset = 12;
constexpr int kOriginOffset = 16;
// Three floats end at byte 40; the rest of the 72-byte record is written as zeros and ignored on
// reading.
constexpr int kScaleOffset = 28;

template <class T>
T Get(const unsigned char* record, int offset)
{
    T value;
    // Copying bytes works at any offset, whereas reading through a cast pointer would need an
    // aligned address.
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

template <class T>
void Put(unsigned char* record, int offset, const T& value)
{
    std::memcpy(record + offset, &value, sizeof(T));
}

Vector GetVector(const unsigned char* record, int offset)
{
    return Vector(Get<float>(record, offset), Get<float>(record, offset + 4), Get<float>(record, offset + 8));
}

void PutVector(unsigned char* record, int offset, const Vector& value)
{
    Put(record, offset, value.x);
    Put(record, offset + 4, value.y);
    Put(record, offset + 8, value.z);
}

// A stream that fails (a file read error throws) counts as a short transfer.
int ReadBytes(IOInterface* stream, void* buffer, int count)
{
    try
    {
        return stream->Read(buffer, count);
    }
    catch (const Exception&)
    {
        return -1;
    }
}

int WriteBytes(IOInterface* stream, const void* buffer, int count)
{
    try
    {
        return stream->Write(buffer, count);
    }
    catch (const Exception&)
    {
        // No caller asks for a negative count, so -1 fails the same comparison as a short
        // transfer.
        return -1;
    }
}

// The byte count of an array of the recorded size, or -1 when there is no usable header or
// the array would not fit one transfer.
long long ArrayBytes(std::size_t elementSize)
{
    if (ourFileState.width == 0 || ourFileState.height == 0 || ourFileState.version != kTerrainMapVersion)
        return -1;
    unsigned long long bytes = static_cast<unsigned long long>(ourFileState.width) * ourFileState.height;
    bytes *= elementSize;
    // The stream takes its count as an int. Blends of 256 by 256 points need 262144 bytes and
    // pass; heights of 32768 by 32768 need 2147483648, one more than a 32-bit int holds, and give
    // -1.
    return bytes > static_cast<unsigned long long>(INT_MAX) ? -1 : static_cast<long long>(bytes);
}

template <class T>
bool ReadArray(IOInterface* stream, T* buffer)
{
    if (!stream || !buffer)
        return false;
    long long bytes = ArrayBytes(sizeof(T));
    if (bytes < 0)
        return false;
    return ReadBytes(stream, buffer, static_cast<int>(bytes)) == bytes;
}

template <class T>
bool WriteArray(IOInterface* stream, const T* buffer)
{
    if (!stream || !buffer)
        return false;
    long long bytes = ArrayBytes(sizeof(T));
    if (bytes < 0)
        return false;
    return WriteBytes(stream, buffer, static_cast<int>(bytes)) == bytes;
}
} // namespace

// Checks the length, magic and version before touching the outputs or the recorded state, so a
// failed call leaves both as they were. The limits on grid size are applied by the TerrainMap
// constructor, not here.
bool TerrainMap::ReadHeader(IOInterface* stream, std::uint32_t& width, std::uint32_t& height, Vector& origin,
                            Vector& scale)
{
    if (!stream)
        return false;
    unsigned char record[kTerrainMapHeaderSize];
    if (ReadBytes(stream, record, kTerrainMapHeaderSize) != kTerrainMapHeaderSize)
        return false;
    if (Get<std::uint32_t>(record, kMagicOffset) != kTerrainMapMagic)
        return false;
    std::uint32_t version = Get<std::uint32_t>(record, kVersionOffset);
    if (version != kTerrainMapVersion)
        return false;
    ourFileState.width = Get<std::uint32_t>(record, kWidthOffset);
    ourFileState.height = Get<std::uint32_t>(record, kHeightOffset);
    ourFileState.version = version;
    width = ourFileState.width;
    height = ourFileState.height;
    origin = GetVector(record, kOriginOffset);
    scale = GetVector(record, kScaleOffset);
    return true;
}

bool TerrainMap::WriteHeader(IOInterface* stream, std::uint32_t width, std::uint32_t height,
                             const Vector& origin, const Vector& scale)
{
    if (!stream || width == 0 || height == 0)
        return false;
    // Zero-filled so that the bytes after the scale have a fixed value in the file.
    unsigned char record[kTerrainMapHeaderSize] = {};
    Put(record, kMagicOffset, kTerrainMapMagic);
    Put(record, kVersionOffset, kTerrainMapVersion);
    Put(record, kWidthOffset, width);
    Put(record, kHeightOffset, height);
    PutVector(record, kOriginOffset, origin);
    PutVector(record, kScaleOffset, scale);
    if (WriteBytes(stream, record, kTerrainMapHeaderSize) != kTerrainMapHeaderSize)
        return false;
    // Recorded only after the whole header went out; a failed write keeps the previous size.
    ourFileState.width = width;
    ourFileState.height = height;
    ourFileState.version = kTerrainMapVersion;
    return true;
}

// The buffer's type sets the element size: 2 bytes for a height here, 4 for a blend sample below.
bool TerrainMap::ReadHeightArray(IOInterface* stream, std::uint16_t* buffer)
{
    return ReadArray(stream, buffer);
}

bool TerrainMap::ReadBlendArray(IOInterface* stream, std::uint32_t* buffer)
{
    return ReadArray(stream, buffer);
}

bool TerrainMap::WriteHeightArray(IOInterface* stream, const std::uint16_t* buffer)
{
    return WriteArray(stream, buffer);
}

bool TerrainMap::WriteBlendArray(IOInterface* stream, const std::uint32_t* buffer)
{
    return WriteArray(stream, buffer);
}

// Array transfers fail from here until the next successful header call.
void TerrainMap::ResetFileState()
{
    ourFileState = FileState();
}

// After a reset the recorded size is 0 by 0, which matches no constructed TerrainMap, as its sides
// are at least 2.
bool TerrainMap::IsFileStateFor(std::uint32_t width, std::uint32_t height)
{
    return ourFileState.width == width && ourFileState.height == height;
}
