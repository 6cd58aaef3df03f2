// The little-endian values of the broadcast frames and frame files: int32, u32, int64, float,
// double, bool as one byte, a string as an int32 length and its bytes. The reader is bounded by
// what remains: a value or length that runs past the end is an error naming what was read.
#pragma once

#include "Core/Foundation/Exception.h"

#include <cstdint>
#include <cstring>
#include <string>

class BroadcastWriter
{
public:
    explicit BroadcastWriter(std::string& out) : myOut(out) {}

    template <class T>
    void Put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        myOut.append(bytes, sizeof(T));
    }
    void PutString(const std::string& text)
    {
        Put<std::int32_t>(static_cast<std::int32_t>(text.size()));
        myOut += text;
    }

private:
    std::string& myOut;
};

class BroadcastReader
{
public:
    BroadcastReader(const std::string& bytes, const char* what) : myBytes(bytes), myWhat(what) {}

    template <class T>
    T Get(const char* field)
    {
        Require(sizeof(T), field);
        T value;
        std::memcpy(&value, myBytes.data() + myPosition, sizeof(T));
        myPosition += sizeof(T);
        return value;
    }
    std::string GetString(const char* field)
    {
        std::int32_t length = Get<std::int32_t>(field);
        if (length < 0)
            ThrowException("%s: %s has the length %d", myWhat, field, static_cast<int>(length));
        Require(static_cast<std::size_t>(length), field);
        std::string text = myBytes.substr(myPosition, static_cast<std::size_t>(length));
        myPosition += static_cast<std::size_t>(length);
        return text;
    }
    std::size_t Remaining() const { return myBytes.size() - myPosition; }
    std::size_t Position() const { return myPosition; }

private:
    void Require(std::size_t count, const char* field)
    {
        if (count > Remaining())
            ThrowException("%s: %s needs %zu bytes at offset %zu, %zu remain", myWhat, field, count,
                           myPosition, Remaining());
    }

    const std::string& myBytes;
    const char* myWhat;
    std::size_t myPosition = 0;
};
