#include "Core/VM/FixedString.h"

#include "Core/Foundation/Exception.h"

#include <cstring>

FixedString::FixedString(const char* other)
{
    RELEASE_ASSERT(strlen(other) < MaxLength);
    std::memcpy(myText, other, std::strlen(other) + 1);
}

FixedString::FixedString(const std::string& other)
{
    RELEASE_ASSERT(other.length() < MaxLength);
    std::memcpy(myText, other.c_str(), other.length() + 1);
}

FixedString& FixedString::operator+=(const char* other)
{
    // The expression text is part of the report, so it keeps its spacing.
    // clang-format off
    RELEASE_ASSERT(strlen(other)+Length() < MaxLength);
    // clang-format on
    Append(other, std::strlen(other));
    return *this;
}

FixedString& FixedString::operator+=(const std::string& other)
{
    // The expression text is part of the report, so it keeps its spacing.
    // clang-format off
    RELEASE_ASSERT(other.length()+Length() < MaxLength);
    // clang-format on
    Append(other.c_str(), other.length());
    return *this;
}

FixedString& FixedString::operator+=(const FixedString& other)
{
    // The expression text is part of the report, so it keeps its spacing.
    // clang-format off
    RELEASE_ASSERT(other.Length()+Length() < MaxLength);
    // clang-format on
    Append(other.myText, other.Length());
    return *this;
}

std::size_t FixedString::Length() const
{
    return std::strlen(myText);
}

bool FixedString::operator==(const FixedString& other) const
{
    return std::strcmp(myText, other.myText) == 0;
}

void FixedString::Append(const char* other, std::size_t length)
{
    std::size_t start = Length();
    std::memcpy(myText + start, other, length);
    myText[start + length] = '\0';
}
