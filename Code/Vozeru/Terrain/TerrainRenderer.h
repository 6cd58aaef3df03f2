// The terrain renderer: the shared render data of the current grid size (strip indices, grid
// coordinates, the four layer textures with their tiling, the lights) and the drawing of a map's
// geometry through a kit camera. Each grid point's colour is the sum of the four layer textures
// weighted by its blend sample, times the light of an ambient colour and two directional lights.
// The render data lives in memory and reaches the graphics device when there is one, so that
// loads and edits work without a display.
#pragma once

#include "Core/Geometry/Vector.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace RenderKit
{
struct Camera;
struct Texture;
} // namespace RenderKit

class Scene;
class TerrainGeometry;

inline constexpr int kTerrainLayerCount = 4;

// The strip over every pair of rows, joined by two repeated indices: 2 * (height - 1) * width
// + 2 * (height - 2) indices.
std::vector<std::uint16_t> BuildTerrainStripIndices(std::uint32_t width, std::uint32_t height);
// 2 * ((height - 1) * width + height) - 6: the strip's triangles, the joining ones included.
int GetTerrainPrimitiveCount(std::uint32_t width, std::uint32_t height);
// Texture coordinates per grid step (U along x, V along z): the texture repeats a whole number
// of times over the map, rounded up from scale texture pixels per cell.
void ComputeTerrainTiling(std::uint32_t width, std::uint32_t height, float scale, int textureWidth,
                          int textureHeight, float& u, float& v);
// 255 at 1 and above, trunc(c * 255 + 0.5) above 0, else 0; alpha << 24 | red << 16 | green << 8 |
// blue.
std::uint32_t PackTerrainColour(const float rgba[4]);

// The renderer's state, for the terrain module and for tests.
struct TerrainRendererState
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Vector scale{1.0f, 1.0f, 1.0f};
    std::vector<std::uint16_t> indices;
    std::array<RenderKit::Texture*, kTerrainLayerCount> layers{};
    std::array<std::array<float, 4>, kTerrainLayerCount> tiling{};
    std::array<Vector, 2> lightDirections{};
    std::array<std::array<float, 4>, 2> lightColours{};
    std::array<float, 4> ambient{};
    bool ready = false;
};
const TerrainRendererState& GetTerrainRendererState();

// Set up for a grid on every load; false when it cannot be.
bool TerrainRendererSetup(std::uint32_t width, std::uint32_t height, const Vector& scale);
void TerrainRendererRelease();
// False when the texture cannot be read (the slot stays empty).
bool TerrainRendererSetTexture(unsigned int layer, const std::string& name, float scale);
void TerrainRendererSetAmbient(const float rgba[4]);
void TerrainRendererSetDirectional(int index, const Vector& direction, const float rgba[4]);

// Draws the geometry through the camera, whose update must be open; nothing without a graphics
// device.
void TerrainRendererDraw(TerrainGeometry& geometry, RenderKit::Camera* camera);
// Ambient light = the sum of the scene's ambient lights; light 0 the last directional light of
// positive colour in the scene's list and light 1 the one before it, each shining along its
// frame's at axis.
void TerrainRendererTakeSceneLights(Scene& scene);
