// The grid points changed since the last update, kept as one column span per row, so that an
// update recomputes only the rows (and the columns within them) that an edit touched.
#pragma once

#include <cstdint>
#include <vector>

class TerrainDirtyRegion
{
public:
    struct Span
    {
        std::uint16_t minX;
        std::uint16_t maxX;
    };

    static constexpr std::uint16_t kClean = 65535;

    // Starts clean.
    TerrainDirtyRegion(std::uint16_t width, std::uint16_t rows);

    // Rows z0..z1 and columns x0..x1, inclusive; the region grows to the bounding ranges of
    // what it held and the new block. An empty range marks nothing; the ranges are clipped to
    // the grid.
    void Mark(int z0, int z1, int x0, int x1);
    void MarkAll();
    void Clear();

    bool IsDirty() const { return myMaxRow >= myMinRow; }
    bool IsRowDirty(int z) const { return mySpans[z].maxX >= mySpans[z].minX; }
    std::uint16_t GetMinRow() const { return myMinRow; }
    std::uint16_t GetMaxRow() const { return myMaxRow; }
    const Span& GetSpan(int z) const { return mySpans[z]; }
    std::uint16_t GetWidth() const { return myWidth; }
    std::uint16_t GetRows() const { return myRows; }

private:
    std::uint16_t myWidth;
    std::uint16_t myRows;
    std::uint16_t myMinRow = kClean;
    std::uint16_t myMaxRow = 0;
    std::vector<Span> mySpans;
};
