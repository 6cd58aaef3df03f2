// The size and spacing of a terrain grid, shared by the map, its collision and its brushes.
// Grid point (x, z), 0 <= x < width and 0 <= z < height, is element z * width + x of every
// per-point array; cell (x, z) spans points x..x + 1 and z..z + 1 and is split along its
// diagonal from (x, z) to (x + 1, z + 1) into triangle A (on the side of (x, z + 1)) and
// triangle B (on the side of (x + 1, z)).
#pragma once

#include "Core/Geometry/Vector.h"

#include <cstdint>

// Grids larger than this cannot be drawn with 16-bit vertex indices.
inline constexpr std::uint32_t kTerrainMaxPoints = 65536;
// Dirty regions count rows and columns in 16 bits.
inline constexpr std::uint32_t kTerrainMaxSide = 65535;
inline constexpr std::uint32_t kTerrainMaxHeightCount = 65535;

struct TerrainGrid
{
    // x spacing between grid points, world height per height count, z spacing.
    Vector scale{1.0f, 1.0f, 1.0f};
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint32_t Points() const { return width * height; }
    std::uint32_t Index(std::uint32_t x, std::uint32_t z) const { return z * width + x; }
};

// The four weights of a blend sample, each byte / 255, in layer order 0 to 3.
void UnpackBlend(std::uint32_t sample, float weights[4]);
// The bytes of layers 0 to 3 packed into one sample.
std::uint32_t PackBlend(const std::uint8_t bytes[4]);
