// Cuts the bytes of a text connection into lines at line feeds. A backspace takes back the last
// byte held (a line feed of the same read included); on nothing held it is kept as a byte. A
// carriage return before the line feed stays in the line. What a peer may make the engine hold
// is bounded: a line longer than the limit is refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest line a peer may send, line feed not counted.
inline constexpr std::size_t kMaxLineLength = 1 << 20;

class LineAssembler
{
public:
    explicit LineAssembler(std::size_t maxLineLength = kMaxLineLength) : myMaxLineLength(maxLineLength) {}

    // Appends the complete lines to lines, keeping the rest pending. False when a line or the
    // pending bytes exceed the limit; nothing is kept then and the lines of this read are not
    // given out.
    bool Add(const char* bytes, std::size_t count, std::vector<std::string>& lines);
    const std::string& GetPending() const { return myPending; }
    void Clear() { myPending.clear(); }
    std::size_t GetMaxLineLength() const { return myMaxLineLength; }

private:
    std::size_t myMaxLineLength;
    std::string myPending;
};
