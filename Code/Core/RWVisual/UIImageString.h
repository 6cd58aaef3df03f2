// Images sent as text: the hexadecimal form a camera view exports. Sixteen digits of header
// (four bytes that are not read, then the width and the height as two big-endian bytes each),
// then six digits of red, green and blue for every pixel, rows from the top. Digits are
// upper-case; a byte is two digits, the high one first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // three bytes a pixel, rows from the top
};

// The digits a header takes, and those of one pixel.
inline constexpr std::size_t kImageStringHeaderDigits = 16;
inline constexpr std::size_t kImageStringPixelDigits = 6;

// False, with the reason, for a text too short for its size, a size of zero, or a character
// that is not an upper-case hexadecimal digit where one is read.
bool DecodeImageString(const std::string& text, DecodedImage& out, std::string& error);
