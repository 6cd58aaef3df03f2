/*
 * Turns height counts and blend samples into two vertex streams and keeps the graphics buffers in
 * step with them. SetSource sizes the streams and must come before Update, which rewrites the
 * dirty points and widens one range of rows shared by both streams. Upload sends that range and
 * empties it, or makes and fills new buffers when the device generation has changed. The source
 * arrays are read through plain pointers, so they must stay alive and in place while Update or
 * VertexNormal can run.
 */
#include "Vozeru/Terrain/TerrainGeometry.h"

#include "Platform/RenderKit/Engine.h"
#include "Vozeru/Terrain/TerrainDirtyRegion.h"
#include "Vozeru/Terrain/TerrainRendererDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

TerrainGeometry::TerrainGeometry(const TerrainGrid& grid) : myGrid(grid) {}

TerrainGeometry::~TerrainGeometry()
{
    ReleaseDevice();
}

// Zeroes the streams without computing anything from the source; a point gets its values from a
// later Update whose regions cover it.
void TerrainGeometry::SetSource(const Vector& origin, const std::uint16_t* heights,
                                const std::uint32_t* blends)
{
    myOrigin = origin;
    myHeights = heights;
    myBlends = blends;
    myHeightStream.assign(myGrid.Points(), HeightVertex{0.0f, 0});
    myBlendStream.assign(myGrid.Points(), 0);
    ++myRevision;
}

// For an inner point this is the sum of the normals of the six triangles that meet there, written
// out in height differences, then brought to unit length. With all spacings 1 and counts rising by
// 1 per column, the sum is (-6, 6, 0), a slope of 45 degrees.
Vector TerrainGeometry::VertexNormal(std::uint32_t x, std::uint32_t z) const
{
    const std::uint32_t w = myGrid.width;
    const std::uint32_t hgt = myGrid.height;
    auto count = [&](std::uint32_t px, std::uint32_t pz)
    { return static_cast<float>(myHeights[pz * w + px]); };
    const float h = count(x, z);
    // A neighbour off the grid takes the count of the nearest point on it, as if the border were
    // repeated. On the same ramp the sum at x = 0 is therefore (-3, 6, ...), half the inner slope.
    const float hL = x == 0 ? h : count(x - 1, z);
    const float hR = x == w - 1 ? h : count(x + 1, z);
    const float hD = z == 0 ? h : count(x, z - 1);
    const float hU = z == hgt - 1 ? h : count(x, z + 1);
    const float hLD = x == 0 ? hD : (z == 0 ? hL : count(x - 1, z - 1));
    const float hRU = x == w - 1 ? hU : (z == hgt - 1 ? hR : count(x + 1, z + 1));
    const float sx = myGrid.scale.x;
    const float sy = myGrid.scale.y;
    const float sz = myGrid.scale.z;
    Vector n((2.0f * (hL - hR) + hLD - hRU + hU - hD) * sy * sz, 6.0f * sx * sz,
             (2.0f * (hD - hU) + hLD - hRU + hR - hL) * sx * sy);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Spacings far beyond any real map's overflow the products: such a point faces up.
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vector(0, 1, 0);
    return Vector(n.x / length, n.y / length, n.z / length);
}

std::uint32_t TerrainGeometry::PackNormal(const Vector& normal)
{
    auto byte = [](float c)
    {
        // Not-a-number is caught first because clamp would let it through and its conversion to an
        // integer is undefined. A component of 0 gives 128, 1 gives 255 and -1 gives 0, so
        // straight up packs to 0x80FF80.
        const float scaled =
            std::isnan(c) ? 128.0f : std::clamp((c * 0.5f + 0.5f) * 255.0f + 0.5f, 0.0f, 255.0f);
        return static_cast<std::uint32_t>(scaled);
    };
    return byte(normal.x) << 16 | byte(normal.y) << 8 | byte(normal.z);
}

void TerrainGeometry::Update(const TerrainDirtyRegion& heights, const TerrainDirtyRegion& blends)
{
    if (!myHeights || !myBlends)
        return;
    auto each = [&](const TerrainDirtyRegion& region, auto write)
    {
        if (!region.IsDirty())
            return;
        ++myRevision;
        for (int z = region.GetMinRow(); z <= region.GetMaxRow(); ++z)
        {
            if (!region.IsRowDirty(z))
                continue;
            const TerrainDirtyRegion::Span& span = region.GetSpan(z);
            for (int x = span.minX; x <= span.maxX; ++x)
                write(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(z));
        }
        // Rows from an earlier Update may still be waiting, so the range only widens until Upload
        // empties it. An empty range has first row 0, which must be replaced and not passed to
        // min, or each upload would start at row 0.
        myUploadFirstRow = myUploadLastRow < myUploadFirstRow
                               ? region.GetMinRow()
                               : std::min<int>(myUploadFirstRow, region.GetMinRow());
        myUploadLastRow = std::max<int>(myUploadLastRow, region.GetMaxRow());
    };
    // A changed count also turns the normals of the points around it. Only marked points are
    // recomputed, so the region must already reach one point beyond the edit, as AdjustHeight
    // marks it.
    each(heights,
         [&](std::uint32_t x, std::uint32_t z)
         {
             const std::uint32_t i = myGrid.Index(x, z);
             myHeightStream[i] = {static_cast<float>(myHeights[i]), PackNormal(VertexNormal(x, z))};
         });
    each(blends, [&](std::uint32_t x, std::uint32_t z)
         { myBlendStream[myGrid.Index(x, z)] = myBlends[myGrid.Index(x, z)]; });
}

bool TerrainGeometry::Upload()
{
    if (!RenderKit::EngineIsOpen())
        return false;
    const unsigned int generation = TerrainRendererDevice::Generation();
    if (generation == 0)
        return false;
    const GLsizeiptr points = static_cast<GLsizeiptr>(myGrid.Points());
    if (myDeviceGeneration != generation)
    {
        // The renderer's shared buffers were made again (or this is the first draw): new buffers,
        // filled whole.
        myVertexArray = 0;
        myHeightBuffer = 0;
        myBlendBuffer = 0;
        glGenVertexArrays(1, &myVertexArray);
        glGenBuffers(1, &myHeightBuffer);
        glGenBuffers(1, &myBlendBuffer);
        // The vertex array records, for each attribute, the buffer bound when its pointer is set,
        // so each buffer is bound before its own glVertexAttribPointer calls.
        glBindVertexArray(myVertexArray);
        TerrainRendererDevice::BindSharedStreams();
        glBindBuffer(GL_ARRAY_BUFFER, myHeightBuffer);
        glBufferData(GL_ARRAY_BUFFER, points * sizeof(HeightVertex), myHeightStream.data(), GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(HeightVertex), nullptr);
        glEnableVertexAttribArray(3);
        // The normal follows the 4-byte count and reaches the shader as four values in 0..1. On a
        // little-endian machine the lowest byte comes first, so they arrive as n.z, n.y, n.x, 0;
        // the blend attribute likewise arrives as layers 2, 1, 0, 3.
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(HeightVertex),
                              reinterpret_cast<void*>(sizeof(float)));
        glBindBuffer(GL_ARRAY_BUFFER, myBlendBuffer);
        glBufferData(GL_ARRAY_BUFFER, points * sizeof(std::uint32_t), myBlendStream.data(), GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(std::uint32_t), nullptr);
        glBindVertexArray(0);
        myDeviceGeneration = generation;
        // The buffers were just filled whole, so rows still waiting are already in them.
        myUploadFirstRow = 0;
        myUploadLastRow = -1;
        return true;
    }
    if (myUploadLastRow >= myUploadFirstRow)
    {
        // Whole rows are sent, so the data is one unbroken block: rows 3 to 5 of a grid 100 wide
        // are 300 elements from element 300.
        const GLintptr first = static_cast<GLintptr>(myUploadFirstRow) * myGrid.width;
        const GLsizeiptr count =
            static_cast<GLsizeiptr>(myUploadLastRow - myUploadFirstRow + 1) * myGrid.width;
        glBindBuffer(GL_ARRAY_BUFFER, myHeightBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, first * sizeof(HeightVertex), count * sizeof(HeightVertex),
                        myHeightStream.data() + first);
        glBindBuffer(GL_ARRAY_BUFFER, myBlendBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, first * sizeof(std::uint32_t), count * sizeof(std::uint32_t),
                        myBlendStream.data() + first);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        myUploadFirstRow = 0;
        myUploadLastRow = -1;
    }
    return true;
}

void TerrainGeometry::ReleaseDevice()
{
    // Buffers of an earlier context went with it.
    if (myDeviceGeneration != 0 && myDeviceGeneration == TerrainRendererDevice::Generation() &&
        RenderKit::EngineIsOpen())
    {
        glDeleteVertexArrays(1, &myVertexArray);
        glDeleteBuffers(1, &myHeightBuffer);
        glDeleteBuffers(1, &myBlendBuffer);
    }
    myVertexArray = myHeightBuffer = myBlendBuffer = 0;
    // Generation 0 stands for no buffers; Upload would make new ones for the next live generation.
    myDeviceGeneration = 0;
}
