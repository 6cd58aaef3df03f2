// The scene's atomic passes through the kit.
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

bool Scene::ourShowHidden = false;

namespace
{
// Not wholly outside the camera's frustum.
bool InView(const RenderKit::Plane (&planes)[RenderKit::kFrustumPlaneCount], const RenderKit::Sphere& sphere)
{
    for (const RenderKit::Plane& plane : planes)
    {
        if (RenderKit::Dot(plane.normal, sphere.centre) - plane.distance > sphere.radius)
            return false;
    }
    return true;
}

// Draws with depth tests and without depth writes, restoring both afterwards.
void DrawOverlaid(const std::vector<RenderKit::Atomic*>& atomics)
{
    std::uintptr_t zTest = 0, zWrite = 0;
    RenderKit::RenderStateGet(RenderKit::kStateZTestEnable, zTest);
    RenderKit::RenderStateGet(RenderKit::kStateZWriteEnable, zWrite);
    RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, 1);
    RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, 0);
    for (RenderKit::Atomic* atomic : atomics)
        atomic->Render();
    RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, zTest);
    RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, zWrite);
}
} // namespace

void Scene::DrawAtomics(RenderKit::Camera* camera, bool showHidden, bool shadows)
{
    ourShowHidden = showHidden;
    RenderKit::Plane planes[RenderKit::kFrustumPlaneCount];
    RenderKit::CameraGetFrustumPlanes(camera, planes);
    auto drawInView = [&](RenderKit::Atomic* atomic)
    {
        Visual* owner = VisualAtomic::GetVisual(atomic);
        if (!ourShowHidden && !(owner && owner->IsVisible()))
            return;
        if (InView(planes, atomic->GetWorldBoundingSphere()))
            atomic->Render();
    };
    for (RenderKit::Atomic* atomic : myOpaqueAtomics)
        drawInView(atomic);

    const RenderKit::Matrix eye = RenderKit::CameraGetMatrix(camera);
    for (RenderKit::Atomic* atomic : myTransparentAtomics)
    {
        RenderKit::V3d d = atomic->GetWorldBoundingSphere().centre - eye.pos;
        float key = RenderKit::Dot(d, d);
        d = RenderKit::Normalised(d);
        if (RenderKit::Dot(d, eye.at) < 0.0f)
            key = -key;
        VisualAtomic::SetSortKey(atomic, key);
    }
    std::sort(myTransparentAtomics.begin(), myTransparentAtomics.end(),
              [](const RenderKit::Atomic* a, const RenderKit::Atomic* b)
              { return VisualAtomic::GetSortKey(a) < VisualAtomic::GetSortKey(b); });
    for (RenderKit::Atomic* atomic : myTransparentAtomics)
        drawInView(atomic);

    if (shadows)
        DrawOverlaid(myShadowAtomics);
    DrawOverlaid(myEmitterAtomics);
}
