/*
 * Draws a map's terrain with an effect, from a device mesh built out of the map's height and blend
 * streams. One mesh is kept between draws with the address and revision of the geometry it came
 * from, and a draw builds it again when either differs. Each draw then fills the effect's
 * parameters by name and runs its passes over the whole mesh. The vertex layout is stated three
 * times, in the stride, the declaration and the writes of the mesh builder, and the three must
 * agree.
 */
#include "Vozeru/Terrain/TerrainRendererDx.h"

#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/MeshWriting.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Mesh.h"
#include "Vozeru/Terrain/TerrainGeometry.h"
#include "Vozeru/Terrain/TerrainRenderer.h"

#include <cstring>
#include <memory>

namespace
{
// Bytes per vertex: 12 for the position, 12 for the normal, 8 for the grid coordinates and 4 for
// the blend colour, 36 together.
constexpr int kStride = 36;

// Built at the first call and shared after it, so the mesh and the draw use one and the same
// declaration.
Gpu::VertexDeclaration* TerrainDeclaration()
{
    static Gpu::VertexDeclaration ourDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                                  {12, Gpu::DeclType::Float3, Gpu::DeclUsage::Normal},
                                                  {24, Gpu::DeclType::Float2, Gpu::DeclUsage::TexCoord},
                                                  {32, Gpu::DeclType::Colour, Gpu::DeclUsage::Colour}});
    return &ourDeclaration;
}

// The device copy of one map's streams, made again when they change.
struct DeviceMesh
{
    // Only compared, never read through. A later geometry could come to lie at the same address,
    // so the copy has to be released when its map goes.
    const TerrainGeometry* geometry = nullptr;
    std::uint32_t revision = 0;
    // Null when the grid was refused; the next draw then tries again.
    std::unique_ptr<Gpu::Mesh> mesh;
};
DeviceMesh ourMesh;
bool ourEffectFailureTraced = false;

// Bits 16 to 23 hold x, 8 to 15 y and 0 to 7 z, each byte spread over -1 to 1. 0x80FF80 gives
// about (0.004, 1, 0.004) before it is normalised.
Vector UnpackNormal(std::uint32_t packed)
{
    auto axis = [packed](int shift)
    { return static_cast<float>((packed >> shift) & 255) / 255.0f * 2.0f - 1.0f; };
    Vector n(axis(16), axis(8), axis(0));
    if (n.Length() > 0.0)
        n.Normalise();
    return n;
}

// Writes one vertex for each grid point and two triangles for each cell, or returns null when the
// grid cannot be drawn.
std::unique_ptr<Gpu::Mesh> BuildMesh(const TerrainGeometry& geometry)
{
    const TerrainGrid& grid = geometry.GetGrid();
    const std::uint32_t w = grid.width;
    const std::uint32_t h = grid.height;
    // Below two points a side there is no cell, and with a side of 0 the unsigned w - 1 would wrap
    // round to a huge count.
    if (w < 2 || h < 2 || grid.Points() > kTerrainMaxPoints)
        return nullptr;
    // A grid of 3 by 3 points has 2 by 2 cells, so 8 triangles.
    const int faces = static_cast<int>(2 * (w - 1) * (h - 1));
    auto mesh = std::make_unique<Gpu::Mesh>(faces, static_cast<int>(grid.Points()), TerrainDeclaration());
    std::vector<std::uint8_t>& bytes = mesh->LockVertexBuffer();
    const Vector& origin = geometry.GetOrigin();
    for (std::uint32_t z = 0; z < h; z++)
        for (std::uint32_t x = 0; x < w; x++)
        {
            const std::uint32_t i = grid.Index(x, z);
            const TerrainGeometry::HeightVertex& point = geometry.GetHeightStream()[i];
            std::uint8_t* vertex = &bytes[static_cast<std::size_t>(i) * kStride];
            // The origin is added here, so the draw needs no matrix for the map's place. Column 3
            // at scale 2 with origin 10 lies at x = 16.
            WriteVector(vertex, Vector(static_cast<float>(x) * grid.scale.x + origin.x,
                                       point.count * grid.scale.y + origin.y,
                                       static_cast<float>(z) * grid.scale.z + origin.z));
            WriteVector(vertex + 12, UnpackNormal(point.normal));
            // Counted in grid points, not from 0 to 1 across the map.
            const float gridAt[2] = {static_cast<float>(x), static_cast<float>(z)};
            std::memcpy(vertex + 24, gridAt, sizeof gridAt);
            // Layers 0 to 2 in bytes 2, 1 and 0 and layer 3 in byte 3, as a colour's red, green,
            // blue and alpha read them.
            std::memcpy(vertex + 32, &geometry.GetBlendStream()[i], 4);
        }
    // Each cell split along its diagonal from (x, z) to (x + 1, z + 1), as the map's collision.
    std::vector<std::uint16_t>& indices = mesh->LockIndexBuffer();
    // Grows by six for each cell, ending at three times the face count.
    std::size_t at = 0;
    for (std::uint32_t z = 0; z + 1 < h; z++)
        for (std::uint32_t x = 0; x + 1 < w; x++)
        {
            const auto corner = [&](std::uint32_t dx, std::uint32_t dz)
            { return static_cast<std::uint16_t>(grid.Index(x + dx, z + dz)); };
            // Both triangles go round in the same direction, so culling treats them alike; turning
            // one round would make half of each cell face the other way.
            for (std::uint16_t index :
                 {corner(0, 0), corner(0, 1), corner(1, 1), corner(0, 0), corner(1, 1), corner(1, 0)})
                indices[at++] = index;
        }
    mesh->Unlock();
    return mesh;
}

Gpu::Effect* TerrainEffect()
{
    // The effect is asked for again at each draw, also after a failure; only the trace is held
    // back by the flag.
    try
    {
        return DxRenderer::GetEffect("Effects/Terrain.fx");
    }
    catch (const Exception& failure)
    {
        if (!ourEffectFailureTraced)
            TraceError("Terrain: its effect does not load, so no terrain is drawn: %s", failure.what());
        ourEffectFailureTraced = true;
        return nullptr;
    }
}
} // namespace

// The effect and the mesh are settled before any parameter is set, and each early return comes
// before Begin, so no Begin is left without its End.
void TerrainRendererDrawDx(TerrainGeometry& geometry, Scene& scene, DXUIContext& context)
{
    Gpu::Effect* effect = TerrainEffect();
    if (!effect)
        return;
    // A change from revision 4 to 5 is enough to rebuild. The new mesh is complete before the
    // assignment frees the old one.
    if (ourMesh.geometry != &geometry || ourMesh.revision != geometry.GetRevision() || !ourMesh.mesh)
        ourMesh = {&geometry, geometry.GetRevision(), BuildMesh(geometry)};
    if (!ourMesh.mesh)
        return;
    const TerrainRendererState& state = GetTerrainRendererState();
    const GroupLighting light = scene.GetGroupLighting(0);
    // The eye goes to the effect with 1 as its fourth component, being a point, and the light
    // direction with 0, being a direction.
    const Vector& eye = context.GetEye();
    const Vector& d = light.myLightDirection;
    auto set = [effect](const char* name, auto&& apply) { apply(effect->GetParameterByName(name)); };
    set("g_mViewProjection", [&](Gpu::Handle h) { effect->SetMatrix(h, context.GetViewProjection()); });
    set("g_Eye", [&](Gpu::Handle h) { effect->SetVector(h, {eye.x, eye.y, eye.z, 1.0f}); });
    set("g_LightDir", [&](Gpu::Handle h) { effect->SetVector(h, {d.x, d.y, d.z, 0.0f}); });
    set("g_Ambient", [&](Gpu::Handle h) { effect->SetFloat(h, light.myAmbient); });
    set("g_Diffuse", [&](Gpu::Handle h) { effect->SetFloat(h, light.myDiffuse); });
    set("g_FogRange", [&](Gpu::Handle h) { effect->SetVector(h, context.GetFogRange()); });
    set("g_FogColour", [&](Gpu::Handle h) { effect->SetVector(h, context.GetFogColour()); });
    Gpu::Float4 tiling[kTerrainLayerCount];
    Gpu::Float4 has{};
    static const char* const kLayers[kTerrainLayerCount] = {"g_Layer0", "g_Layer1", "g_Layer2", "g_Layer3"};
    for (int i = 0; i < kTerrainLayerCount; i++)
    {
        tiling[i] = {state.tiling[i][0], state.tiling[i][1], 0.0f, 0.0f};
        // A missing texture is set as null and marked 0 in the flags: with only layers 0 and 2
        // present they read 1, 0, 1, 0.
        Gpu::BaseTexture* texture = Texture::FromKitImage(state.layers[i]).GetD3DTexture();
        has[i] = texture ? 1.0f : 0.0f;
        effect->SetTexture(effect->GetParameterByName(kLayers[i]), texture);
    }
    set("g_Tiling", [&](Gpu::Handle h) { effect->SetVectorArray(h, tiling, kTerrainLayerCount); });
    set("g_HasLayer", [&](Gpu::Handle h) { effect->SetVector(h, has); });
    if (!effect->SetTechnique(effect->GetTechniqueByName("RenderTerrain")))
        return;
    int passes = 0;
    // Begin fills in the number of passes that the loop below runs.
    if (!effect->Begin(passes))
        return;
    context.SetVertexDeclaration(TerrainDeclaration());
    for (int pass = 0; pass < passes; pass++)
    {
        effect->BeginPass(pass);
        ourMesh.mesh->DrawSubset(0);
        effect->EndPass();
    }
    effect->End();
}

// Assigning an empty copy frees the mesh and clears the address, so the next draw builds afresh.
void TerrainRendererReleaseDx()
{
    ourMesh = DeviceMesh{};
}
