// The one terrain: a grid of 16-bit height counts and 32-bit blend samples placed in the world
// by an origin and the grid's scale, with sampling, ray casts, brush edits and the dirty regions
// through which edits reach the collision triangles. The map file is a 72-byte header, the
// height array and the blend array (all little-endian); its readers and writers are here too.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Terrain/TerrainCollision.h"
#include "Vozeru/Terrain/TerrainDirtyRegion.h"
#include "Vozeru/Terrain/TerrainGeometry.h"
#include "Vozeru/Terrain/TerrainGrid.h"

#include <cstdint>
#include <vector>

class IOInterface;
class TerrainBrush;

inline constexpr std::uint32_t kTerrainMapMagic = 0x05CADA1A;
inline constexpr std::uint32_t kTerrainMapVersion = 1;
inline constexpr int kTerrainMapHeaderSize = 72;

class TerrainMap
{
public:
    // The grid must hold at least one cell and at most kTerrainMaxPoints points; the arrays are
    // allocated (zero) and both dirty regions start clean.
    TerrainMap(const TerrainGrid& grid, const Vector& origin);
    ~TerrainMap();
    TerrainMap(const TerrainMap&) = delete;
    TerrainMap& operator=(const TerrainMap&) = delete;

    // The file format. The header functions record the width, height and version of the last
    // header read or written successfully; the array functions transfer that many elements, so a
    // header goes first. Every one yields false on a null stream, a short transfer or a bad field
    // and prints nothing.
    static bool ReadHeader(IOInterface* stream, std::uint32_t& width, std::uint32_t& height, Vector& origin,
                           Vector& scale);
    static bool WriteHeader(IOInterface* stream, std::uint32_t width, std::uint32_t height,
                            const Vector& origin, const Vector& scale);
    static bool ReadHeightArray(IOInterface* stream, std::uint16_t* buffer);
    static bool ReadBlendArray(IOInterface* stream, std::uint32_t* buffer);
    static bool WriteHeightArray(IOInterface* stream, const std::uint16_t* buffer);
    static bool WriteBlendArray(IOInterface* stream, const std::uint32_t* buffer);
    // Forgets the recorded header, as at program start.
    static void ResetFileState();
    // Whether the recorded header is of that size, so that its arrays fit buffers of that many.
    static bool IsFileStateFor(std::uint32_t width, std::uint32_t height);

    // Each reads or writes this map's array; a read marks the whole grid dirty in its region.
    bool LoadHeights(IOInterface* stream);
    bool LoadBlends(IOInterface* stream);
    bool SaveHeights(IOInterface* stream) const;
    bool SaveBlends(IOInterface* stream) const;

    // Passes the dirty heights on to the collision triangles and both regions to the render
    // data, then clears both regions.
    void UpdateGeometry();
    void MarkAllDirty();

    // World x and z; false, writing nothing, off the grid.
    bool SampleHeight(float x, float z, float& height) const;
    bool SampleNormal(float x, float z, Vector& normal) const;
    bool SampleBlend(float x, float z, float weights[4]) const;
    bool Sample(float x, float z, float& height, Vector& normal, float weights[4]) const;
    // The nearest hit at or after the origin, t in multiples of direction; the normal is the
    // hit triangle's and points down for positive spacings.
    bool RayCast(const Vector& origin, const Vector& direction, Vector& hit, Vector& normal, float& t) const;

    // Stamps the brush over the square of side 2 * radius centred on world (x, z): strength is in
    // height counts, amounts in full weights per layer. Only the dirty regions are updated.
    void AdjustHeight(float x, float z, float radius, float strength, const TerrainBrush& brush);
    void AdjustBlend(float x, float z, float radius, const float amounts[4], const TerrainBrush& brush);

    const TerrainGrid& GetGrid() const { return myGrid; }
    const Vector& GetOrigin() const { return myOrigin; }
    std::vector<std::uint16_t>& GetHeights() { return myHeights; }
    std::vector<std::uint32_t>& GetBlends() { return myBlends; }
    const std::vector<std::uint16_t>& GetHeights() const { return myHeights; }
    const std::vector<std::uint32_t>& GetBlends() const { return myBlends; }
    const TerrainDirtyRegion& GetHeightsDirty() const { return myHeightsDirty; }
    const TerrainDirtyRegion& GetBlendsDirty() const { return myBlendsDirty; }
    const GCPtr<TerrainCollision>& GetCollision() const { return myCollision; }
    TerrainGeometry& GetGeometry() { return myGeometry; }

private:
    struct Location
    {
        std::uint32_t ix;
        std::uint32_t iz;
        float u;
        float v;
        bool inA;
    };
    struct Square
    {
        int x0;
        int x1;
        int z0;
        int z1;
    };

    bool Locate(float x, float z, Location& out) const;
    float Interpolate(const Location& at, float a00, float a10, float a01, float a11) const;
    Vector NormalAt(const Location& at) const;
    void BlendAt(const Location& at, float weights[4]) const;
    float HeightOf(std::uint32_t x, std::uint32_t z) const;

    bool RayEnter(const Vector& origin, const Vector& direction, int& ix, int& iz) const;
    bool RayStep(const Vector& origin, const Vector& direction, int& ix, int& iz) const;
    void GetCellCorners(int ix, int iz, Vector corners[4]) const;

    // False when no grid point lies in the square.
    bool EditSquare(float x, float z, float radius, Square& out) const;
    // The brush under grid point (px, pz) for a stamp centred on world (x, z).
    float BrushSample(int px, int pz, float x, float z, float radius, const TerrainBrush& brush) const;

    TerrainGrid myGrid;
    Vector myOrigin;
    std::vector<std::uint16_t> myHeights;
    std::vector<std::uint32_t> myBlends;
    GCPtr<TerrainCollision> myCollision;
    TerrainDirtyRegion myHeightsDirty;
    TerrainDirtyRegion myBlendsDirty;
    TerrainGeometry myGeometry;
};

// The ray parameter t of the hit on triangle (a, b, c), with the unit normal of (b - a) x (c - a)
// and the hit point; false when the ray runs parallel to the plane or misses the triangle. t may
// be negative.
bool RayTriangleIntersect(const Vector& origin, const Vector& direction, const Vector& a, const Vector& b,
                          const Vector& c, float& t, float& u, float& v, Vector& hit, Vector& normal);
