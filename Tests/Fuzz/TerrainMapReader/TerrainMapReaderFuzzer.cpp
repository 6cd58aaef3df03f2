// Loads fuzzed terrain map files, then samples, casts and edits whatever loaded, and saves it.
#include "../ScratchFolder.h"
#include "Vozeru/Terrain/Terrain.h"
#include "Vozeru/Terrain/TerrainMap.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Set once before the first input; each input then overwrites the same files in it.
std::string ourFolder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("terrain");
    const std::string brush = ourFolder + "/brush.pgm";
    // A 2 by 2 brush with samples from 0 to its maximum of 4, closed at the end of the statement
    // so that it can be read at once.
    std::ofstream(brush) << "P2\n2 2\n4\n0 1\n2 4\n";
    TerrainRegisterBrush(brush);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ourFolder + "/map.ter";
    // The temporary stream closes at the semicolon, so the bytes are on file before the load opens
    // it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (TerrainLoadMap(path))
    {
        const TerrainMap& map = *TerrainGetMap();
        const Vector& origin = map.GetOrigin();
        const Vector& scale = map.GetGrid().scale;
        // Half a grid step in from the origin, so between grid points: origin 0 and scale 2 give
        // 1.
        float x = origin.x + scale.x * 0.5f;
        float z = origin.z + scale.z * 0.5f;
        float height = 0.0f;
        Vector normal;
        float weights[4];
        TerrainSample(x, z, height, normal, weights);
        Vector hit;
        float t = 0.0f;
        // Starts outside the corner and sinks 0.1 for each unit along x and z: from 10 above, it
        // meets the origin's height after 100 units.
        TerrainRayCast(Vector(origin.x - 1.0f, origin.y + 10.0f, origin.z - 1.0f), Vector(1.0f, -0.1f, 1.0f),
                       hit, normal, t);
        const float amounts[4] = {0.5f, -0.25f, 0.0f, 1.0f};
        TerrainAdjustBlend(x, z, scale.x * 2.0f, amounts, 0);
        TerrainAdjustHeight(x, z, scale.x * 2.0f, 300.0f, 0);
        TerrainUpdateGeometry();
        TerrainSaveMap(ourFolder + "/saved.ter");
    }
    return 0;
}
