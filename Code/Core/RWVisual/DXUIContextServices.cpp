// The services through which the scene's passes, the visuals and the batches reach the
// effects while a camera's scene is drawn.
#include "Core/Geometry/Matrix.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/Texture.h"

#include <cmath>

// Element row * 4 + column holds m.m[row][column], so the translation in row 3 lands in elements
// 12 to 14.
Gpu::Matrix4 ToGpu(const Matrix& m)
{
    Gpu::Matrix4 out{};
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            out[row * 4 + column] = m.m[row][column];
    return out;
}

Matrix FromGpu(const Gpu::Matrix4& m)
{
    Matrix out;
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            out.m[row][column] = m[row * 4 + column];
    return out;
}

// The inverse of an affine matrix has 0, 0, 0, 1 as its fourth column, so that column is written
// outright and rounding in Inverse cannot reach the w of transformed points. The input must be
// affine; a projection would come out wrong.
Gpu::Matrix4 InverseAffine(const Gpu::Matrix4& m)
{
    Matrix inverse = FromGpu(m);
    inverse.Inverse();
    Gpu::Matrix4 out = ToGpu(inverse);
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    return out;
}

namespace
{
Gpu::Float4 NormalisedDirection(const Vector& d)
{
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A vector of zero length is passed on as it is, which avoids a division by zero. For (0, 3,
    // 4) the length is 5 and the result (0, 0.6, 0.8, 0).
    return length > 0.0f ? Gpu::Float4{d.x / length, d.y / length, d.z / length, 0.0f}
                         : Gpu::Float4{d.x, d.y, d.z, 0.0f};
}

Gpu::Float4 Direction(const Gpu::Float4& d, const Gpu::Matrix4& m)
{
    // With w at 0 the translation in elements 12 to 14 adds nothing, so only the upper three rows
    // act on the direction.
    Gpu::Float4 out = Gpu::TransformPoint({d[0], d[1], d[2], 0.0f}, m);
    out[3] = 0.0f;
    return out;
}

bool ColoursDiffer(const Gpu::Float4& a, const Gpu::Float4& b)
{
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}
} // namespace

// The direction comes from myLightGroup, so ApplyLightGroup or ApplyBatchLightGroup has to run
// before the mesh or instance parameters are sent; otherwise those carry the previous group's
// light.
Gpu::Float4 DXUIContext::LocalLightDirection(const Gpu::Matrix4& inverseWorld) const
{
    return Direction(NormalisedDirection(myLightGroup.myLightDirection), inverseWorld);
}

void DXUIContext::SetCachedFloat(Gpu::Handle handle, float& cached, float value)
{
    // A null handle leaves the cache alone, so the cache records only values that were really
    // sent.
    if (!handle || cached == value)
        return;
    myMainEffect->SetFloat(handle, value);
    cached = value;
}

void DXUIContext::SetCachedTexture(Gpu::Handle handle, Gpu::BaseTexture*& cached, bool& known,
                                   Gpu::BaseTexture* value)
{
    // Null is a possible texture value, so the pointer alone cannot tell "nothing sent yet" from
    // "null sent"; the known flag does.
    if (!handle || (known && cached == value))
        return;
    myMainEffect->SetTexture(handle, value);
    cached = value;
    known = true;
}

void DXUIContext::SetCachedColour(const Gpu::Float4& colour)
{
    if (!myMain.diffuseColour || !ColoursDiffer(colour, myCachedColour))
        return;
    myMainEffect->SetVector(myMain.diffuseColour, colour);
    myCachedColour = colour;
}

void DXUIContext::ResetParameterCache()
{
    // No colour with a red of 0 or more equals a cached red of -1, so the next SetCachedColour
    // sends its value. The scalars work the same way, and the textures are sent again because
    // their known flags are cleared.
    myCachedColour[0] = -1.0f;
    myCachedAmbient = myCachedDiffuse = myCachedShininess = myCachedShininess2 = -1.0f;
    myTextureKnown = myNormalMapKnown = false;
    myCachedFvf = 0;
    myCachedDeclaration = nullptr;
}

void DXUIContext::SetMeshParameters(const Gpu::Matrix4& world, const Gpu::Matrix4& secondWorld,
                                    Gpu::BaseTexture* texture, Gpu::BaseTexture* normalMap,
                                    const Gpu::Float4& colour)
{
    Gpu::Effect& main = *myMainEffect;
    SetCachedColour(colour);
    // Points are row vectors here, so the world stands first in the product and the view and
    // projection follow.
    if (myMain.worldViewProjection)
        main.SetMatrix(myMain.worldViewProjection, Gpu::Multiply(world, myViewProjection));
    if (myMain.world)
        main.SetMatrix(myMain.world, secondWorld);
    if (myMain.eye)
    {
        // One inverse serves both the eye and the light, which are carried into the mesh's own
        // coordinates. The light is sent only if the effect takes an eye as well.
        const Gpu::Matrix4 inverse = InverseAffine(world);
        main.SetVector(myMain.eye, Gpu::TransformPoint({myEye.x, myEye.y, myEye.z, 1.0f}, inverse));
        if (myMain.lightDirection)
            main.SetVector(myMain.lightDirection, LocalLightDirection(inverse));
    }
    static Texture ourWhite = Texture::Load("Effects/White.bmp", "");
    static Texture ourFlat = Texture::Load("Effects/Flat.bmp", "");
    // The default is chosen before the cache is asked, so meshes without a texture that follow
    // each other count as sharing the white one and send nothing new.
    SetCachedTexture(myMain.meshTexture, myCachedTexture, myTextureKnown,
                     texture ? texture : ourWhite.GetD3DTexture());
    SetCachedTexture(myMain.normalTexture, myCachedNormalMap, myNormalMapKnown,
                     normalMap ? normalMap : ourFlat.GetD3DTexture());
}

void DXUIContext::ApplyLightGroup(const GroupLighting& record)
{
    // The direction is not sent here: SetMeshParameters reads it from this record for each mesh,
    // to turn it into that mesh's coordinates.
    myLightGroup = record;
    SetCachedFloat(myMain.ambientValue, myCachedAmbient, record.myAmbient);
    SetCachedFloat(myMain.diffuse, myCachedDiffuse, record.myDiffuse);
    SetCachedFloat(myMain.shininess, myCachedShininess, record.myShininess);
    SetCachedFloat(myMain.shininess2, myCachedShininess2, record.myShininess2);
}

void DXUIContext::SetWorldAndAmbient(const Gpu::Matrix4& world, float ambient)
{
    if (myMain.worldViewProjection)
        myMainEffect->SetMatrix(myMain.worldViewProjection, Gpu::Multiply(world, myViewProjection));
    SetCachedFloat(myMain.ambientValue, myCachedAmbient, ambient);
}

void DXUIContext::SetWorld(const Gpu::Matrix4& world)
{
    if (myMain.worldViewProjection)
        myMainEffect->SetMatrix(myMain.worldViewProjection, Gpu::Multiply(world, myViewProjection));
}

void DXUIContext::DrawFollowSpot(const Vector& position)
{
    Gpu::Matrix4 world = Gpu::Identity();
    // The height is fixed whatever position.y says: (3, 5, -2) puts the quad at (3, 0.1, -2).
    world[12] = position.x;
    world[13] = 0.1f;
    world[14] = position.z;
    SetWorld(world);
    SetFVF(Gpu::FvfXyz | Gpu::FvfTex1);
    mySpotQuad->DrawSubset(0);
}

void DXUIContext::SetBatchInstances(const Gpu::Matrix4* worlds, const Gpu::Float4* colours, int count)
{
    std::array<Gpu::Matrix4, kMaxInstances> wvp{};
    std::array<Gpu::Float4, kMaxInstances> eyes{};
    std::array<Gpu::Float4, kMaxInstances> lights{};
    // The local arrays have kMaxInstances slots, so a larger count is cut and the instances past
    // it are not sent. The caller's worlds and colours must hold at least the clamped count.
    count = std::clamp(count, 0, kMaxInstances);
    for (int i = 0; i < count; i++)
    {
        wvp[i] = Gpu::Multiply(worlds[i], myViewProjection);
        const Gpu::Matrix4 inverse = InverseAffine(worlds[i]);
        eyes[i] = Gpu::TransformPoint({myEye.x, myEye.y, myEye.z, 1.0f}, inverse);
        eyes[i][3] = 1.0f;
        lights[i] = LocalLightDirection(inverse);
    }
    Gpu::Effect& batch = *myBatchEffect;
    batch.SetMatrixArray(myBatch.worldViewProjection, wvp.data(), count);
    batch.SetVectorArray(myBatch.colour, colours, count);
    batch.SetVectorArray(myBatch.eye, eyes.data(), count);
    batch.SetVectorArray(myBatch.lightDirection, lights.data(), count);
    // The world positions of the slots, for the shadow map's lookup.
    if (myBatch.world)
        batch.SetMatrixArray(myBatch.world, worlds, count);
}

void DXUIContext::ApplyBatchLightGroup(const GroupLighting& record)
{
    myLightGroup = record;
    // In the one pass a light group that is off lights by its ambient alone, as the two
    // passes draw it (the lit one leaves it out).
    const bool lit = !myOnePassTechnique || record.myEnabled;
    myBatchEffect->SetFloat(myBatch.ambientValue, record.myAmbient);
    // With ambient 0.3 and diffuse 0.8, a disabled group sends 0.3 and 0 in the one pass, but 0.3
    // and 0.8 where no one-pass technique is set.
    myBatchEffect->SetFloat(myBatch.diffuse, lit ? record.myDiffuse : 0.0f);
    myBatchEffect->SetFloat(myBatch.shininess2, lit ? record.myShininess2 : 0.0f);
}

void DXUIContext::SetBatchTextures(Gpu::BaseTexture* texture, Gpu::BaseTexture* normalMap)
{
    // An untextured batch draws in its colours alone, as a single visual does with the white
    // default.
    static Texture ourWhite = Texture::Load("Effects/White.bmp", "");
    static Texture ourFlat = Texture::Load("Effects/Flat.bmp", "");
    myBatchEffect->SetTexture(myBatch.meshTexture, texture ? texture : ourWhite.GetD3DTexture());
    myBatchEffect->SetTexture(myBatch.normalTexture, normalMap ? normalMap : ourFlat.GetD3DTexture());
    // The variant follows the caller's pointer and not the white default, so an untextured batch
    // gets a plain technique.
    if (myOnePassTechnique)
        SelectOnePassVariant(texture != nullptr);
}

namespace
{
// The variant without fog where the camera has none (the range's third value 0) and the
// effect has it.
Gpu::Handle UnfoggedOr(Gpu::Handle fogged, Gpu::Handle unfogged, const Gpu::Float4& fogRange)
{
    return fogRange[2] == 0.0f && unfogged ? unfogged : fogged;
}
} // namespace

Gpu::Handle DXUIContext::OnePassVariant(bool textured, bool mapped) const
{
    const BatchHandles& b = myBatch;
    if (textured)
        return mapped ? UnfoggedOr(b.oneMapped, b.oneMappedUnfogged, myFogRange)
                      : UnfoggedOr(b.one, b.oneUnfogged, myFogRange);
    return mapped ? UnfoggedOr(b.onePlainMapped, b.onePlainMappedUnfogged, myFogRange)
                  : UnfoggedOr(b.onePlain, b.onePlainUnfogged, myFogRange);
}

Gpu::Handle DXUIContext::BatchTransparentTechnique(bool mapped) const
{
    const BatchHandles& b = myBatch;
    // An unmapped batch prefers the unmapped technique, then takes the general transparent one,
    // and the lit one as the last resort.
    if (!mapped && b.transparentUnmapped)
        return UnfoggedOr(b.transparentUnmapped, b.transparentUnmappedUnfogged, myFogRange);
    if (b.transparent)
        return UnfoggedOr(b.transparent, b.transparentUnfogged, myFogRange);
    return b.lit;
}

void DXUIContext::SelectOnePassVariant(bool textured)
{
    const Gpu::Handle variant = OnePassVariant(textured, myOnePassMapped);
    if (!variant || variant == myOnePassTechnique)
        return;
    // The pass open now ends and the variant's begins, with the values set so far.
    Gpu::Effect& batch = *myBatchEffect;
    batch.End();
    int passes = 0;
    if (!batch.SetTechnique(variant) || !batch.Begin(passes) || passes < 1)
        THROW_LOCATED("Failed to begin effect");
    batch.BeginPass(0);
    // Changed only once the variant has begun, so the comparison above keeps matching the
    // technique that is running.
    myOnePassTechnique = variant;
}

void DXUIContext::SetShadowWorldMatrices(const Gpu::Matrix4* worlds, int count)
{
    myBatchShadowEffect->SetMatrixArray(myShadow.worldMatrices, worlds, std::clamp(count, 0, kMaxInstances));
}

void DXUIContext::SetShadowLightDirection(const Vector& direction)
{
    // The effect receives the reverse of the given direction, made unit: (0, -2, 0) is sent as (0,
    // 1, 0, 0).
    myBatchShadowEffect->SetVector(myShadow.lightDirection,
                                   NormalisedDirection(Vector(-direction.x, -direction.y, -direction.z)));
}

void DXUIContext::SetFVF(std::uint32_t fvf)
{
    if (fvf == myCachedFvf)
        return;
    DxRenderer::GetDevice()->SetFvf(fvf);
    myCachedFvf = fvf;
    // The device holds either an FVF or a declaration, and setting one replaces the other.
    // Forgetting the declaration here makes the next SetVertexDeclaration reach the device even if
    // it names the one used before.
    myCachedDeclaration = nullptr;
    myFormatChanges++;
}

void DXUIContext::SetVertexDeclaration(Gpu::VertexDeclaration* declaration)
{
    if (declaration == myCachedDeclaration)
        return;
    DxRenderer::GetDevice()->SetVertexDeclaration(declaration);
    myCachedDeclaration = declaration;
    // 0 marks the FVF as unknown, the counterpart of the null in SetFVF.
    myCachedFvf = 0;
    myFormatChanges++;
}
