// A brush: a grey image, stamped onto the terrain grid to raise, lower or paint it. Its samples
// are bytes 0..255 scaled from the image's own maximum value.
#pragma once

#include "Platform/Files/Beneath.h"

#include <cstdint>
#include <string>
#include <vector>

class TerrainBrush
{
public:
    // False, leaving the brush empty, when the image cannot be read.
    bool Load(const std::string& path);
    // A place that a script's path was checked to reach, opened in one step.
    bool Load(const Files::Beneath& place);

    // The nearest sample to (u, v), both 0..1 across the image (columns along u, rows along v),
    // as a fraction 0..1; 0 for an empty brush.
    float Sample(float u, float v) const;

    std::uint32_t GetWidth() const { return myWidth; }
    std::uint32_t GetHeight() const { return myHeight; }
    bool IsEmpty() const { return mySamples.empty(); }

private:
    template <class Place>
    bool LoadImage(const Place& place);

    std::uint32_t myWidth = 0;
    std::uint32_t myHeight = 0;
    std::vector<std::uint8_t> mySamples;
};
