/*
 * Turns a grey image into a row-major array of bytes and answers nearest-sample lookups on it.
 * Loading scales by the image's own maximum, so images of different depth give equal strengths.
 */
#include "Vozeru/Terrain/TerrainBrush.h"

#include "Core/File/Pgm.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest index to fraction * last, clamped to 0..last; not-a-number gives 0.
std::uint32_t Nearest(float fraction, std::uint32_t last)
{
    // Adding a half before truncating rounds to the nearest: with last 4, a fraction of 0.7 gives
    // 3.3 and so index 3.
    double at = std::trunc(static_cast<double>(last) * fraction + 0.5);
    if (!(at >= 0.0))
        return 0;
    return at >= static_cast<double>(last) ? last : static_cast<std::uint32_t>(at);
}
} // namespace

bool TerrainBrush::Load(const std::string& path)
{
    return LoadImage(path);
}

bool TerrainBrush::Load(const Files::Beneath& place)
{
    return LoadImage(place);
}

template <class Place>
bool TerrainBrush::LoadImage(const Place& place)
{
    // Emptied first, so a failed load does not leave the previous image behind.
    myWidth = 0;
    myHeight = 0;
    mySamples.clear();
    Pgm image;
    if (!image.Load(place))
        return false;
    myWidth = static_cast<std::uint32_t>(image.GetWidth());
    myHeight = static_cast<std::uint32_t>(image.GetHeight());
    mySamples.assign(static_cast<std::size_t>(myWidth) * myHeight, 0);
    // An image whose maximum is 0 holds nothing but zeros; samples above the maximum are full.
    if (image.GetMaxValue() <= 0)
        return true;
    // With a maximum of 15 the factor is 17, so a sample of 7 is stored as 119.
    const float factor = 255.0f / static_cast<float>(image.GetMaxValue());
    for (std::uint32_t row = 0; row < myHeight; row++)
        for (std::uint32_t column = 0; column < myWidth; column++)
        {
            float scaled = std::trunc(
                static_cast<float>(image.GetValue(static_cast<int>(column), static_cast<int>(row))) * factor);
            mySamples[row * myWidth + column] = static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
        }
    return true;
}

float TerrainBrush::Sample(float u, float v) const
{
    // This also keeps the width and height below from wrapping when 1 is taken from 0.
    if (mySamples.empty())
        return 0.0f;
    std::uint32_t column = Nearest(u, myWidth - 1);
    std::uint32_t row = Nearest(v, myHeight - 1);
    return static_cast<float>(mySamples[row * myWidth + column]) * (1.0f / 255.0f);
}
