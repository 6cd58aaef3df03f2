/*
 * Makes atomics that own a particle tank, and draws a tank as squares turned to the camera.
 * Callers fill the tank's arrays through its pointer and set the active count; DrawParticleTank
 * then builds the vertices and indices on the CPU and submits them as one triangle list. It needs
 * a current camera, and puts back the render states and texture raster it replaced.
 */
#include "Platform/RenderKit/ParticleTank.h"

#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/KitTexture.h"

#include <algorithm>

namespace RenderKit
{
Atomic* PTankAtomicCreate(int capacity, std::uint32_t dataFlags, std::uint32_t)
{
    // Each particle takes four vertices and the indices are 16-bit, so 16384 particles use indices
    // 0 to 65535; one more would wrap.
    if (capacity <= 0 || capacity > kMaxTankParticles)
        return nullptr;
    auto tank = std::make_shared<ParticleTank>();
    tank->capacity = capacity;
    tank->dataFlags = dataFlags;
    // All three arrays get the full capacity whatever the data flags say, because drawing reads
    // each of them.
    tank->positions.resize(capacity);
    tank->colours.assign(capacity, RGBA{255, 255, 255, 255});
    tank->sizes.assign(capacity, V2d{1.0f, 1.0f});
    auto* atomic = new Atomic;
    atomic->SetTank(std::move(tank));
    return atomic;
}

ParticleTank* PTankAtomicGetTank(Atomic* atomic)
{
    return atomic ? atomic->GetTank().get() : nullptr;
}

void PTankAtomicSetActiveParticlesCount(Atomic* atomic, int count)
{
    // Keeps the drawing loop inside the arrays: with capacity 20, a count of 50 becomes 20 and -3
    // becomes 0.
    if (ParticleTank* tank = PTankAtomicGetTank(atomic))
        tank->active = std::clamp(count, 0, tank->capacity);
}

bool DrawParticleTank(const ParticleTank& tank)
{
    Camera* camera = CameraGetCurrent();
    if (!camera || tank.active <= 0)
        return false;
    // Squares in the plane of the picture: along the camera's right and up axes.
    const Matrix view = CameraGetMatrix(camera);
    const V3d right = Normalised(view.right);
    const V3d up = Normalised(view.up);
    std::vector<Im3DVertex> vertices;
    std::vector<std::uint16_t> indices;
    vertices.reserve(static_cast<std::size_t>(tank.active) * 4);
    indices.reserve(static_cast<std::size_t>(tank.active) * 6);
    const TexCoords& a = tank.corners[0];
    const TexCoords& b = tank.corners[1];
    for (int i = 0; i < tank.active; i++)
    {
        const V3d& centre = tank.positions[i];
        const V3d x = right * (tank.sizes[i].x * 0.5f);
        const V3d y = up * (tank.sizes[i].y * 0.5f);
        const RGBA& c = tank.colours[i];
        const std::uint32_t colour = static_cast<std::uint32_t>(c.alpha) << 24 |
                                     static_cast<std::uint32_t>(c.red) << 16 |
                                     static_cast<std::uint32_t>(c.green) << 8 | c.blue;
        const auto base = static_cast<std::uint16_t>(vertices.size());
        vertices.push_back({centre - x + y, colour, a.u, a.v});
        vertices.push_back({centre + x + y, colour, b.u, a.v});
        vertices.push_back({centre + x - y, colour, b.u, b.v});
        vertices.push_back({centre - x - y, colour, a.u, b.v});
        // The corners run top left, top right, bottom right, bottom left, and both triangles share
        // the diagonal from 0 to 2.
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<std::uint16_t>(base + k));
    }
    std::uintptr_t saved[4] = {};
    const int states[4] = {kStateVertexAlphaEnable, kStateSrcBlend, kStateDestBlend, kStateCullMode};
    // Read before the first change, so the loop after the draw can restore them even when the draw
    // fails.
    for (int i = 0; i < 4; i++)
        RenderStateGet(states[i], saved[i]);
    Raster* texture = GetTextureRaster();
    RenderStateSet(kStateVertexAlphaEnable, tank.vertexAlpha ? 1 : 0);
    RenderStateSet(kStateSrcBlend, static_cast<std::uintptr_t>(tank.sourceBlend));
    RenderStateSet(kStateDestBlend, static_cast<std::uintptr_t>(tank.destinationBlend));
    RenderStateSet(kStateCullMode, kCullNone);
    // Without a texture the raster is set to null, or the squares would take whichever one was set
    // before.
    SetTextureRaster(tank.material->GetTexture() ? TextureGetRaster(tank.material->GetTexture()) : nullptr);
    const bool drawn =
        Im3DRenderIndexedPrimitive(kPrimitiveTriList, vertices.data(), static_cast<int>(vertices.size()),
                                   indices.data(), static_cast<int>(indices.size()), nullptr);
    SetTextureRaster(texture);
    for (int i = 0; i < 4; i++)
        RenderStateSet(states[i], saved[i]);
    return drawn;
}
} // namespace RenderKit
