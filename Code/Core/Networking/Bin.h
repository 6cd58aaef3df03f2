// The engine's byte buffer: a counted block of raw bytes, zero bytes included, shared by
// scripts and engine code through GCPtr<Bin>. Growth is exact; callers that know the
// final size reserve it first.
#pragma once

#include "Core/Foundation/GCObject.h"

#include <cstdint>

class Bin : public GCObject
{
public:
    Bin() = default;
    ~Bin() override;
    Bin(const Bin&) = delete;
    Bin& operator=(const Bin&) = delete;

    // A new zero-filled block of exactly this many bytes; a smaller capacity cuts the data.
    void Reserve(int capacity);
    // Adds the bytes at the end, reallocating to exactly the new length when they do not fit.
    void Append(const void* bytes, int count);

    const std::uint8_t* GetData() const { return myData; }
    int GetLength() const { return myLength; }
    int GetCapacity() const { return myCapacity; }

    std::uint8_t* myData = nullptr;
    std::int32_t myCapacity = 0;
    std::int32_t myLength = 0;
};
