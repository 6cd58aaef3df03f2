// What the terrain tests share: map files built byte by byte, maps made in memory, grey-map
// brush files, and a module that starts and ends every test without a map or brushes.
#pragma once

#include "Core/File/TestSupport.h"
#include "Vozeru/Terrain/Terrain.h"
#include "Vozeru/Terrain/TerrainMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace TerrainTest
{
// The bytes of a map file; every field may be set to anything, and the arrays may be of any
// length.
struct MapFile
{
    std::uint32_t magic = kTerrainMapMagic;
    std::uint32_t version = kTerrainMapVersion;
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    Vector origin;
    Vector scale{1.0f, 1.0f, 1.0f};
    unsigned char reserved = 0;
    std::vector<std::uint16_t> heights;
    std::vector<std::uint32_t> blends;

    // A width by height grid with heights(x, z) and blends(x, z) filled in.
    template <class Heights, class Blends>
    static MapFile Grid(std::uint32_t width, std::uint32_t height, Heights heightOf, Blends blendOf)
    {
        MapFile file;
        file.width = width;
        file.height = height;
        for (std::uint32_t z = 0; z < height; z++)
            for (std::uint32_t x = 0; x < width; x++)
            {
                file.heights.push_back(static_cast<std::uint16_t>(heightOf(x, z)));
                file.blends.push_back(static_cast<std::uint32_t>(blendOf(x, z)));
            }
        return file;
    }

    std::string Header() const
    {
        std::string bytes(kTerrainMapHeaderSize, static_cast<char>(reserved));
        auto put = [&](int offset, const void* value) { std::memcpy(&bytes[offset], value, 4); };
        put(0, &magic);
        put(4, &version);
        put(8, &width);
        put(12, &height);
        put(16, &origin.x);
        put(20, &origin.y);
        put(24, &origin.z);
        put(28, &scale.x);
        put(32, &scale.y);
        put(36, &scale.z);
        return bytes;
    }

    std::string Bytes() const
    {
        std::string bytes = Header();
        bytes.append(reinterpret_cast<const char*>(heights.data()), heights.size() * 2);
        bytes.append(reinterpret_cast<const char*>(blends.data()), blends.size() * 4);
        return bytes;
    }
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A map in memory with the grid and the heights (row by row); blends 0.
inline std::unique_ptr<TerrainMap> MakeMap(const TerrainGrid& grid, const Vector& origin,
                                           const std::vector<std::uint16_t>& heights)
{
    auto map = std::make_unique<TerrainMap>(grid, origin);
    map->GetHeights() = heights;
    map->MarkAllDirty();
    return map;
}

inline TerrainGrid Grid(std::uint32_t width, std::uint32_t height,
                        const Vector& scale = Vector(1.0f, 1.0f, 1.0f))
{
    TerrainGrid grid;
    grid.scale = scale;
    grid.width = width;
    grid.height = height;
    return grid;
}

// A plain grey map of the rows, each a text of samples.
inline std::string GreyMap(int width, int height, int maxValue, const std::string& samples)
{
    return "P2\n# brush\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
           std::to_string(maxValue) + "\n" + samples + "\n";
}

// A temporary folder and a module without map or brushes, before and after.
class TerrainFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TerrainRelease();
        TerrainMap::ResetFileState();
    }
    void TearDown() override { TerrainRelease(); }

    std::string Path(const std::string& name) const { return myFolder / name; }
    // Writes the file and loads it as the current map.
    bool Load(const MapFile& file, const std::string& name = "map.ter")
    {
        WriteBytes(Path(name), file.Bytes());
        return TerrainLoadMap(Path(name));
    }

    FileTest::TempDir myFolder;
};
} // namespace TerrainTest
