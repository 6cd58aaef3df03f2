/*
 * Grows and resets the marked area; a clean row or region holds minimum 65535 above maximum 0, so
 * plain min and max updates work from the first mark on.
 */
#include "Vozeru/Terrain/TerrainDirtyRegion.h"

#include <algorithm>

TerrainDirtyRegion::TerrainDirtyRegion(std::uint16_t width, std::uint16_t rows)
    : myWidth(width), myRows(rows), mySpans(rows, Span{kClean, 0})
{
}

void TerrainDirtyRegion::Mark(int z0, int z1, int x0, int x1)
{
    z0 = std::max(z0, 0);
    x0 = std::max(x0, 0);
    z1 = std::min(z1, static_cast<int>(myRows) - 1);
    x1 = std::min(x1, static_cast<int>(myWidth) - 1);
    if (z0 > z1 || x0 > x1)
        return;
    // Rows between two separate marks fall inside the row range but stay clean: marking rows 2 and
    // 9 gives 2..9, with rows 3 to 8 untouched.
    myMinRow = std::min<std::uint16_t>(myMinRow, static_cast<std::uint16_t>(z0));
    myMaxRow = std::max<std::uint16_t>(myMaxRow, static_cast<std::uint16_t>(z1));
    for (int z = z0; z <= z1; z++)
    {
        Span& span = mySpans[z];
        span.minX = std::min<std::uint16_t>(span.minX, static_cast<std::uint16_t>(x0));
        span.maxX = std::max<std::uint16_t>(span.maxX, static_cast<std::uint16_t>(x1));
    }
}

void TerrainDirtyRegion::MarkAll()
{
    Mark(0, static_cast<int>(myRows) - 1, 0, static_cast<int>(myWidth) - 1);
}

void TerrainDirtyRegion::Clear()
{
    myMinRow = kClean;
    myMaxRow = 0;
    std::fill(mySpans.begin(), mySpans.end(), Span{kClean, 0});
}
