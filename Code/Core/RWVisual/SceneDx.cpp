// The Direct3D 9 halves of the scene: its visuals, batches and shadow casters, the ray cast
// over its visuals, and the passes that the renderer's frame render calls.
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/BatchedShadowCaster.h"
#include "Core/RWVisual/DXShadowMap.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/ListErase.h"
#include "Core/RWVisual/Scene.h"

#include <algorithm>

// Lists each Direct3D visual twice, in myVisuals as a Visual and in myDXVisuals as a DXVisual, and
// draws from the second list pass by pass. The passes and the ray cast walk myDXVisuals and choose
// by render class, flags, transparency, visibility or view. Meshes can go into one of three
// batches instead, picked from their visual's flags, and an entry remembers its batch. Lighting
// comes from myGroupLighting: the visual passes look up one group per visual, while the batches
// and the shadow caster set receive the whole table.
void Scene::AddVisual(DXVisual* visual)
{
    myVisuals.push_back(visual);
    myDXVisuals.push_back(visual);
}

// Both lists must lose the pointer, because the passes dereference whatever myDXVisuals still
// holds.
void Scene::RemoveVisual(DXVisual* visual)
{
    // Added once, by the visual's constructor.
    EraseFirst(myVisuals, static_cast<Visual*>(visual));
    EraseFirst(myDXVisuals, visual);
}

// kVisualFlag400 is tested first, so a transparent visual that carries it goes to batch 1 and not
// to batch 2. The result is null while the chosen batch does not exist.
BatchedMesh* Scene::ChooseBatch(const DXVisual& visual) const
{
    const std::uint32_t flags = visual.GetFlags();
    // The third batch is drawn in the transparent pass, blended over the rest.
    const int index = (flags & kVisualFlag400)                                 ? 1
                      : ((flags & kVisualFlag4000) || visual.GetTransparent()) ? 2
                                                                               : 0;
    return myBatches[index].get();
}

// Null tells the caller that no batch took the mesh; RemoveFromBatch accepts that null later.
BatchedMeshEntry* Scene::AddToBatch(const VisualMesh& mesh, const Vector& scale, DXVisual* visual)
{
    BatchedMesh* batch = ChooseBatch(*visual);
    return batch ? batch->Add(mesh, scale, visual) : nullptr;
}

void Scene::RemoveFromBatch(BatchedMeshEntry* entry)
{
    // The entry names the batch that took it, so that a visual whose flags changed since
    // still leaves the right one.
    if (entry && entry->myOwner)
        entry->myOwner->Remove(entry);
}

// A group number past the end of the table falls back to group 0: with three groups, a visual of
// group 7 is lit by the first. An empty table gives a static default, so the returned reference
// never points at a temporary.
const GroupLighting& Scene::LightGroupOf(const Visual& visual) const
{
    static const GroupLighting ourNone;
    const std::size_t group = visual.GetLightGroup();
    if (group < myGroupLighting.size())
        return myGroupLighting[group];
    return myGroupLighting.empty() ? ourNone : myGroupLighting[0];
}

Visual* Scene::CastRayDx(const Vector& from, const Vector& to, Vector& hit, Visual* only)
{
    CatchUpVisuals();
    float fraction = 0.0f;
    if (auto* dx = dynamic_cast<DXVisual*>(only); dx && dx->IntersectRay(from, to, hit, fraction))
        return dx;
    Visual* best = nullptr;
    // A hit must have a fraction below 100 to count, and the strict comparison lets the earlier
    // visual win a tie. With fractions 0.6, 0.3 and 0.3, the second visual is returned.
    float bestFraction = 100.0f;
    for (DXVisual* visual : myDXVisuals)
    {
        // A local point, so that a farther hit found later does not overwrite the nearest one in
        // hit.
        Vector point;
        if (visual->IsVisible() && visual->IntersectRay(from, to, point, fraction) && fraction < bestFraction)
        {
            best = visual;
            bestFraction = fraction;
            hit = point;
        }
    }
    return best;
}

void Scene::RenderFixedFunction()
{
    // Two walks over the list put the opaque visuals down before the transparent ones blend over
    // them. Within each walk the list order stands.
    for (bool transparent : {false, true})
        for (DXVisual* visual : myDXVisuals)
            if (visual->GetTransparent() == transparent && visual->IsVisible())
                visual->DrawFixedFunction();
}

void Scene::RenderLitPass(int pass, DXUIContext* context, UICamera*, bool withFlag400, bool skipFlag2000,
                          const std::vector<FrustumPlane>& planes)
{
    std::vector<DXVisual*> drawn;
    for (DXVisual* visual : myDXVisuals)
    {
        const std::uint32_t flags = visual->GetFlags();
        // kVisualFlag400 can bring a visual into a pass that is not its render class, but only
        // when the caller asks for it.
        const bool inPass = visual->GetRenderClass() == pass || (withFlag400 && (flags & kVisualFlag400));
        if (inPass && visual->IsVisible() && visual->IsInView(planes) &&
            !(skipFlag2000 && (flags & kVisualFlag2000)) && LightGroupOf(*visual).myEnabled)
            drawn.push_back(visual);
    }
    // Transparent visuals blend over what lies behind them: the farthest first.
    if (pass == 1)
    {
        const Vector eye = context->GetEye();
        // Measured to the visual's position, not its nearest surface. Distances 2, 9 and 5 are
        // drawn as 9, 5, 2, and the stable sort keeps list order for equal ones.
        auto distance = [&eye](const DXVisual* visual) { return (visual->GetPosition() - eye).Length(); };
        std::stable_sort(drawn.begin(), drawn.end(),
                         [&](const DXVisual* a, const DXVisual* b) { return distance(a) > distance(b); });
    }
    for (DXVisual* visual : drawn)
    {
        // Neighbours in the draw order may belong to different groups, so the group is applied
        // again before each draw.
        context->ApplyLightGroup(LightGroupOf(*visual));
        visual->Draw(context);
    }
}

// Unlike the lit pass, this one does not ask whether the light group is enabled: a visual in a
// disabled group still gets its ambient colour here.
void Scene::RenderAmbientPass(DXUIContext* context, bool withFlag400, bool skipFlag2000,
                              const std::vector<FrustumPlane>& planes)
{
    for (DXVisual* visual : myDXVisuals)
    {
        const std::uint32_t flags = visual->GetFlags();
        if (visual->GetTransparent() || !visual->IsVisible() || (!withFlag400 && (flags & kVisualFlag400)) ||
            !visual->IsInView(planes) || (skipFlag2000 && (flags & kVisualFlag2000)))
            continue;
        context->SetWorldAndAmbient(ToGpu(visual->GetWorldMatrix()), LightGroupOf(*visual).myAmbient);
        visual->Draw(context);
    }
}

void Scene::RenderFlaggedVisuals(DXUIContext* context, const std::vector<FrustumPlane>& planes)
{
    for (DXVisual* visual : myDXVisuals)
    {
        if (visual->GetTransparent() || !visual->IsVisible() || !(visual->GetFlags() & kVisualFlag400) ||
            !visual->IsInView(planes))
            continue;
        // Only the mesh is drawn, so the world matrix is all that the context needs from the
        // visual.
        context->SetWorld(ToGpu(visual->GetWorldMatrix()));
        visual->DrawMesh();
    }
}

void Scene::RenderShadowMap()
{
    if (!myShadowMap)
        return;
    myShadowMap->Begin();
    for (DXVisual* visual : myDXVisuals)
    {
        // There is no view test here: a caster outside the view can still throw its shadow into
        // it.
        if (!visual->CastsShadow() || !visual->IsVisible())
            continue;
        myShadowMap->SetWorldMatrix(ToGpu(visual->GetWorldMatrix()));
        visual->DrawMesh();
    }
    myShadowMap->End();
}

void Scene::RenderShadowCasterSets(DXUIContext* context)
{
    if (myBatchedShadowCaster)
        myBatchedShadowCaster->Draw(context, myGroupLighting);
}

void Scene::RenderBatch(int index, DXUIContext* context, bool drawAll)
{
    // Batch 2 is the blended one and needs the eye for its order; drawAll has no effect on it. Any
    // other index, or a batch that does not exist, draws nothing.
    if (index == 2 && myBatches[2])
        myBatches[2]->DrawBackToFront(context, myGroupLighting, context->GetEye());
    else if (index >= 0 && index < 2 && myBatches[index])
        myBatches[index]->Draw(context, myGroupLighting, drawAll);
}

void Scene::RenderFollowSpots(DXUIContext* context)
{
    for (DXVisual* visual : myDXVisuals)
        if (visual->GetFlags() & kVisualFollowSpot)
            context->DrawFollowSpot(visual->GetPosition());
}
