// The scene's passes through the kit.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/ShadowVolume.h"
#include "Platform/Host/Prefetch.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/AtomicRender.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Immediate.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Draws the scene through RenderKit: a loaded world's clumps, the opaque atomics, the transparent
// ones, then the shadow and emitter overlays. Render starts from a UICamera and may switch to the
// fixed-function pass or add the background and stencil shadow passes, while DrawAtomics takes the
// kit's camera and does neither. Both call CatchUpVisuals and then share DrawVisualAtomics, which
// records its showHidden argument in this static before drawing. The stencil shadows work source
// by source: the casters' volumes go into the stencil buffer, then a quad over the screen darkens
// the marked pixels.
bool Scene::ourShowHidden = false;

namespace
{
// Draws with depth tests and without depth writes, restoring both afterwards.
void DrawOverlaid(const std::vector<RenderKit::Atomic*>& atomics)
{
    std::uintptr_t zTest = 0, zWrite = 0;
    RenderKit::RenderStateGet(RenderKit::kStateZTestEnable, zTest);
    RenderKit::RenderStateGet(RenderKit::kStateZWriteEnable, zWrite);
    RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, 1);
    // Without depth writes, overlapping atomics of the list cannot hide one another, while the
    // depth test still hides them behind the scene.
    RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, 0);
    for (RenderKit::Atomic* atomic : atomics)
        atomic->Render();
    RenderKit::RenderStateSet(RenderKit::kStateZTestEnable, zTest);
    RenderKit::RenderStateSet(RenderKit::kStateZWriteEnable, zWrite);
}

// The states the stencil shadow pass changes, saved before each source and restored after.
constexpr int kShadowPassStates[] = {
    RenderKit::kStateFogEnable,     RenderKit::kStateZTestEnable,       RenderKit::kStateZWriteEnable,
    RenderKit::kStateCullMode,      RenderKit::kStateVertexAlphaEnable, RenderKit::kStateDestBlend,
    RenderKit::kStateSrcBlend,      RenderKit::kStateStencilFunction,   RenderKit::kStateStencilReference,
    RenderKit::kStateStencilEnable, RenderKit::kStateStencilMask,       RenderKit::kStateStencilWriteMask,
    RenderKit::kStateStencilPass,   RenderKit::kStateStencilZFail,      RenderKit::kStateTextureRaster,
};

float ShadowPixelOffset()
{
    // Read from the configuration once, on the first call; a later change of the setting has no
    // effect. The default 0.5 gives -0.5, which moves the shadow quad half a pixel up and left.
    static const float ourOffset = static_cast<float>(Config::GetValue<double>("pixel_offset", 0.5)) - 1.0f;
    return ourOffset;
}

RenderKit::V3d ToKit(const Vector& v)
{
    return {v.x, v.y, v.z};
}
} // namespace

// Does nothing unless "stencil_shadows" is set and the camera is an RWUICamera, whose kit camera
// supplies the frustum planes for culling the casters.
void Scene::RenderShadowCatcher(UICamera* camera)
{
    CatchUpVisuals();
    if (!GetConfigBool("stencil_shadows", false))
        return;
    auto* kitView = dynamic_cast<RWUICamera*>(camera);
    if (!kitView)
        return;
    RenderKit::Camera* kitCamera = kitView->GetKitCamera();
    const Vector eye = camera->GetPosition();
    RenderKit::Plane planes[RenderKit::kFrustumPlaneCount];
    RenderKit::CameraGetFrustumPlanes(kitCamera, planes);
    for (const auto& [id, source] : myShadowSources)
    {
        // Slot i holds the value of kShadowPassStates[i], and the loop at the end puts it back by
        // the same index. A state newly changed in this pass must join that table, or its value
        // leaks into later drawing.
        std::uintptr_t saved[std::size(kShadowPassStates)] = {};
        for (std::size_t i = 0; i < std::size(kShadowPassStates); i++)
            RenderKit::RenderStateGet(kShadowPassStates[i], saved[i]);
        using namespace RenderKit;
        RenderStateSet(kStateFogEnable, 0);
        RenderStateSet(kStateZTestEnable, 1);
        // The volumes are tested against the scene's depth but must not enter it, or they would
        // hide what is drawn later.
        RenderStateSet(kStateZWriteEnable, 0);
        RenderStateSet(kStateCullMode, kCullBack);
        RenderStateSet(kStateVertexAlphaEnable, 0);
        RenderStateSet(kStateSrcBlend, kBlendZero);
        RenderStateSet(kStateDestBlend, kBlendOne);
        SetTextureRaster(nullptr);
        RenderStateSet(kStateStencilEnable, 1);
        // Every fragment passes the stencil test, which leaves the decision to the depth test: a
        // fragment behind the scene takes the ZFail operation and keeps the stencil value as it
        // was.
        RenderStateSet(kStateStencilFunction, kStencilAlways);
        RenderStateSet(kStateStencilMask, 0xFF);
        RenderStateSet(kStateStencilWriteMask, 0xFF);
        RenderStateSet(kStateStencilZFail, kStencilKeep);

        const float height = static_cast<float>(Config::GetValue<double>("shadow_catcher_height", -0.1));
        // A horizontal plane at the configured height, with its normal pointing down.
        const ShadowPlane plane{Vector(0.0f, height, 0.0f), Vector(0.0f, -1.0f, 0.0f), 100.0f};
        for (ShadowVolume* caster : myStencilShadowCasters)
        {
            const Vector p(caster->myTransform.m[3][0], caster->myTransform.m[3][1],
                           caster->myTransform.m[3][2]);
            // The foot of the caster on the plane, and a sphere over both.
            const Vector foot = p + plane.myNormal * plane.myNormal.Dot(plane.myPoint - p);
            // The sphere covers the way down to the plane as well, so a caster above the view is
            // kept while its foot is in it. A caster at (2, 3, 0) over height -0.1 has its foot at
            // (2, -0.1, 0), which gives the centre (2, 1.45, 0) and a radius of 1.55 plus its own.
            const Vector centre = (p + foot) * 0.5f;
            const float radius = static_cast<float>((p - foot).Length()) * 0.5f + caster->GetRadius();
            if (RenderKit::SphereInFrustum(planes, RenderKit::Sphere{ToKit(centre), radius}))
                caster->Render(source.myPosition, eye, plane);
        }
        // The quad is drawn whichever way its triangles wind.
        RenderStateSet(kStateCullMode, kCullNone);
        // Each marked pixel is zeroed as it is darkened, so it darkens once per source however
        // many volumes cover it, and the next source does not meet this one's marks.
        RenderStateSet(kStateStencilPass, kStencilZero);

        const float offset = ShadowPixelOffset();
        const UIRect area = camera->GetScreenArea();
        const float x0 = offset;
        const float y0 = offset;
        // Adding 0.5 before truncating rounds the size to whole pixels. A width of 800 with the
        // offset -0.5 ends at 799.5.
        const float x1 = std::trunc(area.width + 0.5f) + offset;
        const float y1 = std::trunc(area.height + 0.5f) + offset;
        // Black, with the darkness as alpha in the top byte. A darkness of 0.5 becomes 127, so the
        // colour is 0x7F000000; the clamp keeps values outside 0 to 1 from spilling out of that
        // byte.
        const std::uint32_t colour =
            static_cast<std::uint32_t>(static_cast<int>(std::clamp(source.myDarkness, 0.0f, 1.0f) * 255.0f))
            << 24;
        const Im2DVertex quad[4] = {{x0, y0, 1.0f, 1.0f, colour, 0.0f, 0.0f},
                                    {x0, y1, 1.0f, 1.0f, colour, 0.0f, 0.0f},
                                    {x1, y0, 1.0f, 1.0f, colour, 0.0f, 0.0f},
                                    {x1, y1, 1.0f, 1.0f, colour, 0.0f, 0.0f}};
        RenderStateSet(kStateSrcBlend, kBlendSrcAlpha);
        RenderStateSet(kStateDestBlend, kBlendInvSrcAlpha);
        // The kit blends only with vertex alpha; the darkening is meant to blend by the
        // source's darkness.
        RenderStateSet(kStateVertexAlphaEnable, 1);
        // The stencil alone picks the pixels now: those whose value differs from the reference 0.
        RenderStateSet(kStateZTestEnable, 0);
        RenderStateSet(kStateStencilFunction, kStencilNotEqual);
        RenderStateSet(kStateStencilReference, 0);
        RenderStateSet(kStateStencilEnable, 1);
        Im2DRenderPrimitive(kPrimitiveTriStrip, quad, 4);

        // Restoring inside the loop matters: the next source saves its states afresh and must find
        // the caller's values.
        for (std::size_t i = 0; i < std::size(kShadowPassStates); i++)
            RenderKit::RenderStateSet(kShadowPassStates[i], saved[i]);
    }
}

void Scene::Render(UICamera* camera, bool showHidden, bool shadows)
{
    CatchUpVisuals();
    if (GetConfigBool("use_dx9", false))
    {
        // This path ends the frame's drawing here; no atomics, overlays or stencil shadows follow.
        RenderFixedFunction();
        return;
    }
    auto* kitCamera = dynamic_cast<RWUICamera*>(camera);
    if (!kitCamera)
        ThrowException("Scene::Render needs a camera of the kit's renderer");
    // The background hook is optional and comes first, so that the scene is drawn over it.
    if (ourBackgroundPass)
        ourBackgroundPass(*this, kitCamera->GetKitCamera());
    DrawVisualAtomics(kitCamera->GetKitCamera(), showHidden);
    if (shadows)
    {
        DrawOverlaid(myShadowAtomics);
        RenderShadowCatcher(camera);
    }
    // Emitters come after the shadow passes, so the shadow quad does not darken them.
    DrawOverlaid(myEmitterAtomics);
}

void Scene::DrawAtomics(RenderKit::Camera* camera, bool showHidden, bool shadows)
{
    CatchUpVisuals();
    DrawVisualAtomics(camera, showHidden);
    if (shadows)
        DrawOverlaid(myShadowAtomics);
    DrawOverlaid(myEmitterAtomics);
}

// Expects its caller to have run CatchUpVisuals, as both callers do.
void Scene::DrawVisualAtomics(RenderKit::Camera* camera, bool showHidden)
{
    ourShowHidden = showHidden;
    RenderKit::Plane planes[RenderKit::kFrustumPlaneCount];
    RenderKit::CameraGetFrustumPlanes(camera, planes);
    // A loaded world's own geometry lies under everything else.
    if (myWorld)
    {
        // These atomics are drawn directly after a sphere test, with no owner to ask about
        // visibility.
        for (const std::unique_ptr<RenderKit::Clump>& clump : myWorld->GetStaticClumps())
            for (RenderKit::Atomic* atomic : clump->GetAtomics())
                if (RenderKit::SphereInFrustum(planes, atomic->GetWorldBoundingSphere()))
                    atomic->Render();
    }
    // The run leaves out the atomics outside the view.
    RenderKit::AtomicRun run(planes);
    auto drawVisible = [&](RenderKit::Atomic* atomic)
    {
        Visual* owner = VisualAtomic::GetVisual(atomic);
        // An atomic without a visual counts as hidden and is drawn only when hidden ones are
        // shown.
        if (ourShowHidden || (owner && owner->IsVisible()))
            run.Draw(*atomic);
    };
    // Atomic after atomic reads objects of its own that the last frame's drawing has pushed out
    // of the caches: the atomics and their visuals are asked for a few atomics ahead (the run
    // asks for what the atomics lead to).
    const std::size_t opaque = myOpaqueAtomics.size();
    for (std::size_t i = 0; i < opaque; i++)
    {
        // The bounds test keeps the look-ahead inside the list. The atomic at index 12 is
        // requested at i = 4, and its visual at i = 8, by when the atomic itself has had four
        // turns to arrive.
        if (i + 8 < opaque)
            PrefetchBytes(myOpaqueAtomics[i + 8], sizeof(RenderKit::Atomic));
        // Only a pointer the atomic holds is followed: reading through it now would wait.
        if (i + 4 < opaque)
            PrefetchBytes(VisualAtomic::GetVisual(myOpaqueAtomics[i + 4]), sizeof(Visual));
        drawVisible(myOpaqueAtomics[i]);
    }

    const RenderKit::Matrix eye = RenderKit::CameraGetMatrix(camera);
    for (RenderKit::Atomic* atomic : myTransparentAtomics)
    {
        RenderKit::V3d d = atomic->GetWorldBoundingSphere().centre - eye.pos;
        // The squared distance from the eye to the sphere's centre, made negative below for a
        // centre behind the camera: 3 units ahead gives 9, 3 units behind gives -9.
        float key = RenderKit::Dot(d, d);
        d = RenderKit::Normalised(d);
        if (RenderKit::Dot(d, eye.at) < 0.0f)
            key = -key;
        // The comparison reads the keys from the atomics, so all of them must be stored before the
        // sort begins.
        VisualAtomic::SetSortKey(atomic, key);
    }
    // This reorders the member list itself. Atomics with equal keys have no fixed order between
    // them.
    std::sort(myTransparentAtomics.begin(), myTransparentAtomics.end(),
              [](const RenderKit::Atomic* a, const RenderKit::Atomic* b)
              { return VisualAtomic::GetSortKey(a) < VisualAtomic::GetSortKey(b); });
    for (RenderKit::Atomic* atomic : myTransparentAtomics)
        drawVisible(atomic);
}
