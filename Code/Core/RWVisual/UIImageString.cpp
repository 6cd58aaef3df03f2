/*
 * Turns an image's hexadecimal text into RGB bytes. The header gives the size, the size gives the
 * length needed, and only a long enough text gets a pixel buffer. Those length checks come before
 * the digits are read, because the helpers index without checking. A failure in the header or
 * length leaves the output as it was.
 */
#include "Core/RWVisual/UIImageString.h"

#include <cstdio>

namespace
{
// -1 for anything but '0'-'9' and 'A'-'F'.
int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// The byte whose two digits start at the position, or -1; the caller has checked the length.
int HexByteAt(const std::string& text, std::size_t position)
{
    const int high = HexDigitValue(text[position]);
    const int low = HexDigitValue(text[position + 1]);
    // "7F" gives 7 * 16 + 15 = 127.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The position counts from the start of the text, header included, and names the first digit of
// the pair even when the second is the bad one.
std::string BadDigitAt(const std::string& text, std::size_t position)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer,
                  "the image string has \"%.2s\" at digit %zu, not two upper-case hexadecimal digits",
                  text.c_str() + position, position);
    return buffer;
}
} // namespace

bool DecodeImageString(const std::string& text, DecodedImage& out, std::string& error)
{
    if (text.size() < kImageStringHeaderDigits)
    {
        error = "the image string has " + std::to_string(text.size()) + " digits, fewer than its " +
                std::to_string(kImageStringHeaderDigits) + "-digit header";
        return false;
    }
    int size[4];
    for (std::size_t i = 0; i < 4; i++)
    {
        // The four bytes start at digits 8, 10, 12 and 14; the eight digits before them are not
        // even checked.
        const std::size_t position = 8 + 2 * i;
        size[i] = HexByteAt(text, position);
        if (size[i] < 0)
        {
            error = BadDigitAt(text, position);
            return false;
        }
    }
    // The high byte comes first: "0140" gives 1 * 256 + 64 = 320.
    const int width = size[0] * 256 + size[1];
    const int height = size[2] * 256 + size[3];
    if (width == 0 || height == 0)
    {
        error = "the image string gives no pixels (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    // Both sizes are below 65536, so the product fits and the check bounds what is allocated.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A 2 x 2 image needs 16 + 6 * 4 = 40 digits. Digits beyond the needed number are accepted and
    // ignored.
    const std::size_t needed = kImageStringHeaderDigits + kImageStringPixelDigits * pixels;
    if (text.size() < needed)
    {
        error = "the image string has " + std::to_string(text.size()) + " digits; " + std::to_string(width) +
                " x " + std::to_string(height) + " pixels need " + std::to_string(needed);
        return false;
    }
    out.width = width;
    out.height = height;
    out.rgb.assign(pixels * 3, 0);
    for (std::size_t i = 0; i < pixels * 3; i++)
    {
        const std::size_t position = kImageStringHeaderDigits + 2 * i;
        const int value = HexByteAt(text, position);
        if (value < 0)
        {
            error = BadDigitAt(text, position);
            // Drops the pixels decoded so far, so that the caller does not get half a picture.
            out = DecodedImage();
            return false;
        }
        out.rgb[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}
