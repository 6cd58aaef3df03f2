/*
 * Renders depth as seen from a fixed light and gives the matrix that finds a world position in it.
 * Begin saves the device's targets and viewport, switches to the map and opens the effect;
 * SetWorldMatrix then goes before each mesh, and End puts the saved state back. Begin and the
 * texture matrix use the same view and projection, so a lookup lands where the mesh was drawn.
 */
#include "Core/RWVisual/DXShadowMap.h"

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/Located.h"

#include <cmath>
#include <numbers>

DXShadowMap::DXShadowMap() : myEffect(DxRenderer::GetEffect("Effects/ShadowMap.fx"))
{
    Matrix light;
    light.SetTranslation(Vector(0.0f, 100.0f, 0.0f));
    // The light looks straight down y, so the up direction has to be another axis, here z.
    light.LookAt(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    myLightTransform = ToGpu(light);
    myColourTexture = Gpu::Texture::CreateTarget(kWidth, kHeight, Gpu::Format::A8R8G8B8);
    if (!myColourTexture)
        THROW_LOCATED("Could not create shadow map colour texture");
    myDepthTexture = Gpu::Texture::CreateTarget(kWidth, kHeight, Gpu::Format::D24S8);
    if (!myDepthTexture)
        THROW_LOCATED("Could not create shadow map depth texture");
    myTechnique = myEffect->GetTechniqueByName("RenderScene");
    myWorldViewProjection = myEffect->GetParameterByName("g_mWorldViewProjection");
}

DXShadowMap::~DXShadowMap() = default;

Gpu::Matrix4 DXShadowMap::GetViewMatrix() const
{
    // Half a turn about y (single-precision pi, so the sine is not quite 0), then the inverse
    // of the rigid light transform.
    const float pi = std::numbers::pi_v<float>;
    // The turn negates x and z, because a right-handed projection looks along negative z.
    Gpu::Matrix4 turn = Gpu::Identity();
    turn[0] = std::cos(pi);
    turn[2] = -std::sin(pi);
    turn[8] = std::sin(pi);
    turn[10] = std::cos(pi);
    const Gpu::Matrix4 placed = Gpu::Multiply(turn, myLightTransform);
    Gpu::Matrix4 view = Gpu::Identity();
    // The transpose undoes the rotation, and the translation is then carried through it; this
    // holds only while the light has no scale.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            view[r * 4 + c] = placed[c * 4 + r];
    for (int c = 0; c < 3; c++)
        view[12 + c] = -(placed[12] * view[c] + placed[13] * view[4 + c] + placed[14] * view[8 + c]);
    return view;
}

Gpu::Matrix4 DXShadowMap::GetProjectionMatrix() const
{
    // The extents are half widths per unit of distance: 0.5 gives 40 at the near distance of 80
    // and 50 at the origin's 100.
    return Gpu::PerspectiveOffCenterRH(
        myCentreX - myHorizontalExtent * myNear, myCentreX + myHorizontalExtent * myNear,
        myCentreY - myVerticalExtent * myNear, myCentreY + myVerticalExtent * myNear, myNear, myFar);
}

Gpu::Matrix4 DXShadowMap::GetTextureMatrix() const
{
    // Maps -1..1 to 0..1 with y turned downwards and adds half a texel, as Direct3D 9 texel
    // centres call for: x of -1 lands at 0.5 / 2048.
    const Gpu::Matrix4 texture = {
        0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f + 0.5f / kWidth, 0.5f + 0.5f / kHeight, 0.0005f, 1};
    return Gpu::Multiply(Gpu::Multiply(GetViewMatrix(), GetProjectionMatrix()), texture);
}

void DXShadowMap::Begin()
{
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!device)
        THROW_LOCATED("Failed to get shadow map render target");
    // Saved before the switch, because setting a render target in Direct3D 9 resets the viewport
    // to the whole target.
    mySavedViewport = device->GetViewport();
    mySavedTarget = device->GetRenderTarget();
    mySavedDepth = device->GetDepthStencilSurface();
    if (!device->SetRenderTarget(myColourTexture->GetSurface()))
        THROW_LOCATED("Failed to set shadow map render target");
    if (!device->SetDepthStencilSurface(myDepthTexture->GetSurface()))
        THROW_LOCATED("Failed to set depth buffer for shadow map render target");
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    if (!myEffect->SetTechnique(myTechnique))
        THROW_LOCATED("Failed to set technique");
    myViewProjection = Gpu::Multiply(GetViewMatrix(), GetProjectionMatrix());
    int passes = 0;
    if (!myEffect->Begin(passes))
        THROW_LOCATED("Failed to begin shadow map effect");
    // Depth 1 is the farthest, so places where nothing is drawn cast no shadow.
    device->Clear(Gpu::ClearTarget | Gpu::ClearZBuffer, 0x0000FF00u, 1.0f, 0);
    myEffect->BeginPass(0);
}

void DXShadowMap::SetWorldMatrix(const Gpu::Matrix4& world)
{
    // Row vectors take the world matrix first; the product uses the view and projection stored by
    // Begin, which must have run.
    if (myWorldViewProjection)
        myEffect->SetMatrix(myWorldViewProjection, Gpu::Multiply(world, myViewProjection));
}

void DXShadowMap::End()
{
    myEffect->End();
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!device)
        return;
    if (mySavedTarget && !device->SetRenderTarget(mySavedTarget))
        THROW_LOCATED("Failed to reset shadow map render target");
    if (mySavedDepth && !device->SetDepthStencilSurface(mySavedDepth))
        THROW_LOCATED("Failed to reset depth buffer for shadow map render target");
    // Comes last, since setting the render target back changes the viewport.
    device->SetViewport(mySavedViewport);
}
