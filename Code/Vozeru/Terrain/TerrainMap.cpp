/*
 * Owns the height and blend arrays, feeds them to the collision and render data, and answers point
 * queries from the triangle under a world position. Loads write an array and mark its region
 * dirty; UpdateGeometry must then run before collision and render data follow, while the sampling
 * functions read the arrays directly. Each query starts with Locate, whose cell, triangle and
 * fractions drive Interpolate and NormalAt. The render data holds pointers into the arrays, so
 * they must not be resized after construction.
 */
#include "Vozeru/Terrain/TerrainMap.h"

#include "Core/Foundation/Exception.h"

#include <cmath>

// Layers 0, 1 and 2 sit in bits 16-23, 8-15 and 0-7, and layer 3 in the top byte: 0x40FF0000 gives
// layer 0 a weight of 1 and layer 3 about 0.25.
void UnpackBlend(std::uint32_t sample, float weights[4])
{
    constexpr float kByte = 1.0f / 255.0f;
    weights[0] = static_cast<float>((sample >> 16) & 0xFF) * kByte;
    weights[1] = static_cast<float>((sample >> 8) & 0xFF) * kByte;
    weights[2] = static_cast<float>(sample & 0xFF) * kByte;
    weights[3] = static_cast<float>((sample >> 24) & 0xFF) * kByte;
}

// Must keep the same layout as UnpackBlend: bytes 1, 2, 3, 4 give 0x04010203. Widening before the
// shift keeps the top byte out of an int's sign bit.
std::uint32_t PackBlend(const std::uint8_t bytes[4])
{
    return (static_cast<std::uint32_t>(bytes[3]) << 24) | (static_cast<std::uint32_t>(bytes[0]) << 16) |
           (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
}

TerrainMap::TerrainMap(const TerrainGrid& grid, const Vector& origin)
    : myGrid(grid), myOrigin(origin),
      myHeightsDirty(static_cast<std::uint16_t>(grid.width), static_cast<std::uint16_t>(grid.height)),
      myBlendsDirty(static_cast<std::uint16_t>(grid.width), static_cast<std::uint16_t>(grid.height)),
      myGeometry(grid)
{
    // The dirty regions above were built with sides cut to 16 bits; a side that does not fit is
    // turned down here, before the arrays are allocated. 256 by 256 is exactly 65536 points and
    // passes, 257 by 256 throws.
    if (grid.width < 2 || grid.height < 2 || grid.width > kTerrainMaxSide || grid.height > kTerrainMaxSide ||
        static_cast<std::uint64_t>(grid.width) * grid.height > kTerrainMaxPoints)
        ThrowException(
            "Terrain grid of %u by %u points is outside 2 to %u points a side and %u points in all",
            grid.width, grid.height, kTerrainMaxSide, kTerrainMaxPoints);
    // The arrays get their size before their addresses are handed out below, since assign may move
    // the storage.
    myHeights.assign(grid.Points(), 0);
    myBlends.assign(grid.Points(), 0);
    myCollision = GCPtr<TerrainCollision>(new TerrainCollision(grid));
    myCollision->SetSource(myOrigin, myHeights.data());
    myGeometry.SetSource(myOrigin, myHeights.data(), myBlends.data());
}

TerrainMap::~TerrainMap() = default;

bool TerrainMap::LoadHeights(IOInterface* stream)
{
    // The recorded header decides how many elements are transferred, so it must match this grid or
    // the read could run past the array.
    if (!IsFileStateFor(myGrid.width, myGrid.height) || !ReadHeightArray(stream, myHeights.data()))
        return false;
    myHeightsDirty.MarkAll();
    return true;
}

bool TerrainMap::LoadBlends(IOInterface* stream)
{
    if (!IsFileStateFor(myGrid.width, myGrid.height) || !ReadBlendArray(stream, myBlends.data()))
        return false;
    myBlendsDirty.MarkAll();
    return true;
}

bool TerrainMap::SaveHeights(IOInterface* stream) const
{
    return IsFileStateFor(myGrid.width, myGrid.height) && WriteHeightArray(stream, myHeights.data());
}

bool TerrainMap::SaveBlends(IOInterface* stream) const
{
    return IsFileStateFor(myGrid.width, myGrid.height) && WriteBlendArray(stream, myBlends.data());
}

void TerrainMap::UpdateGeometry()
{
    // Both users need the regions as they were marked, so clearing comes last. Blend edits alone
    // leave the collision triangles as they are.
    if (myHeightsDirty.IsDirty())
        myCollision->Update(myHeightsDirty);
    myGeometry.Update(myHeightsDirty, myBlendsDirty);
    myHeightsDirty.Clear();
    myBlendsDirty.Clear();
}

void TerrainMap::MarkAllDirty()
{
    myHeightsDirty.MarkAll();
    myBlendsDirty.MarkAll();
    UpdateGeometry();
}

// Height above the origin; callers that want a world height add myOrigin.y.
float TerrainMap::HeightOf(std::uint32_t x, std::uint32_t z) const
{
    return static_cast<float>(myHeights[myGrid.Index(x, z)]) * myGrid.scale.y;
}

bool TerrainMap::Locate(float x, float z, Location& out) const
{
    const float sx = myGrid.scale.x;
    const float sz = myGrid.scale.z;
    float dx = x - myOrigin.x;
    float dz = z - myOrigin.z;
    float qx = dx / sx;
    float qz = dz / sz;
    // Truncation toward zero: anything above -1 is cell 0, so that a point less than a cell
    // before the grid is extrapolated from the first cell. Not-a-number fails both tests.
    if (!(qx > -1.0f && qx < static_cast<float>(myGrid.width - 1)))
        return false;
    if (!(qz > -1.0f && qz < static_cast<float>(myGrid.height - 1)))
        return false;
    int ix = static_cast<int>(std::trunc(qx));
    int iz = static_cast<int>(std::trunc(qz));
    // The float tests above can round a value just below the last line up onto it.
    if (ix > static_cast<int>(myGrid.width) - 2 || iz > static_cast<int>(myGrid.height) - 2)
        return false;
    float fx = dx - static_cast<float>(ix) * sx;
    float fz = dz - static_cast<float>(iz) * sz;
    out.ix = static_cast<std::uint32_t>(ix);
    out.iz = static_cast<std::uint32_t>(iz);
    // With a spacing of 2, a point 5 from the origin lies in cell 2, 1 into it, so u is 0.5.
    // Before the first line the fraction is negative.
    out.u = fx / sx;
    out.v = fz / sz;
    // For positive spacings this is v >= u without the division; a point on the diagonal counts as
    // triangle A.
    out.inA = sx * fz >= sz * fx;
    return true;
}

// The weights of the three corners add up to 1: u 0.25 and v 0.75 in triangle A give 0.25 a00 +
// 0.5 a01 + 0.25 a11. On the diagonal both formulas agree, so the surface has no step there.
float TerrainMap::Interpolate(const Location& at, float a00, float a10, float a01, float a11) const
{
    if (at.inA)
        return (1.0f - at.v) * a00 + (at.v - at.u) * a01 + at.u * a11;
    return (1.0f - at.u) * a00 + (at.u - at.v) * a10 + at.v * a11;
}

// The cross product of two triangle edges, ordered so that y is sx * sz, which is upward for
// positive spacings. It is constant over a triangle, unlike the smoothed normals of
// TerrainGeometry.
Vector TerrainMap::NormalAt(const Location& at) const
{
    const float sx = myGrid.scale.x;
    const float sz = myGrid.scale.z;
    float h00 = HeightOf(at.ix, at.iz);
    float dh10 = HeightOf(at.ix + 1, at.iz) - h00;
    float dh01 = HeightOf(at.ix, at.iz + 1) - h00;
    float dh11 = HeightOf(at.ix + 1, at.iz + 1) - h00;
    Vector normal = at.inA ? Vector(sz * (dh01 - dh11), sx * sz, -sx * dh01)
                           : Vector(-sz * dh10, sx * sz, sx * (dh10 - dh11));
    normal.Normalise();
    return normal;
}

// The corners are unpacked first, as mixing whole packed samples would carry from one layer's byte
// into the next.
void TerrainMap::BlendAt(const Location& at, float weights[4]) const
{
    float w00[4], w10[4], w01[4], w11[4];
    UnpackBlend(myBlends[myGrid.Index(at.ix, at.iz)], w00);
    UnpackBlend(myBlends[myGrid.Index(at.ix + 1, at.iz)], w10);
    UnpackBlend(myBlends[myGrid.Index(at.ix, at.iz + 1)], w01);
    UnpackBlend(myBlends[myGrid.Index(at.ix + 1, at.iz + 1)], w11);
    for (int i = 0; i < 4; i++)
        weights[i] = Interpolate(at, w00[i], w10[i], w01[i], w11[i]);
}

bool TerrainMap::SampleHeight(float x, float z, float& height) const
{
    Location at;
    if (!Locate(x, z, at))
        return false;
    height = Interpolate(at, HeightOf(at.ix, at.iz), HeightOf(at.ix + 1, at.iz), HeightOf(at.ix, at.iz + 1),
                         HeightOf(at.ix + 1, at.iz + 1)) +
             myOrigin.y;
    return true;
}

bool TerrainMap::SampleNormal(float x, float z, Vector& normal) const
{
    Location at;
    if (!Locate(x, z, at))
        return false;
    normal = NormalAt(at);
    return true;
}

bool TerrainMap::SampleBlend(float x, float z, float weights[4]) const
{
    Location at;
    if (!Locate(x, z, at))
        return false;
    BlendAt(at, weights);
    return true;
}

// Gives the same results as the three separate queries but finds the cell once.
bool TerrainMap::Sample(float x, float z, float& height, Vector& normal, float weights[4]) const
{
    Location at;
    if (!Locate(x, z, at))
        return false;
    height = Interpolate(at, HeightOf(at.ix, at.iz), HeightOf(at.ix + 1, at.iz), HeightOf(at.ix, at.iz + 1),
                         HeightOf(at.ix + 1, at.iz + 1)) +
             myOrigin.y;
    normal = NormalAt(at);
    BlendAt(at, weights);
    return true;
}
