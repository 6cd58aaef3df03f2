// A bounded name string for message and function names: at most 63 characters, so that a
// message record has a fixed size. Anything longer fails a release assertion.
#pragma once

#include <cstddef>
#include <string>

class FixedString
{
public:
    static constexpr std::size_t MaxLength = 64;

    FixedString() { myText[0] = '\0'; }
    FixedString(const char* other);
    FixedString(const std::string& other);

    FixedString& operator+=(const char* other);
    FixedString& operator+=(const std::string& other);
    FixedString& operator+=(const FixedString& other);

    std::size_t Length() const;
    const char* c_str() const { return myText; }
    operator const char*() const { return myText; }

    bool operator==(const FixedString& other) const;

private:
    void Append(const char* other, std::size_t length);

    char myText[MaxLength];
};
