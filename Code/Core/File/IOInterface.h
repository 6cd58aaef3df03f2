// The engine's abstract byte stream, adapters over the standard streams, and the
// serialisation operators that every binary record of the engine is written with.
#pragma once

#include <bit>
#include <cstdint>
#include <iosfwd>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "stream values are copied as they lie in memory and must come out little-endian");

// `long` and `unsigned long` keep the 4 bytes that the stream format was made with,
// although they are 8 bytes wide here; 64-bit integers travel as `long long`.
inline constexpr int kStreamLongSize = 4;
// A string's length prefix.
inline constexpr int kStreamLengthSize = 4;

class IOInterface
{
public:
    virtual ~IOInterface() = default;

    // 0 when no mode; archives 1 when reading, 2 when writing; files their open mode.
    virtual int GetMode() const { return myMode; }
    // Up to count bytes; the byte count returned is the implementation's.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // The next byte 0..255 without consuming it, or -1.
    virtual int Peek() = 0;

protected:
    int myMode = 0;
};

// Adapters hold a standard stream that they do not own; it must outlive them.
class BaseBinaryStreamAdapter : public IOInterface
{
protected:
    explicit BaseBinaryStreamAdapter(std::ios* stream) : myStream(stream) {}
    std::ios* myStream;
};

class IBinaryStreamAdapter : public virtual BaseBinaryStreamAdapter
{
public:
    explicit IBinaryStreamAdapter(std::istream& stream);
    // The number of bytes the stream delivered, so that a reader can tell an early end.
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Peek() override;

protected:
    std::istream* myInput;
};

class OBinaryStreamAdapter : public virtual BaseBinaryStreamAdapter
{
public:
    explicit OBinaryStreamAdapter(std::ostream& stream);
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Peek() override;

protected:
    std::ostream* myOutput;
};

class BinaryStreamAdapter : public OBinaryStreamAdapter, public IBinaryStreamAdapter
{
public:
    explicit BinaryStreamAdapter(std::iostream& stream);
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Peek() override;
};

// Each writer calls Write once with its value's bytes, each reader Read once into the
// variable; neither looks at the count (the stream decides what a short read means).
IOInterface& operator<<(IOInterface& stream, char value);
IOInterface& operator<<(IOInterface& stream, unsigned char value);
IOInterface& operator<<(IOInterface& stream, short value);
IOInterface& operator<<(IOInterface& stream, unsigned short value);
IOInterface& operator<<(IOInterface& stream, int value);
IOInterface& operator<<(IOInterface& stream, unsigned int value);
// Throws when the value does not fit the 4 bytes of the stream form.
IOInterface& operator<<(IOInterface& stream, long value);
IOInterface& operator<<(IOInterface& stream, unsigned long value);
IOInterface& operator<<(IOInterface& stream, long long value);
IOInterface& operator<<(IOInterface& stream, unsigned long long value);
IOInterface& operator<<(IOInterface& stream, float value);
IOInterface& operator<<(IOInterface& stream, double value);
IOInterface& operator<<(IOInterface& stream, bool value);
// Length-prefixed.
IOInterface& operator<<(IOInterface& stream, const std::string& value);
// The characters without terminator and without a length: text output only.
IOInterface& operator<<(IOInterface& stream, const char* text);

IOInterface& operator>>(IOInterface& stream, char& value);
IOInterface& operator>>(IOInterface& stream, unsigned char& value);
IOInterface& operator>>(IOInterface& stream, short& value);
IOInterface& operator>>(IOInterface& stream, unsigned short& value);
IOInterface& operator>>(IOInterface& stream, int& value);
IOInterface& operator>>(IOInterface& stream, unsigned int& value);
IOInterface& operator>>(IOInterface& stream, long& value);
IOInterface& operator>>(IOInterface& stream, unsigned long& value);
IOInterface& operator>>(IOInterface& stream, long long& value);
IOInterface& operator>>(IOInterface& stream, unsigned long long& value);
IOInterface& operator>>(IOInterface& stream, float& value);
IOInterface& operator>>(IOInterface& stream, double& value);
// Any non-zero byte reads as true.
IOInterface& operator>>(IOInterface& stream, bool& value);
// The string grows in steps as its bytes arrive, so a damaged length cannot make it
// allocate more than the input holds; a stream that ends first throws (an archive
// with its own error).
IOInterface& operator>>(IOInterface& stream, std::string& value);
