/*
 * Owns the single terrain map and its brushes, and passes the module's plain functions on to the
 * map and the renderers. A load checks the header and the file's size, sets up the renderer, makes
 * the map, reads its two arrays and then builds its geometry. Drawing, sampling and editing test
 * the shared map pointer on each call, so they may come before a load or after a release. Loads
 * and saves share one error string, which each of them clears at its start. Brushes survive a
 * change of map and go only with TerrainRelease.
 */
#include "Vozeru/Terrain/Terrain.h"

#include "Core/File/BinaryFile.h"
#include "Core/File/ContentSource.h"
#include "Core/File/FileSaver.h"
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Terrain/TerrainBrush.h"
#include "Vozeru/Terrain/TerrainMap.h"
#include "Vozeru/Terrain/TerrainRenderer.h"
#include "Vozeru/Terrain/TerrainRendererDx.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
std::unique_ptr<TerrainMap> ourTerrainMap;
// A brush index is a position in this list. Brushes are appended and never removed singly, so an
// index holds until TerrainRelease.
std::vector<std::unique_ptr<TerrainBrush>> ourTerrainBrushes;
// The grid of the last header that was accepted, kept after a release.
TerrainGrid ourTerrainGrid;
std::string ourLastError;

// Records "Terrain map '<path>' <reason>" as the last error, naming the user's own file, and
// yields false.
bool Fail(const std::string& path, const std::string& reason)
{
    ourLastError = "Terrain map '" + UserPathOf(path) + "' " + UserPathsIn(reason);
    return false;
}

bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Why a header's grid cannot be used, or empty.
std::string CheckGrid(std::uint32_t width, std::uint32_t height, const Vector& origin, const Vector& scale)
{
    char text[256];
    // A side needs two points to span one cell. The product is formed in 64 bits, so it cannot
    // wrap round to a small count.
    if (width < 2 || height < 2 || width > kTerrainMaxSide || height > kTerrainMaxSide ||
        static_cast<std::uint64_t>(width) * height > kTerrainMaxPoints)
    {
        std::snprintf(text, sizeof(text), "a grid of %u by %u points (2 to %u a side, at most %u in all)",
                      width, height, kTerrainMaxSide, kTerrainMaxPoints);
        return text;
    }
    // The height scale need only be finite, while the two ground spacings must also be above 0
    // because positions are divided by them to find a cell.
    if (!IsFinite(origin) || !IsFinite(scale) || !(scale.x > 0.0f) || !(scale.z > 0.0f))
    {
        std::snprintf(text, sizeof(text),
                      "origin (%g, %g, %g) and scale (%g, %g, %g) (spacings must be above 0)", origin.x,
                      origin.y, origin.z, scale.x, scale.y, scale.z);
        return text;
    }
    return "";
}

void DropMap()
{
    // The renderers are released before the map goes, since both draw from its geometry. Without a
    // map there is nothing to release, so repeated calls do no harm.
    if (ourTerrainMap)
    {
        TerrainRendererRelease();
        TerrainRendererReleaseDx();
    }
    ourTerrainMap.reset();
}

void DrawTerrainInScene(Scene& scene, RenderKit::Camera* camera)
{
    if (!ourTerrainMap)
        return;
    // The lights are taken before the draw so that the terrain is lit by the scene being drawn.
    TerrainRendererTakeSceneLights(scene);
    TerrainRender(camera);
}

void DrawTerrainInDxScene(Scene& scene, DXUIContext& context)
{
    if (ourTerrainMap)
        TerrainRendererDrawDx(ourTerrainMap->GetGeometry(), scene, context);
}
} // namespace

void TerrainInitialise()
{
    // Both passes look for a map when they run, so they can be installed before one is loaded.
    Scene::SetBackgroundPass(DrawTerrainInScene);
    Scene::SetDxBackgroundPass(DrawTerrainInDxScene);
}

void TerrainRelease()
{
    DropMap();
    ourTerrainBrushes.clear();
}

const std::string& TerrainGetLastError()
{
    return ourLastError;
}

TerrainMap* TerrainGetMap()
{
    // The map still belongs to this module: the pointer dies with the next load, even a failed
    // one, or with TerrainRelease.
    return ourTerrainMap.get();
}

namespace
{
// The file is opened through place, either a plain path or a checked one; path serves only to name
// the file in messages.
template <class Place>
bool LoadMap(const Place& place, const std::string& path)
{
    ourLastError.clear();
    DropMap();
    BinaryFile file;
    try
    {
        file.Open(place, kFileModeRead);
    }
    catch (const Exception&)
    {
        return Fail(path, "cannot be opened: " + Files::GetErrorText(Files::GetLastError()));
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Vector origin;
    Vector scale;
    if (!TerrainMap::ReadHeader(&file, width, height, origin, scale))
        return Fail(path, "has no valid header (magic 0x05CADA1A, version 1)");
    std::string fault = CheckGrid(width, height, origin, scale);
    if (!fault.empty())
        return Fail(path, "is unusable: it has " + fault);
    // The arrays' size is known now: a file too short for them is refused before anything is made.
    long long needed = kTerrainMapHeaderSize + 6LL * width * height;
    // The sum above takes six bytes a point: two for the 16-bit height and four for the blend. A
    // grid of 257 by 257 has 66049 points and so needs 396294 bytes after the header. A longer
    // file is accepted.
    int size = file.GetSize();
    if (size < needed)
        return Fail(path, "ends inside its height or blend array (" + std::to_string(size) + " of " +
                              std::to_string(needed) + " bytes)");

    // Overwritten only after DropMap, so while a map exists this is the grid it was made from.
    // SaveMap relies on that when it writes the header.
    ourTerrainGrid.scale = scale;
    ourTerrainGrid.width = width;
    ourTerrainGrid.height = height;
    if (!TerrainRendererSetup(width, height, scale))
        return Fail(path, "cannot be drawn");
    ourTerrainMap = std::make_unique<TerrainMap>(ourTerrainGrid, origin);
    // The arrays are read one after the other from the same stream, heights first, in the order
    // SaveMap writes them.
    if (!ourTerrainMap->LoadHeights(&file))
    {
        // A map whose arrays are only partly filled must not stay current, and DropMap also undoes
        // the renderer's setup.
        DropMap();
        return Fail(path, "ends inside its height array");
    }
    if (!ourTerrainMap->LoadBlends(&file))
    {
        DropMap();
        return Fail(path, "ends inside its blend array");
    }
    file.Close();
    // Edits leave the geometry to an explicit update, but a fresh map needs it at once for drawing
    // and collision.
    ourTerrainMap->UpdateGeometry();
    return true;
}

template <class Place>
bool SaveMap(const Place& place, const std::string& path)
{
    ourLastError.clear();
    if (!ourTerrainMap)
        return Fail(path, "not saved: there is no terrain");
    // The map is laid out in memory first, then saved whole: the old file stays as it was unless
    // every byte reached the disk.
    std::ostringstream bytes;
    OBinaryStreamAdapter file(bytes);
    // The chain stops at the first part that fails, and nothing has touched the disk by then.
    if (!TerrainMap::WriteHeader(&file, ourTerrainGrid.width, ourTerrainGrid.height,
                                 ourTerrainMap->GetOrigin(), ourTerrainGrid.scale) ||
        !ourTerrainMap->SaveHeights(&file) || !ourTerrainMap->SaveBlends(&file))
        return Fail(path, "could not be written completely");
    try
    {
        SaveWholeFile(place, bytes.str());
    }
    catch (const Exception& failure)
    {
        return Fail(path, std::string("not saved: ") + failure.what());
    }
    return true;
}

template <class Place>
int RegisterBrush(const Place& place)
{
    auto brush = std::make_unique<TerrainBrush>();
    brush->Load(place);
    // The brush is kept even when its image could not be read, so the caller still gets a valid
    // index; such a brush samples as 0 everywhere. The first brush gets index 0, the second 1.
    ourTerrainBrushes.push_back(std::move(brush));
    return static_cast<int>(ourTerrainBrushes.size()) - 1;
}
} // namespace

bool TerrainLoadMap(const std::string& path)
{
    return LoadMap(path, path);
}

bool TerrainLoadMap(const Files::Beneath& place)
{
    return LoadMap(place, place.GetFull());
}

bool TerrainSaveMap(const std::string& path)
{
    return SaveMap(path, path);
}

bool TerrainSaveMap(const Files::Beneath& place)
{
    return SaveMap(place, place.GetFull());
}

bool TerrainSetTexture(unsigned int layer, const std::string& name, float scale)
{
    if (!ourTerrainMap || layer >= kTerrainLayerCount)
        return false;
    // The tiling is applied by the shaders, so no vertex is rewritten.
    return TerrainRendererSetTexture(layer, name, scale);
}

void TerrainSetAmbientLight(const float rgba[4])
{
    if (ourTerrainMap)
        TerrainRendererSetAmbient(rgba);
}

void TerrainSetDirectionalLight(int index, const Vector& direction, const float rgba[4])
{
    if (ourTerrainMap)
        TerrainRendererSetDirectional(index, direction, rgba);
}

void TerrainRender(RenderKit::Camera* camera)
{
    if (ourTerrainMap)
        TerrainRendererDraw(ourTerrainMap->GetGeometry(), camera);
}

void TerrainUpdateGeometry()
{
    if (ourTerrainMap)
        ourTerrainMap->UpdateGeometry();
}

void TerrainMarkAllDirty()
{
    if (ourTerrainMap)
        ourTerrainMap->MarkAllDirty();
}

bool TerrainSampleHeight(float x, float z, float& height)
{
    // With no map the test ends here and the caller's height is left as it was; the other queries
    // work the same way.
    return ourTerrainMap && ourTerrainMap->SampleHeight(x, z, height);
}

bool TerrainSampleNormal(float x, float z, Vector& normal)
{
    return ourTerrainMap && ourTerrainMap->SampleNormal(x, z, normal);
}

bool TerrainSampleBlend(float x, float z, float weights[4])
{
    return ourTerrainMap && ourTerrainMap->SampleBlend(x, z, weights);
}

bool TerrainSample(float x, float z, float& height, Vector& normal, float weights[4])
{
    return ourTerrainMap && ourTerrainMap->Sample(x, z, height, normal, weights);
}

bool TerrainRayCast(const Vector& origin, const Vector& direction, Vector& hit, Vector& normal, float& t)
{
    return ourTerrainMap && ourTerrainMap->RayCast(origin, direction, hit, normal, t);
}

int TerrainRegisterBrush(const std::string& path)
{
    return RegisterBrush(path);
}

int TerrainRegisterBrush(const Files::Beneath& place)
{
    return RegisterBrush(place);
}

int TerrainGetBrushCount()
{
    return static_cast<int>(ourTerrainBrushes.size());
}

void TerrainAdjustHeight(float x, float z, float radius, float strength, int brush)
{
    // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
    // refuses both ends of the range.
    if (!ourTerrainMap || static_cast<unsigned int>(brush) >= ourTerrainBrushes.size())
        return;
    ourTerrainMap->AdjustHeight(x, z, radius, strength, *ourTerrainBrushes[brush]);
}

void TerrainAdjustBlend(float x, float z, float radius, const float amounts[4], int brush)
{
    if (!ourTerrainMap || static_cast<unsigned int>(brush) >= ourTerrainBrushes.size())
        return;
    ourTerrainMap->AdjustBlend(x, z, radius, amounts, *ourTerrainBrushes[brush]);
}
