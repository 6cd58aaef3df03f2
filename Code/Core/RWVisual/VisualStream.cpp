/*
 * Reads raw bytes, booleans and strings from a stream, with each read passing through ReadBytes,
 * where a short count becomes an exception naming the item.
 */
#include "Core/RWVisual/VisualStream.h"

#include "Core/Foundation/Exception.h"

namespace VisualStream
{
void ReadBytes(IOInterface& stream, void* buffer, int count, const char* what)
{
    if (count <= 0)
        return;
    if (stream.Read(buffer, count) != count)
        ThrowException("Visual stream ends early in %s", what);
}

void ReadBool(IOInterface& stream, bool& value, const char* what)
{
    unsigned char byte = 0;
    ReadValue(stream, byte, what);
    value = byte != 0;
}

void ReadString(IOInterface& stream, std::string& value, const char* what)
{
    std::vector<char> bytes;
    std::uint32_t length = 0;
    ReadValue(stream, length, what);
    std::uint32_t done = 0;
    while (done < length)
    {
        // A length of 5000 is read as 4096 bytes and then 904; value is assigned only after the
        // last step, so a failure leaves it unchanged.
        const std::uint32_t step = length - done < kArrayStep ? length - done : kArrayStep;
        bytes.resize(done + step);
        ReadBytes(stream, bytes.data() + done, static_cast<int>(step), what);
        done += step;
    }
    value.assign(bytes.begin(), bytes.end());
}
} // namespace VisualStream
