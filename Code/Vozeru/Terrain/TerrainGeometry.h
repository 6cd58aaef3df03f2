// A map's render data: per grid point the raw height count with the packed vertex normal
// (stream A) and the blend sample (stream B), rewritten row by row from the map's dirty regions,
// and the buffers on the graphics device that follow them.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Vozeru/Terrain/TerrainGrid.h"

#include <cstdint>
#include <vector>

class TerrainDirtyRegion;

class TerrainGeometry
{
public:
    struct HeightVertex
    {
        float count;
        std::uint32_t normal;
    };

    explicit TerrainGeometry(const TerrainGrid& grid);
    ~TerrainGeometry();
    TerrainGeometry(const TerrainGeometry&) = delete;
    TerrainGeometry& operator=(const TerrainGeometry&) = delete;

    void SetSource(const Vector& origin, const std::uint16_t* heights, const std::uint32_t* blends);
    // Rewrites the dirty points of each dirty region.
    void Update(const TerrainDirtyRegion& heights, const TerrainDirtyRegion& blends);

    // The unit normal at grid point (x, z) from the counts of six neighbours.
    Vector VertexNormal(std::uint32_t x, std::uint32_t z) const;
    // n.x in bits 16-23, n.y in 8-15, n.z in 0-7, each trunc((n * 0.5 + 0.5) * 255 + 0.5).
    static std::uint32_t PackNormal(const Vector& normal);

    const TerrainGrid& GetGrid() const { return myGrid; }
    const Vector& GetOrigin() const { return myOrigin; }
    const std::vector<HeightVertex>& GetHeightStream() const { return myHeightStream; }
    const std::vector<std::uint32_t>& GetBlendStream() const { return myBlendStream; }
    // Moves on whenever the streams are rewritten, for drawing code that keeps copies of them.
    std::uint32_t GetRevision() const { return myRevision; }

    // The device side, for the renderer: uploads the rows changed since the last draw, making
    // the buffers first when needed. False without a graphics device.
    bool Upload();
    unsigned int GetVertexArray() const { return myVertexArray; }

private:
    void ReleaseDevice();

    TerrainGrid myGrid;
    Vector myOrigin;
    const std::uint16_t* myHeights = nullptr;
    const std::uint32_t* myBlends = nullptr;
    std::vector<HeightVertex> myHeightStream;
    std::vector<std::uint32_t> myBlendStream;

    unsigned int myVertexArray = 0;
    unsigned int myHeightBuffer = 0;
    unsigned int myBlendBuffer = 0;
    unsigned int myDeviceGeneration = 0;
    // Rows changed since the last upload; none when the first exceeds the last.
    int myUploadFirstRow = 0;
    int myUploadLastRow = -1;
    std::uint32_t myRevision = 0;
};
