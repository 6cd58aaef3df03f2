#include "Vozeru/Terrain/TerrainBrush.h"
#include "Vozeru/Terrain/TerrainMap.h"

#include <algorithm>
#include <cmath>

namespace
{
// ceil or floor of a grid coordinate, kept within the int range (not-a-number gives low).
int GridIndex(double value, int low, int high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : static_cast<int>(value);
}
} // namespace

bool TerrainMap::EditSquare(float x, float z, float radius, Square& out) const
{
    const Vector& s = myGrid.scale;
    const int lastX = static_cast<int>(myGrid.width) - 1;
    const int lastZ = static_cast<int>(myGrid.height) - 1;
    double fx = static_cast<double>(x) - myOrigin.x;
    double fz = static_cast<double>(z) - myOrigin.z;
    double r = radius;
    // One below and one beyond the grid stand for "before the first point" and "after the last",
    // so that a square wholly off the grid covers nothing instead of the edge points.
    out.x0 = GridIndex(std::ceil((fx - r) / s.x), -1, lastX + 1);
    out.x1 = GridIndex(std::floor((fx + r) / s.x), -1, lastX + 1);
    out.z0 = GridIndex(std::ceil((fz - r) / s.z), -1, lastZ + 1);
    out.z1 = GridIndex(std::floor((fz + r) / s.z), -1, lastZ + 1);
    bool covers = out.x1 >= 0 && out.x0 <= lastX && out.z1 >= 0 && out.z0 <= lastZ;
    out.x0 = std::max(out.x0, 0);
    out.z0 = std::max(out.z0, 0);
    out.x1 = std::min(out.x1, lastX);
    out.z1 = std::min(out.z1, lastZ);
    return covers && out.x0 <= out.x1 && out.z0 <= out.z1;
}

float TerrainMap::BrushSample(int px, int pz, float x, float z, float radius, const TerrainBrush& brush) const
{
    const Vector& s = myGrid.scale;
    float fx = x - myOrigin.x;
    float fz = z - myOrigin.z;
    float u = (static_cast<float>(px) * s.x - fx + radius) * (0.5f / radius);
    float v = (static_cast<float>(pz) * s.z - fz + radius) * (0.5f / radius);
    return brush.Sample(u, v);
}

void TerrainMap::AdjustHeight(float x, float z, float radius, float strength, const TerrainBrush& brush)
{
    // A radius of 0 or less (or not a number) covers no point and has no centre square to mark.
    if (!(radius > 0.0f))
        return;
    Square square;
    bool covers = EditSquare(x, z, radius, square);
    if (covers)
        for (int pz = square.z0; pz <= square.z1; pz++)
            for (int px = square.x0; px <= square.x1; px++)
            {
                float s = BrushSample(px, pz, x, z, radius, brush);
                std::uint16_t& count = myHeights[myGrid.Index(px, pz)];
                double raised = std::trunc(static_cast<double>(count) + static_cast<double>(s) * strength);
                if (!(raised >= 0.0))
                    raised = 0.0;
                count =
                    static_cast<std::uint16_t>(std::min(raised, static_cast<double>(kTerrainMaxHeightCount)));
            }
    // The faces of the cells around the square change with its points.
    myHeightsDirty.Mark(square.z0 - 1, square.z1 + 1, square.x0 - 1, square.x1 + 1);
}

void TerrainMap::AdjustBlend(float x, float z, float radius, const float amounts[4],
                             const TerrainBrush& brush)
{
    if (!(radius > 0.0f))
        return;
    Square square;
    if (!EditSquare(x, z, radius, square))
        return;
    for (int pz = square.z0; pz <= square.z1; pz++)
        for (int px = square.x0; px <= square.x1; px++)
        {
            float s = BrushSample(px, pz, x, z, radius, brush);
            std::uint32_t& sample = myBlends[myGrid.Index(px, pz)];
            float weights[4];
            UnpackBlend(sample, weights);
            float sum = 0.0f;
            for (int i = 0; i < 4; i++)
            {
                weights[i] += s * amounts[i];
                // Not a number counts as nothing, like a weight below zero.
                if (!(weights[i] >= 0.0f))
                    weights[i] = 0.0f;
                sum += weights[i];
            }
            std::uint8_t bytes[4];
            for (int i = 0; i < 4; i++)
            {
                float scaled =
                    sum > 0.0f && std::isfinite(sum) ? std::trunc(weights[i] / sum * 255.0f + 0.5f) : 64.0f;
                bytes[i] = static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
            }
            sample = PackBlend(bytes);
        }
    myBlendsDirty.Mark(square.z0, square.z1, square.x0, square.x1);
}
