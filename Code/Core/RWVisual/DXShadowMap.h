// The shadow map of the Direct3D 9 renderer when stencil shadows are off: a 2048 by 1024
// target into which the shadow-casting visuals are drawn from a fixed light straight above
// the origin (height 100, distances 80 to 101, 50 by 25 units either side), and whose depth
// the lit pass samples.
#pragma once

#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Gpu.h"

#include <memory>

class DXShadowMap
{
public:
    // Throws "Failed to create effect from file" when "Effects/ShadowMap.fx" cannot be had.
    DXShadowMap();
    ~DXShadowMap();
    DXShadowMap(const DXShadowMap&) = delete;
    DXShadowMap& operator=(const DXShadowMap&) = delete;

    // Makes the map the render target and begins the effect; throws "Failed to set technique"
    // or "Failed to begin shadow map effect".
    void Begin();
    void SetWorldMatrix(const Gpu::Matrix4& world);
    void End();

    Gpu::Texture* GetDepthTexture() const { return myDepthTexture.get(); }
    Gpu::Texture* GetColourTexture() const { return myColourTexture.get(); }
    // World position to map texture coordinates and depth.
    Gpu::Matrix4 GetTextureMatrix() const;
    Gpu::Matrix4 GetViewMatrix() const;
    Gpu::Matrix4 GetProjectionMatrix() const;

    static constexpr int kWidth = 2048;
    static constexpr int kHeight = 1024;

private:
    Gpu::Effect* myEffect;
    Gpu::Handle myTechnique = 0;
    Gpu::Handle myWorldViewProjection = 0;
    std::unique_ptr<Gpu::Texture> myColourTexture;
    std::unique_ptr<Gpu::Texture> myDepthTexture;
    Gpu::Surface* mySavedTarget = nullptr;
    Gpu::Surface* mySavedDepth = nullptr;
    Gpu::Viewport mySavedViewport;
    Gpu::Matrix4 myViewProjection = Gpu::Identity();
    Gpu::Matrix4 myLightTransform = Gpu::Identity();
    float myHorizontalExtent = 0.5f;
    float myVerticalExtent = 0.25f;
    float myCentreX = 0.0f;
    float myCentreY = 0.0f;
    float myNear = 80.0f;
    float myFar = 101.0f;
};
