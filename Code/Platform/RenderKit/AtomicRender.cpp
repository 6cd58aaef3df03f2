#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>

namespace RenderKit
{
namespace
{
struct Lighting
{
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    struct Directional
    {
        V3d towards; // from the surface toward the light
        float colour[3];
    };
    std::vector<Directional> directionals;
    bool any = false;
};

Lighting GatherLights(const Atomic& atomic)
{
    Lighting lighting;
    const World* world = atomic.GetClump() ? atomic.GetClump()->GetWorld() : nullptr;
    if (!world)
        return lighting;
    for (const Light* light : world->GetLights())
    {
        const ColourF& c = light->GetColour();
        if (light->GetType() == LightType::Ambient)
        {
            lighting.ambient[0] += c.red;
            lighting.ambient[1] += c.green;
            lighting.ambient[2] += c.blue;
            lighting.any = true;
        }
        else if (light->GetType() == LightType::Directional)
        {
            // A directional light shines along its frame's at axis.
            const V3d at = light->GetFrame() ? FrameGetLTM(light->GetFrame()).at : V3d{0.0f, 0.0f, 1.0f};
            lighting.directionals.push_back({Normalised(at * -1.0f), {c.red, c.green, c.blue}});
            lighting.any = true;
        }
    }
    return lighting;
}

std::uint8_t Scale(std::uint8_t channel, float factor)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(channel) * factor, 0.0f, 255.0f));
}
} // namespace

std::vector<Im3DVertex> BuildAtomicVertices(const Atomic& atomic, int material)
{
    std::vector<Im3DVertex> vertices;
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    if (!geometry || material < 0 || material >= static_cast<int>(geometry->myMaterials.size()))
        return vertices;
    const Matrix ltm = atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix();
    const bool lit =
        (geometry->myFlags & kGeometryLight) && geometry->myNormals.size() == geometry->myPositions.size();
    const Lighting lighting = lit ? GatherLights(atomic) : Lighting();
    const RGBA base = (geometry->myFlags & kGeometryModulateColour)
                          ? geometry->myMaterials[material]->myColour
                          : RGBA{255, 255, 255, 255};
    const bool textured = geometry->myTexCoords.size() == geometry->myPositions.size();
    std::vector<V3d> positions;
    std::vector<V3d> normals;
    atomic.GetMorphedVertices(positions, normals);
    const std::size_t count = positions.size();
    for (const KitTriangle& triangle : geometry->myTriangles)
    {
        if (triangle.material != material)
            continue;
        if (triangle.vertices[0] >= count || triangle.vertices[1] >= count || triangle.vertices[2] >= count)
            continue;
        for (std::uint16_t index : triangle.vertices)
        {
            Im3DVertex vertex;
            vertex.position = TransformPoint(positions[index], ltm);
            float shade[3] = {1.0f, 1.0f, 1.0f};
            if (lit && lighting.any)
            {
                const V3d normal = Normalised(TransformVector(normals[index], ltm));
                for (int c = 0; c < 3; ++c)
                    shade[c] = lighting.ambient[c];
                for (const Lighting::Directional& light : lighting.directionals)
                {
                    const float facing = std::max(0.0f, Dot(normal, light.towards));
                    for (int c = 0; c < 3; ++c)
                        shade[c] += facing * light.colour[c];
                }
            }
            const RGBA colour{Scale(base.red, shade[0]), Scale(base.green, shade[1]),
                              Scale(base.blue, shade[2]), base.alpha};
            vertex.colour = static_cast<std::uint32_t>(colour.alpha) << 24 |
                            static_cast<std::uint32_t>(colour.red) << 16 |
                            static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
            if (textured)
            {
                vertex.u = geometry->myTexCoords[index].u;
                vertex.v = geometry->myTexCoords[index].v;
            }
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

bool DrawAtomic(Atomic& atomic)
{
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    if (!geometry)
        return false;
    bool drawn = false;
    Raster* before = GetTextureRaster();
    for (int m = 0; m < static_cast<int>(geometry->myMaterials.size()); ++m)
    {
        const std::vector<Im3DVertex> vertices = BuildAtomicVertices(atomic, m);
        if (vertices.empty())
            continue;
        Texture* texture = geometry->myMaterials[m]->GetTexture();
        SetTextureRaster(texture ? TextureGetRaster(texture) : nullptr);
        drawn = Im3DRenderPrimitive(kPrimitiveTriList, vertices.data(), static_cast<int>(vertices.size())) ||
                drawn;
    }
    SetTextureRaster(before);
    return drawn;
}
} // namespace RenderKit
