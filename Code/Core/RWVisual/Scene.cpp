/*
 * Registers the kit's visuals in the main world and in flat lists of opaque and transparent
 * atomics, and keeps the lights, light groups and shadow sources that go with them. The lists hold
 * plain pointers, so whatever is added has to be removed before it is destroyed. The main world is
 * made on first need by GetWorld, and for that reason LoadWorld has to run before a light or a
 * visual with a clump is added. Several methods read "use_dx9" again at every call, so the setting
 * must stay the same for as long as a scene lives.
 */
#include "Core/RWVisual/Scene.h"

#include "Core/RWVisual/ModelClump.h"

#include "Core/File/ContentSource.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/BatchedMesh.h"
#include "Core/RWVisual/BatchedShadowCaster.h"
#include "Core/RWVisual/DXShadowMap.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/ListErase.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/RWVisual.h"
#include "Platform/Files/Files.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/ModelFile.h"

#include <algorithm>
#include <limits>

Scene* Scene::ourActive = nullptr;

namespace
{
constexpr float kWorldExtent = 1000.0f;

std::unique_ptr<RenderKit::World> MakeEmptyWorld()
{
    return std::make_unique<RenderKit::World>(RenderKit::V3d{-kWorldExtent, -kWorldExtent, -kWorldExtent},
                                              RenderKit::V3d{kWorldExtent, kWorldExtent, kWorldExtent});
}

// A kind outside 0 to 4 is not refused: CreateLight still makes a light, of type None, and hands
// out an id for it.
RenderKit::LightType LightTypeOfKind(int kind)
{
    switch (kind)
    {
    case 0:
        return RenderKit::LightType::Ambient;
    case 1:
        return RenderKit::LightType::Directional;
    case 2:
        return RenderKit::LightType::Point;
    case 3:
        return RenderKit::LightType::Spot;
    case 4:
        return RenderKit::LightType::SoftSpot;
    default:
        return RenderKit::LightType::None;
    }
}
} // namespace

Scene::Scene()
{
    // Visuals made before a renderer started (tests, a program without a display) still
    // name their owners.
    if (!VisualAtomic::IsRegistered() && RenderKit::Atomic::GetLiveCount() == 0)
        VisualAtomic::Register();
    if (GetConfigBool("use_dx9", false))
    {
        myBatchedShadowCaster = std::make_unique<BatchedShadowCaster>();
        for (auto& batch : myBatches)
            batch = std::make_unique<BatchedMesh>();
    }
    // Both renderers draw the second world over the scene.
    mySecondWorld = MakeEmptyWorld();
    // Group 0 is filled in from the start, so the table has one enabled entry before any script
    // sets a group.
    GroupLighting group;
    group.myEnabled = true;
    group.myAmbient = 0.4f;
    group.myDiffuse = 0.9f;
    group.myLightDirection = Vector(40.0f, 100.0f, 30.0f);
    group.myFlag = true;
    group.myShininess = 0.6f;
    group.myShininess2 = 0.4f;
    SetGroupLighting(0, group);
}

// The order matters. Visuals go first, while the world and the atomic lists that RemoveVisual
// works on still exist, and lights go before the world because RemoveLight takes each one out of
// it.
Scene::~Scene()
{
    // A visual's destructor takes it out of the list.
    while (!myVisuals.empty())
    {
        Visual* visual = myVisuals.back();
        GCPtr<Visual>(visual).DeleteObject();
        // A visual of another kind that did not unregister itself.
        if (!myVisuals.empty() && myVisuals.back() == visual)
            myVisuals.pop_back();
    }
    myRemoteVisuals.clear();
    myRemoteShadowSources.clear();
    myCameras.clear();
    DestroyLights();
    myWorld.reset();
    mySecondWorld.reset();
    myShadowMap.reset();
    for (auto& batch : myBatches)
        batch.reset();
    myBatchedShadowCaster.reset();
    // Another scene may have become active in the meantime, and its mark must stay.
    if (ourActive == this)
        ourActive = nullptr;
}

void Scene::DestroyLights()
{
    // RemoveLight erases the pointer from myLights, which is what brings this loop to its end.
    while (!myLights.empty())
        RemoveLight(myLights.back());
    myLightsById.clear();
}

Scene* Scene::GetActive()
{
    if (!ourActive)
        THROW_LOCATED("No active scene");
    return ourActive;
}

GCPtr<Visual> Scene::CreateVisual(const VisualBlueprint& blueprint)
{
    if (GetConfigBool("use_dx9", false))
        return GCPtr<Visual>(new DXVisual(blueprint, this));
    return GCPtr<Visual>(new RWVisual(blueprint, this));
}

// The first visual with a clump creates the main world through GetWorld. A visual without a clump
// is still listed and updated, but adds nothing to the world or to the atomic lists.
void Scene::AddVisual(RWVisual* visual)
{
    if (visual->PeekClump())
        GetWorld()->AddClump(visual->PeekClump());
    myVisuals.push_back(visual);
    AddAtomics(visual);
}

void Scene::AddAtomics(RWVisual* visual)
{
    if (!visual->PeekClump())
        return;
    for (RenderKit::Atomic* atomic : visual->PeekClump()->GetAtomics())
    {
        // The list is chosen by the owner's transparency at this moment, and an atomic without an
        // owner counts as opaque. A visual whose transparency changes later has to be removed and
        // added again to change lists.
        Visual* owner = VisualAtomic::GetVisual(atomic);
        if (owner && owner->GetTransparent())
            myTransparentAtomics.push_back(atomic);
        else
            myOpaqueAtomics.push_back(atomic);
    }
}

void Scene::RemoveVisual(RWVisual* visual)
{
    // myWorld is tested directly because GetWorld would make a new world just to remove something
    // from it.
    if (visual->PeekClump() && myWorld)
        myWorld->RemoveClump(visual->PeekClump());
    // A visual is in the lists once, with the atomics of its clump (AddVisual): each is found by
    // its pointer, so that dropping one of n visuals is a search of the lists, not n reads of
    // the atomics' owners.
    EraseFirst(myVisuals, static_cast<Visual*>(visual));
    if (!visual->PeekClump())
        return;
    // Both lists are searched, so removal works whatever the visual's transparency is now. The
    // clump must still hold the atomics it had when it was added, or their pointers would stay
    // behind in the lists.
    for (RenderKit::Atomic* atomic : visual->PeekClump()->GetAtomics())
    {
        EraseFirst(myOpaqueAtomics, atomic);
        EraseFirst(myTransparentAtomics, atomic);
    }
}

void Scene::AddEmitterAtomic(RenderKit::Atomic* atomic)
{
    myEmitterAtomics.push_back(atomic);
}

void Scene::RemoveEmitterAtomic(RenderKit::Atomic* atomic)
{
    EraseFirst(myEmitterAtomics, atomic);
}

void Scene::AddShadowAtomic(RenderKit::Atomic* atomic)
{
    myShadowAtomics.push_back(atomic);
}

void Scene::RemoveShadowAtomic(RenderKit::Atomic* atomic)
{
    EraseFirst(myShadowAtomics, atomic);
}

void Scene::AddStencilShadowCaster(ShadowVolume* caster)
{
    myStencilShadowCasters.push_back(caster);
}

void Scene::RemoveStencilShadowCaster(ShadowVolume* caster)
{
    EraseAll(myStencilShadowCasters, caster);
}

void Scene::AddCamera(RenderKit::Camera* camera)
{
    myCameras.push_back(camera);
}

void Scene::CatchUpVisuals() const
{
    for (const Visual* visual : myVisuals)
        visual->CatchUpWithLinks();
}

void Scene::UpdateVisuals(double time)
{
    // An update may add or remove visuals; walk the list as it was.
    const std::vector<Visual*> visuals = myVisuals;
    // A visual added by one of these updates is not in the copy and waits for the next call. Each
    // visual is looked up in the live list before it is used, so the work grows with the square of
    // their number.
    for (Visual* visual : visuals)
    {
        // One that an earlier update destroyed is gone from the list.
        if (std::find(myVisuals.begin(), myVisuals.end(), visual) != myVisuals.end())
            visual->Update(time);
    }
}

int Scene::GetTriangleCount() const
{
    int total = 0;
    for (Visual* visual : myVisuals)
        total += visual->GetTriangleCount();
    return total;
}

int Scene::GetVertexCount() const
{
    int total = 0;
    for (Visual* visual : myVisuals)
        total += visual->GetVertexCount();
    return total;
}

float Scene::GetTriangleArea() const
{
    float total = 0.0f;
    for (Visual* visual : myVisuals)
        total += visual->GetTriangleArea();
    return total;
}

std::vector<int> Scene::GetVisualIds() const
{
    std::vector<int> ids;
    for (Visual* visual : myVisuals)
        ids.push_back(visual->GetId());
    return ids;
}

GCPtr<Visual> Scene::FindVisual(int id) const
{
    for (Visual* visual : myVisuals)
    {
        if (visual->GetId() == id)
            return GCPtr<Visual>(visual);
    }
    return GCPtr<Visual>();
}

// Needs a real clump: null would match the first kit visual that has none. Visuals of another kind
// are passed over.
Visual* Scene::FindVisualByClump(const RenderKit::Clump* clump) const
{
    for (Visual* visual : myVisuals)
    {
        auto* rw = dynamic_cast<RWVisual*>(visual);
        if (rw && rw->PeekClump() == clump)
            return rw;
    }
    return nullptr;
}

RenderKit::World* Scene::GetWorld()
{
    if (!myWorld)
        myWorld = MakeEmptyWorld();
    return myWorld.get();
}

// Throws once a main world exists. A missing file returns quietly, with no world made and no
// default lights added.
void Scene::LoadWorld(const std::string& path)
{
    if (myWorld)
        THROW_LOCATED("World already exists in scene");
    if (!Files::GetInfo(path).myExists)
        return;
    std::string error;
    // A file that can't be read as a model is traced, not thrown. The default lights below are
    // added all the same, and the first of them makes an empty world through AddLight.
    if (RenderKit::Clump* geometry = ReadScriptModel(path, error))
    {
        myWorld = MakeEmptyWorld();
        myWorld->AddStaticClump(geometry);
    }
    else
        TraceRelease("World file '%s' holds no world: %s\n", UserPathOf(path).c_str(),
                     UserPathsIn(error).c_str());

    auto addDefaultLight = [this](RenderKit::LightType type, const RenderKit::ColourF& colour)
    {
        auto* light = new RenderKit::Light(type);
        light->SetFrame(RenderKit::FrameCreate());
        light->SetColour(colour);
        // These lights get no id, so DestroyLight can't reach them; they last until RemoveLight is
        // called on them or the scene is destroyed.
        AddLight(light);
    };
    addDefaultLight(RenderKit::LightType::Directional, RenderKit::ColourF{});
    addDefaultLight(RenderKit::LightType::Ambient, RenderKit::ColourF{0.7f, 0.7f, 0.7f, 0.0f});
}

// Tests the segment against the atomics of one visual, or of the whole world, and keeps the
// nearest crossing. An "only" that is null or not a kit visual means the whole world.
Visual* Scene::CastRay(const Vector& from, const Vector& to, Vector& hit, Visual* only)
{
    if (GetConfigBool("use_dx9", false))
        return CastRayDx(from, to, hit, only);
    // Links may have moved visuals whose clumps have not been placed yet, and the ray would then
    // test old positions.
    CatchUpVisuals();
    const RenderKit::Line line{RenderKit::V3d{from.x, from.y, from.z}, RenderKit::V3d{to.x, to.y, to.z}};
    float best = std::numeric_limits<float>::max();
    RenderKit::Atomic* hitAtomic = nullptr;
    auto test = [&](RenderKit::Atomic& atomic)
    {
        Visual* owner = VisualAtomic::GetVisual(&atomic);
        // Atomics that name no visual and those of invisible visuals neither count as a hit nor
        // block what lies behind them.
        if (!owner || !owner->IsVisible())
            return;
        bool improved = false;
        atomic.ForAllIntersections(line,
                                   [&](float parameter)
                                   {
                                       // best is shared by all atomics tested, while improved
                                       // belongs to this one, so hitAtomic ends as the owner of
                                       // the smallest parameter. Of two equal crossings the first
                                       // found stays.
                                       if (parameter < best)
                                       {
                                           best = parameter;
                                           improved = true;
                                       }
                                   });
        if (improved)
            hitAtomic = &atomic;
    };
    auto* onlyVisual = dynamic_cast<RWVisual*>(only);
    if (onlyVisual)
    {
        if (onlyVisual->GetClump())
        {
            for (RenderKit::Atomic* atomic : onlyVisual->GetClump()->GetAtomics())
                test(*atomic);
        }
    }
    else if (myWorld)
        myWorld->ForAllAtomicIntersections(line, test);
    if (!hitAtomic)
        return nullptr;
    // The parameter is the fraction of the way along the segment: from x = 0 to x = 10 with best
    // 0.25, the hit lies at x = 2.5. When nothing was hit, the caller's value is left untouched by
    // the return above.
    hit = from + (to - from) * best;
    for (Visual* visual : myVisuals)
    {
        auto* rw = dynamic_cast<RWVisual*>(visual);
        if (rw && rw->PeekClump() && hitAtomic->GetClump() == rw->PeekClump())
            return rw;
    }
    return nullptr;
}

int Scene::CreateLight(int kind)
{
    // Ids start at 1 and are not reused within a scene, so 0 never names a light. On the Direct3D
    // 9 path no light is stored under the id, so the setters and DestroyLight find nothing and do
    // nothing.
    const int id = ++myLastLightId;
    // The Direct3D 9 renderer lights from the light groups: its lights are ids only.
    if (GetConfigBool("use_dx9", false))
        return id;
    auto* light = new RenderKit::Light(LightTypeOfKind(kind));
    light->SetFrame(RenderKit::FrameCreate());
    AddLight(light);
    myLightsById[id] = light;
    return id;
}

void Scene::DestroyLight(int id)
{
    auto found = myLightsById.find(id);
    if (found == myLightsById.end())
        return;
    RenderKit::Light* light = found->second;
    myLightsById.erase(found);
    RemoveLight(light);
}

RenderKit::Light* Scene::FindLight(int id) const
{
    auto found = myLightsById.find(id);
    return found == myLightsById.end() ? nullptr : found->second;
}

void Scene::SetLightColour(int id, const float colour[4])
{
    if (RenderKit::Light* light = FindLight(id))
        light->SetColour(RenderKit::ColourF{colour[0], colour[1], colour[2], colour[3]});
}

void Scene::SetLightRadius(int id, float radius)
{
    if (RenderKit::Light* light = FindLight(id))
        light->SetRadius(radius);
}

void Scene::SetLightConeAngle(int id, float angle)
{
    if (RenderKit::Light* light = FindLight(id))
        light->SetConeAngle(angle);
}

void Scene::SetLightTransform(int id, const Matrix& transform)
{
    RenderKit::Light* light = FindLight(id);
    if (!light || !light->GetFrame())
        return;
    // Rows 0 to 2 become the axes and row 3 the position; the fourth column is dropped. A row 3 of
    // 5, 2, 0 puts the light at (5, 2, 0). The frame's objects are updated last, after all four
    // vectors are in place.
    RenderKit::Matrix& m = light->GetFrame()->modelling;
    m.right = {transform.m[0][0], transform.m[0][1], transform.m[0][2]};
    m.up = {transform.m[1][0], transform.m[1][1], transform.m[1][2]};
    m.at = {transform.m[2][0], transform.m[2][1], transform.m[2][2]};
    m.pos = {transform.m[3][0], transform.m[3][1], transform.m[3][2]};
    RenderKit::FrameUpdateObjects(light->GetFrame());
}

// The scene owns the light and its frame from here on: RemoveLight destroys both.
void Scene::AddLight(RenderKit::Light* light)
{
    myLights.push_back(light);
    GetWorld()->AddLight(light);
}

void Scene::RemoveLight(RenderKit::Light* light)
{
    EraseAll(myLights, light);
    // The caller may hold just the pointer, so the map is searched by value. Without this, an id
    // could go on naming a deleted light.
    for (auto it = myLightsById.begin(); it != myLightsById.end();)
    {
        if (it->second == light)
            it = myLightsById.erase(it);
        else
            ++it;
    }
    if (myWorld)
        myWorld->RemoveLight(light);
    // The frame is reached through the light and so has to go before it. It is destroyed with the
    // light, so nothing else may still be using it.
    RenderKit::FrameDestroy(light->GetFrame());
    delete light;
}

// On the Direct3D 9 path there is one shadow map and a fixed id of 1: a further call replaces the
// map, and position and darkness are not used. On the kit's path each source gets its own id,
// counted from 1.
int Scene::CreateShadowSource(const Vector& position, float darkness)
{
    if (GetConfigBool("use_dx9", false))
    {
        myShadowMap.reset();
        if (!GetConfigBool("stencil_shadows", false))
            myShadowMap = std::make_unique<DXShadowMap>();
        return 1;
    }
    const int id = ++myLastShadowSourceId;
    myShadowSources[id] = ShadowSource{position, darkness};
    return id;
}

void Scene::DestroyShadowSource(int id)
{
    if (GetConfigBool("use_dx9", false))
    {
        // The one shadow map goes whatever id is passed. On the kit's path an unknown id changes
        // nothing.
        myShadowMap.reset();
        return;
    }
    myShadowSources.erase(id);
}

void Scene::SetGroupLighting(int group, const GroupLighting& record)
{
    // Scripts pass the group through unchecked; nothing lands outside the table, and a
    // group number beyond the sixteen that flags can name makes no table of that size.
    if (group < 0 || group > 0xFFFF)
        return;
    // The table grows to reach the group, and the groups in between get default records, which are
    // not enabled. Setting group 5 in a table of one entry makes six, with 1 to 4 disabled.
    if (static_cast<std::size_t>(group) >= myGroupLighting.size())
        myGroupLighting.resize(group + 1);
    myGroupLighting[group] = record;
}

// A group outside the table gives a default, disabled record. The result is a copy, so a change to
// it takes effect only through SetGroupLighting.
GroupLighting Scene::GetGroupLighting(int group) const
{
    if (group < 0 || static_cast<std::size_t>(group) >= myGroupLighting.size())
        return GroupLighting{};
    return myGroupLighting[group];
}
