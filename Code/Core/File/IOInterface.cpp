/*
 * Moves values between variables and an IOInterface as raw bytes, and lets standard streams serve
 * as such an interface. Fixed-size operators go through WriteValue or ReadValue, which copy the
 * variable's memory; long, bool and strings are first brought into a form of known width. Each
 * operator returns the stream, so that calls can be chained. The order and types of the reads must
 * mirror those of the writes, since no type information is stored.
 */
#include "Core/File/IOInterface.h"

#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>
#include <ostream>

namespace
{
// A string's bytes are read in steps of this size.
constexpr std::uint32_t kStringReadStep = 65536;

// T decides how many bytes go out, so an operator must pass a value of exactly the stream's width;
// long and bool are converted before they get here.
template <class T>
IOInterface& WriteValue(IOInterface& stream, T value)
{
    stream.Write(&value, static_cast<int>(sizeof value));
    return stream;
}

// Reads straight over the variable, so when the stream delivers nothing and does not throw, the
// old value stays.
template <class T>
IOInterface& ReadValue(IOInterface& stream, T& value)
{
    stream.Read(&value, static_cast<int>(sizeof value));
    return stream;
}
} // namespace

IBinaryStreamAdapter::IBinaryStreamAdapter(std::istream& stream)
    : BaseBinaryStreamAdapter(&stream), myInput(&stream)
{
}

int IBinaryStreamAdapter::Read(void* buffer, int count)
{
    // A zero or negative count leaves the stream and its state untouched.
    if (count <= 0)
        return 0;
    myInput->read(static_cast<char*>(buffer), count);
    // gcount is what this one read delivered: with 3 bytes left, a request for 8 returns 3 and the
    // stream goes into its failed state.
    return static_cast<int>(myInput->gcount());
}

int IBinaryStreamAdapter::Write(const void*, int)
{
    ThrowException("Attempting to write to an istream");
}

int IBinaryStreamAdapter::Peek()
{
    int next = myInput->peek();
    // The result stays within 0..255, so a byte 0xFF comes back as 255 and cannot be confused with
    // the -1 for the end.
    return next == std::char_traits<char>::eof() ? -1 : (next & 0xFF);
}

OBinaryStreamAdapter::OBinaryStreamAdapter(std::ostream& stream)
    : BaseBinaryStreamAdapter(&stream), myOutput(&stream)
{
}

int OBinaryStreamAdapter::Read(void*, int)
{
    ThrowException("Attempting to read to an ostream");
}

int OBinaryStreamAdapter::Write(const void* buffer, int count)
{
    if (count <= 0)
        return 0;
    myOutput->write(static_cast<const char*>(buffer), count);
    // Returns the count asked for; whether the bytes were accepted shows in the ostream's own
    // state.
    return count;
}

int OBinaryStreamAdapter::Peek()
{
    ThrowException("Attempting to read to an ostream");
}

// The adapter base is virtual, so this most derived class initialises it, and the initialisers for
// it in the two parent constructors are skipped. Both directions therefore share one myStream.
BinaryStreamAdapter::BinaryStreamAdapter(std::iostream& stream)
    : BaseBinaryStreamAdapter(&stream), OBinaryStreamAdapter(stream), IBinaryStreamAdapter(stream)
{
}

// Both parents override Read, Write and Peek, so this class must name the one to use: reading and
// peeking go to the input side, writing to the output side.
int BinaryStreamAdapter::Read(void* buffer, int count)
{
    return IBinaryStreamAdapter::Read(buffer, count);
}

int BinaryStreamAdapter::Write(const void* buffer, int count)
{
    return OBinaryStreamAdapter::Write(buffer, count);
}

int BinaryStreamAdapter::Peek()
{
    return IBinaryStreamAdapter::Peek();
}

IOInterface& operator<<(IOInterface& stream, char value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, unsigned char value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, short value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, unsigned short value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, int value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, unsigned int value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, long long value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, unsigned long long value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, float value)
{
    return WriteValue(stream, value);
}
IOInterface& operator<<(IOInterface& stream, double value)
{
    return WriteValue(stream, value);
}

IOInterface& operator<<(IOInterface& stream, long value)
{
    // 3000000000 is refused here but passes as an unsigned long, whose limit is 4294967295. The
    // check comes before the write, so a refused value leaves no bytes behind.
    if (value < INT32_MIN || value > INT32_MAX)
        ThrowException("The value %ld does not fit the 4-byte stream form of long", value);
    return WriteValue(stream, static_cast<std::int32_t>(value));
}

IOInterface& operator<<(IOInterface& stream, unsigned long value)
{
    if (value > UINT32_MAX)
        ThrowException("The value %lu does not fit the 4-byte stream form of unsigned long", value);
    return WriteValue(stream, static_cast<std::uint32_t>(value));
}

IOInterface& operator<<(IOInterface& stream, bool value)
{
    // Fixes the stream form at one byte of 0 or 1, whatever size bool has.
    return WriteValue(stream, static_cast<unsigned char>(value ? 1 : 0));
}

IOInterface& operator<<(IOInterface& stream, const std::string& value)
{
    // Write takes its count as an int, so INT_MAX is the limit that matters in practice.
    if (value.size() > UINT32_MAX || value.size() > static_cast<std::size_t>(INT_MAX))
        ThrowException("A string of %zu bytes is too long for a stream", value.size());
    // "abc" becomes the length bytes 3 0 0 0 and then the three characters, 7 bytes in all; an
    // empty string is its length alone.
    WriteValue(stream, static_cast<std::uint32_t>(value.size()));
    if (!value.empty())
        stream.Write(value.data(), static_cast<int>(value.size()));
    return stream;
}

IOInterface& operator<<(IOInterface& stream, const char* text)
{
    // The text must be non-null and terminated. Without a stored length it cannot be read back by
    // the string operator.
    std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(INT_MAX))
        ThrowException("A text of %zu bytes is too long for a stream", length);
    if (length > 0)
        stream.Write(text, static_cast<int>(length));
    return stream;
}

IOInterface& operator>>(IOInterface& stream, char& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, unsigned char& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, short& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, unsigned short& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, int& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, unsigned int& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, long long& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, unsigned long long& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, float& value)
{
    return ReadValue(stream, value);
}
IOInterface& operator>>(IOInterface& stream, double& value)
{
    return ReadValue(stream, value);
}

IOInterface& operator>>(IOInterface& stream, long& value)
{
    // Starts from the old value's low 4 bytes, so a read that delivers nothing does not leave an
    // undefined number. Widening afterwards keeps the sign: the bytes of -1 give -1.
    std::int32_t narrow = static_cast<std::int32_t>(value);
    ReadValue(stream, narrow);
    value = narrow;
    return stream;
}

IOInterface& operator>>(IOInterface& stream, unsigned long& value)
{
    // Unsigned, so four 0xFF bytes widen to 4294967295 and not to the largest 8-byte value.
    std::uint32_t narrow = static_cast<std::uint32_t>(value);
    ReadValue(stream, narrow);
    value = narrow;
    return stream;
}

IOInterface& operator>>(IOInterface& stream, bool& value)
{
    // A bool object may hold only 0 or 1, so the byte is read apart first.
    unsigned char byte = value ? 1 : 0;
    ReadValue(stream, byte);
    value = byte != 0;
    return stream;
}

IOInterface& operator>>(IOInterface& stream, std::string& value)
{
    std::uint32_t length = 0;
    // Checked before the string is cleared, so a missing length leaves the caller's string as it
    // was.
    if (stream.Read(&length, kStreamLengthSize) < kStreamLengthSize)
        ThrowException("The stream ended before a string's length");
    value.clear();
    while (value.size() < length)
    {
        std::size_t done = value.size();
        // A length of 150000 is read as 65536, 65536 and 18928 bytes. The subtraction cannot wrap
        // because the loop runs only while the string is shorter than length.
        std::uint32_t step =
            std::min<std::uint32_t>(kStringReadStep, length - static_cast<std::uint32_t>(done));
        value.resize(done + step);
        int got = stream.Read(value.data() + done, static_cast<int>(step));
        if (got < static_cast<int>(step))
        {
            // Cuts off the part that was not filled, so the string holds only received bytes when
            // the exception leaves. A negative count is taken as none.
            value.resize(done + static_cast<std::size_t>(std::max(got, 0)));
            ThrowException("The stream ended inside a string of %u bytes", length);
        }
    }
    return stream;
}
