// The Direct3D 9 frame render's share of what a scene holds besides its visuals, drawn as the
// kit draws it: the camera's fog for every effect and the particles of the emitters (the
// kit's clumps are drawn in the effect passes of the frame render).
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxKitGeometry.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/ParticleTank.h"

#include <cstring>

namespace
{
// Position, colour and texture coordinate of a particle's corner.
struct ParticleVertex
{
    // The members lie in the order and at the offsets that the declaration below names: position
    // at byte 0, colour at 12, texture coordinate at 16, 24 bytes in all.
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

Gpu::VertexDeclaration* ParticleDeclaration()
{
    static Gpu::VertexDeclaration ourDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                                  {12, Gpu::DeclType::Colour, Gpu::DeclUsage::Colour},
                                                  {16, Gpu::DeclType::Float2, Gpu::DeclUsage::TexCoord}});
    return &ourDeclaration;
}

Vector Unit(const Vector& v)
{
    Vector out = v;
    // A zero vector has no direction to scale to and comes back as it is.
    if (out.Length() > 0.0)
        out.Normalise();
    return out;
}
} // namespace

void DXUIContext::ApplyFog(const DXUICamera& camera)
{
    const Colour& colour = camera.GetFogColour();
    // The third component is a switch: 1 for a fog mode other than 0, else 0.
    myFogRange = {camera.GetFogStart(), camera.GetFogEnd(), camera.GetFogMode() != 0 ? 1.0f : 0.0f, 0.0f};
    myFogColour = {colour.r, colour.g, colour.b, colour.a};
    // Both effects get the same fog, so batched and single meshes fade alike; a zero handle is
    // passed over.
    for (auto [effect, range, fogColour] :
         {std::tuple(myMainEffect.get(), myMain.fogRange, myMain.fogColour),
          std::tuple(myBatchEffect.get(), myBatch.fogRange, myBatch.fogColour)})
    {
        if (range)
            effect->SetVector(range, myFogRange);
        if (fogColour)
            effect->SetVector(fogColour, myFogColour);
    }
}

void DXUIContext::RenderParticles(const std::vector<RenderKit::Atomic*>& atomics, const DXUICamera& camera)
{
    Gpu::Device* device = DxRenderer::GetDevice();
    // Squares in the plane of the picture, as the kit's particle tanks draw them.
    const Matrix placement = const_cast<DXUICamera&>(camera).GetTransform();
    // Unit axes keep a scale in the camera's transform out of the particles' sizes.
    const Vector right = Unit(placement.GetRow(0));
    const Vector up = Unit(placement.GetRow(1));
    std::vector<ParticleVertex> vertices;
    for (RenderKit::Atomic* atomic : atomics)
    {
        const std::shared_ptr<RenderKit::ParticleTank>& tank = atomic->GetTank();
        // Atomics without a tank may be in the list, as RenderScene passes the second world's
        // whole; they are skipped here.
        if (!tank || tank->active <= 0)
            continue;
        vertices.clear();
        const RenderKit::TexCoords& a = tank->corners[0];
        const RenderKit::TexCoords& b = tank->corners[1];
        // The count is held to the capacity: 120 active in a tank of 100 draws 100.
        const int count = std::min(tank->active, tank->capacity);
        for (int i = 0; i < count; i++)
        {
            const RenderKit::V3d& p = tank->positions[i];
            const Vector centre(p.x, p.y, p.z);
            // Half sizes, since the corners lie either side of the centre: a width of 4 reaches 2
            // each way.
            const Vector x = right * (tank->sizes[i].x * 0.5f);
            const Vector y = up * (tank->sizes[i].y * 0.5f);
            const RenderKit::RGBA& c = tank->colours[i];
            // Packed as alpha, red, green, blue from the top byte down: 255, 128, 64, 32 gives
            // 0xFF804020.
            const std::uint32_t colour = static_cast<std::uint32_t>(c.alpha) << 24 |
                                         static_cast<std::uint32_t>(c.red) << 16 |
                                         static_cast<std::uint32_t>(c.green) << 8 | c.blue;
            auto corner = [&](const Vector& at, float u, float v) {
                vertices.push_back({at.x, at.y, at.z, colour, u, v});
            };
            // From the upper left round to the lower left; triangles 0-1-2 and 0-2-3 share the
            // diagonal, so a particle takes six vertices.
            const Vector corners[4] = {centre - x + y, centre + x + y, centre + x - y, centre - x - y};
            corner(corners[0], a.u, a.v);
            corner(corners[1], b.u, a.v);
            corner(corners[2], b.u, b.v);
            corner(corners[0], a.u, a.v);
            corner(corners[2], b.u, b.v);
            corner(corners[3], a.u, b.v);
        }
        // These blend factors stay on the device after the call, so the caller has to set its own
        // again.
        device->SetRenderState(Gpu::State::SrcBlend, static_cast<std::uint32_t>(tank->sourceBlend));
        device->SetRenderState(Gpu::State::DestBlend, static_cast<std::uint32_t>(tank->destinationBlend));
        device->SetTexture(0, Texture::FromKitImage(tank->material->GetTexture()).GetD3DTexture());
        // The corners are already world positions, so the world matrix must change nothing; view
        // and projection are the caller's to set.
        device->SetTransform(Gpu::TransformKind::World, Gpu::Identity());
        device->SetMaterialDiffuse({1.0f, 1.0f, 1.0f, 1.0f});
        SetVertexDeclaration(ParticleDeclaration());
        device->DrawUserPrimitives(false, static_cast<int>(vertices.size() / 3), vertices.data(),
                                   sizeof(ParticleVertex));
    }
}
