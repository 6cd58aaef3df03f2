/*
 * Builds a renderable clump from a blueprint, enters it in a scene and keeps it in step as it is
 * moved, scaled, coloured or given a shadow. The root frame of the clump holds rotation and
 * position, a frame below it holds the scale, and the mesh hangs under that. Methods that change
 * the placement first catch up with links, then write the root matrix, then bring the shadows
 * along. Data attached to each atomic leads back from it to its visual. The scene holds plain
 * pointers to the parts, so they are withdrawn from it before they are destroyed.
 */
#include "Core/RWVisual/RWVisual.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/KitMeshGeometry.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/ModelClump.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/RenderState.h"

#include <cmath>

namespace
{
// Shared by the whole file and taken once, from the first atomic that is prepared. This relies on
// new atomics starting out with the same callback; it stays null until then.
RenderKit::Atomic::RenderCallback ourDefaultRenderCallback = nullptr;

// Draws one atomic in wireframe and puts back the fill mode it found, so solid atomics drawn next
// stay solid and a scene already in wireframe stays in wireframe.
RenderKit::Atomic* WireframeRenderCallback(RenderKit::Atomic* atomic)
{
    const std::uint32_t before = RenderKit::GetDeviceRenderState(RenderKit::kDeviceFillMode);
    RenderKit::SetDeviceRenderState(RenderKit::kDeviceFillMode, RenderKit::kDeviceFillWireframe);
    RenderKit::Atomic* result = ourDefaultRenderCallback ? ourDefaultRenderCallback(atomic) : atomic;
    RenderKit::SetDeviceRenderState(RenderKit::kDeviceFillMode, before);
    return result;
}

// Serves the atomics of clumps read from a file, which do not pass through CreateAtomic. The
// default is taken before the callback is replaced, or WireframeRenderCallback would end up
// calling itself.
void InstallWireframeCallback(RenderKit::Atomic* atomic)
{
    if (!ourDefaultRenderCallback)
        ourDefaultRenderCallback = atomic->GetRenderCallback();
    atomic->SetRenderCallback(&WireframeRenderCallback);
}

RenderKit::V3d ToKit(const Vector& v)
{
    return RenderKit::V3d{v.x, v.y, v.z};
}

Vector FromKit(const RenderKit::V3d& v)
{
    return Vector(v.x, v.y, v.z);
}

Matrix FromKit(const RenderKit::Matrix& k)
{
    Matrix m;
    const RenderKit::V3d rows[4] = {k.right, k.up, k.at, k.pos};
    for (int r = 0; r < 4; ++r)
    {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
}

RenderKit::Frame* OnlyChild(RenderKit::Frame* frame)
{
    // The clumps built here have one child under the root; with several the last is taken.
    return frame->children.empty() ? nullptr : frame->children.back();
}

int MeshResolution()
{
    return TruncateClamped(Config::GetValue<double>("mesh_resolution", 3.0), -1000, 1000);
}

// Tries "shadow_resolution", then "mesh_resolution", then 3. With a mesh resolution of 5 and no
// shadow resolution the result is 5. The reset to 3.0 covers a failed read that may have altered
// the value.
int ShadowResolution()
{
    double value = 3.0;
    if (Config::ourCurrentInterface)
    {
        const VariantMap::Variant* shadow = Config::ourCurrentInterface->GetVariable("shadow_resolution");
        const VariantMap::Variant* mesh = Config::ourCurrentInterface->GetVariable("mesh_resolution");
        if (!(shadow && shadow->GetValue(value)) && !(mesh && mesh->GetValue(value)))
            value = 3.0;
    }
    return TruncateClamped(value, -1000, 1000);
}
} // namespace

// Negative until Register succeeds; up to then the setters below return false and the getters
// return null or 0.
int VisualAtomic::ourOffset = -1;

namespace
{
// The block stored inside each atomic. The visual is not owned, and since a copy of an atomic
// copies the block as it is, the copy names the same visual until SetVisual is called on it.
struct VisualAtomicData
{
    Visual* myVisual;
    float mySortKey;
};

void ConstructVisualAtomic(void* data)
{
    *static_cast<VisualAtomicData*>(data) = VisualAtomicData{nullptr, 0.0f};
}

void CopyVisualAtomic(void* destination, const void* source)
{
    *static_cast<VisualAtomicData*>(destination) = *static_cast<const VisualAtomicData*>(source);
}
} // namespace

bool VisualAtomic::Register()
{
    if (ourOffset >= 0)
        return true;
    ourOffset = RenderKit::Atomic::RegisterPlugin(static_cast<int>(sizeof(VisualAtomicData)), kPluginId,
                                                  &ConstructVisualAtomic, &CopyVisualAtomic);
    return ourOffset >= 0;
}

bool VisualAtomic::SetVisual(RenderKit::Atomic* atomic, Visual* visual)
{
    if (ourOffset < 0 || !atomic)
        return false;
    static_cast<VisualAtomicData*>(atomic->GetPluginData(ourOffset))->myVisual = visual;
    return true;
}

Visual* VisualAtomic::GetVisual(const RenderKit::Atomic* atomic)
{
    if (ourOffset < 0 || !atomic)
        return nullptr;
    return static_cast<const VisualAtomicData*>(atomic->GetPluginData(ourOffset))->myVisual;
}

bool VisualAtomic::SetSortKey(RenderKit::Atomic* atomic, float key)
{
    if (ourOffset < 0 || !atomic)
        return false;
    static_cast<VisualAtomicData*>(atomic->GetPluginData(ourOffset))->mySortKey = key;
    return true;
}

float VisualAtomic::GetSortKey(const RenderKit::Atomic* atomic)
{
    if (ourOffset < 0 || !atomic)
        return 0.0f;
    return static_cast<const VisualAtomicData*>(atomic->GetPluginData(ourOffset))->mySortKey;
}

// Keeps the trailing slash, so folder and file name joined give the path again: "a/b/c" splits
// into "a/b/" and "c", and a path without a slash into an empty folder and the whole name. Only
// '/' separates.
std::string GetPathFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetPathFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A constructor that throws does not run the destructor, so each catch block cleans up for itself.
// Before the visual is in the scene only the clump has to go; after AddVisual the full Release is
// needed, because the scene would otherwise keep a pointer to a dead object.
RWVisual::RWVisual(const VisualBlueprint& blueprint, Scene* scene) : myScene(scene), myBlueprint(blueprint)
{
    if (GetConfigBool("supress_textures", false))
        myBlueprint.SetTexture("");
    try
    {
        Build(myBlueprint);
    }
    catch (...)
    {
        delete myClump;
        throw;
    }
    // Build has settled myTransparent by now; SetTransparent likewise changes it only while the
    // visual is out of the scene.
    myScene->AddVisual(this);
    try
    {
        SetColour(myBlueprint.myColour[0], myBlueprint.myColour[1], myBlueprint.myColour[2],
                  myBlueprint.myColour[3]);
        SetShadow(myBlueprint.myShadowRadius);
    }
    catch (...)
    {
        Release();
        throw;
    }
    myFlags = myBlueprint.myFlags;
    myVisible = myBlueprint.myVisible;
    myShadowVolume.myEnabled = myBlueprint.myVisible;
}

RWVisual::~RWVisual()
{
    Release();
}

// Withdraws each part from the scene before destroying it. That includes the shadow volume, which
// is a member and dies with the visual. The shadow's frame is fetched before its atomic is
// deleted, since the atomic is the way to reach it, and the emitters go before the clump whose
// root frame carries theirs.
void RWVisual::Release()
{
    if (myShadowAtomic)
    {
        myScene->RemoveShadowAtomic(myShadowAtomic);
        RenderKit::Frame* frame = myShadowAtomic->GetFrame();
        delete myShadowAtomic;
        RenderKit::FrameDestroy(frame);
        myShadowAtomic = nullptr;
    }
    myScene->RemoveVisual(this);
    for (const std::unique_ptr<ParticleEmitter>& emitter : myEmitters)
        myScene->RemoveEmitterAtomic(emitter->GetAtomic());
    myEmitters.clear();
    myScene->RemoveStencilShadowCaster(&myShadowVolume);
    delete myClump;
    myClump = nullptr;
}

// Each shape either fills the mesh or sets myClump directly; whatever has no clump after the
// switch gets one made from the mesh. A clump file that cannot be loaded falls back to a box of
// the blueprint's dimensions.
void RWVisual::Build(const VisualBlueprint& b)
{
    myWireframe = b.GetWireframe();
    myShape = static_cast<std::int32_t>(b.GetShape());
    const Vector& d = b.GetDimensions();
    VisualMesh mesh;
    switch (b.GetShape())
    {
    case kShapeSphere:
        mesh.MakeSphere(b.GetRadius(), 2);
        break;
    case kShapeBox:
        mesh.MakeBox(d.x, d.y, d.z);
        break;
    case kShapeEmpty:
        break;
    case kShapeClumpFile:
        myClump = LoadClump(b.GetMeshFile(), Vector(1.0f, 1.0f, 1.0f));
        if (!myClump)
            mesh.MakeBox(d.x, d.y, d.z);
        else if (myWireframe)
        {
            for (RenderKit::Atomic* atomic : myClump->GetAtomics())
                InstallWireframeCallback(atomic);
        }
        break;
    case kShapeMesh:
        mesh = b.GetMesh();
        break;
    case kShapeQuad:
    {
        // The radius is half the side: 2 gives a 4 x 4 square lying flat in x and z. Both
        // triangles are wound to face up, matching the normals.
        const float r = b.GetRadius();
        mesh.myVertices = {{-r, 0, -r}, {-r, 0, r}, {r, 0, -r}, {r, 0, r}};
        mesh.myNormals.assign(4, Vector(0, 1, 0));
        mesh.myUVs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        mesh.myIndices = {0, 1, 2, 1, 3, 2};
        myTransparent = true;
        break;
    }
    case kShapeWater:
        myClump = CreateWaterClump(b.GetRadius(), b.GetDivisions(), b.GetTexture(), "");
        myTransparent = true;
        break;
    case kShapeBlob:
        mesh.MakeBlob(b.GetBias(), 1.0f - b.GetBias(), MeshResolution(), b.GetFlatness(), b.GetAsymmetry(),
                      b.GetCubosity());
        break;
    case kShapeCylinder:
        // The x dimension is the diameter and z the length, so x = 2 gives a radius of 1 at both
        // ends; y is not used.
        mesh.MakeCylinder(d.x / 2.0f, d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeCapsule:
        mesh.MakeCapsule(d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeHull:
        MakeHullMesh(b.GetMesh(), mesh, b.GetPosition(), Vector(0.1f, 0.1f, 0.1f));
        break;
    default:
        THROW_LOCATED("Unsupported visual shape");
    }
    if (!myClump)
    {
        if (b.GetShape() == kShapeEmpty)
        {
            // An empty shape still needs a root frame, because the placement methods write to it
            // without a check.
            myClump = new RenderKit::Clump;
            myClump->SetFrame(RenderKit::FrameCreate());
        }
        else
            myClump = CreateClumpFromMesh(mesh, b.GetTexture(), "");
    }
    SetLocation(b.GetPosition(), b.GetOrientation());
    SetScale(b.GetScale());
    SetAtomicOwners();
}

// Adds to the vertex, triangle and area totals, so clumps from a file or from CreateWaterClump are
// not counted here. The atomic's frame becomes the root's one child, which SetScale later moves
// under the scale frame.
RenderKit::Clump* RWVisual::CreateClumpFromMesh(const VisualMesh& mesh, const std::string& texture,
                                                const std::string& mask)
{
    RenderKit::Atomic* atomic = CreateAtomicFromMesh(mesh, texture, mask);
    myVertexCount += static_cast<std::int32_t>(mesh.myVertices.size());
    myTriangleCount += static_cast<std::int32_t>(mesh.myIndices.size() / 3);
    myTriangleArea += static_cast<float>(mesh.GetTriangleArea());
    auto* clump = new RenderKit::Clump;
    clump->SetFrame(RenderKit::FrameCreate());
    RenderKit::FrameAddChild(clump->GetFrame(), atomic->GetFrame());
    clump->AddAtomic(atomic);
    return clump;
}

RenderKit::Atomic* RWVisual::CreateAtomicFromMesh(const VisualMesh& mesh, const std::string& texture,
                                                  const std::string& mask)
{
    return CreateAtomic(MakeKitGeometry(mesh, texture, mask));
}

RenderKit::Atomic* RWVisual::CreateAtomic(const std::shared_ptr<RenderKit::Geometry>& geometry)
{
    auto* atomic = new RenderKit::Atomic;
    PrepareRenderCallback(atomic, myWireframe);
    atomic->SetFrame(RenderKit::FrameCreate());
    atomic->SetGeometry(geometry);
    return atomic;
}

void RWVisual::PrepareRenderCallback(RenderKit::Atomic* atomic, bool wireframe)
{
    if (!ourDefaultRenderCallback)
        ourDefaultRenderCallback = atomic->GetRenderCallback();
    if (wireframe)
        atomic->SetRenderCallback(&WireframeRenderCallback);
}

// The new root above the file's own keeps the file's transform intact, since SetLocation
// overwrites the root matrix. The scale goes to the file's frame for the same reason. Returns null
// if the file gives no clump.
RenderKit::Clump* RWVisual::LoadClump(const std::string& named, const Vector& scale)
{
    RenderKit::Clump* clump = ReadModelClump(named);
    if (!clump)
        return nullptr;
    RenderKit::Frame* fileRoot = clump->GetFrame();
    RenderKit::FrameScale(fileRoot, ToKit(scale), RenderKit::Combine::PostConcat);
    RenderKit::Frame* root = RenderKit::FrameCreate();
    RenderKit::FrameAddChild(root, fileRoot);
    clump->SetFrame(root);
    return clump;
}

// Expects a unit quaternion, as nothing is normalised here, and leaves the position alone. A
// quarter turn about y (w = y = 0.7071) gives right = (0, 0, -1), up = (0, 1, 0) and at = (1, 0,
// 0).
void RWVisual::WriteRotation(const Quatn& q)
{
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    RenderKit::Matrix& m = myClump->GetFrame()->modelling;
    m.right = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    m.up = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    m.at = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

void RWVisual::SetLocation(const Vector& position, const Quatn& rotation)
{
    CatchUpWithLinks();
    WriteRotation(rotation);
    myClump->GetFrame()->modelling.pos = ToKit(position);
    SyncAttachments();
}

void RWVisual::GetLocation(Vector& position, Quatn& rotation) const
{
    position = GetPosition();
    rotation = GetRotation();
}

Vector RWVisual::GetPosition() const
{
    CatchUpWithLinks();
    return FromKit(myClump->GetFrame()->modelling.pos);
}

void RWVisual::MoveTo(const Vector& position)
{
    CatchUpWithLinks();
    myClump->GetFrame()->modelling.pos = ToKit(position);
    SyncAttachments();
}

Quatn RWVisual::GetRotation() const
{
    CatchUpWithLinks();
    return Quatn(FromKit(myClump->GetFrame()->modelling));
}

void RWVisual::RotateTo(const Quatn& rotation)
{
    CatchUpWithLinks();
    WriteRotation(rotation);
    SyncAttachments();
}

// The scene removes the visual while the flag still has the value it was added with; changing the
// flag in place would skip that.
void RWVisual::SetTransparent(bool transparent)
{
    myScene->RemoveVisual(this);
    myTransparent = transparent;
    myScene->AddVisual(this);
}

// The fourth column is dropped, and GetTransform returns it as 0, 0, 0, 1. Any scale in the matrix
// lands in the root frame, apart from myScale.
void RWVisual::SetTransform(const Matrix& transform)
{
    CatchUpWithLinks();
    RenderKit::Matrix& m = myClump->GetFrame()->modelling;
    m.right = {transform.m[0][0], transform.m[0][1], transform.m[0][2]};
    m.up = {transform.m[1][0], transform.m[1][1], transform.m[1][2]};
    m.at = {transform.m[2][0], transform.m[2][1], transform.m[2][2]};
    m.pos = {transform.m[3][0], transform.m[3][1], transform.m[3][2]};
    SyncAttachments();
}

Matrix RWVisual::GetTransform() const
{
    CatchUpWithLinks();
    return FromKit(myClump->GetFrame()->modelling);
}

// The shadow square is not a child of the clump, so it has to be moved by hand. It follows x and z
// but not the rotation, and its height depends on the sign of y alone: a visual at (3, 7, 2) puts
// it at (3, 0.01, 2), one at (3, -1, 2) at (3, -25, 2).
void RWVisual::SyncAttachments()
{
    if (myShadowAtomic)
    {
        Vector position = GetPosition();
        position.y = position.y >= 0.0f ? 0.01f : -25.0f;
        myShadowAtomic->GetFrame()->modelling.pos = ToKit(position);
    }
    myShadowVolume.myTransform = GetTransform();
}

void RWVisual::SetScale(const Vector& scale)
{
    CatchUpWithLinks();
    if (!(scale == myScale))
    {
        myShadowVolume.myScale = scale;
        myShadowVolume.UpdateRadius();
    }
    myScale = scale;
    RenderKit::Frame* root = myClump->GetFrame();
    // The first call puts a frame between the root and the mesh. The child must be looked up
    // before the new frame is added, because OnlyChild takes the last one. Keeping the scale out
    // of the root leaves it out of GetRotation and away from the emitters.
    if (!myScaleFrame)
    {
        myScaleFrame = RenderKit::FrameCreate();
        RenderKit::Frame* child = OnlyChild(root);
        RenderKit::FrameAddChild(root, myScaleFrame);
        if (child)
            RenderKit::FrameAddChild(myScaleFrame, child);
    }
    // Replace makes the scale absolute: 2 followed by 3 gives 3, not 6.
    RenderKit::FrameScale(myScaleFrame, ToKit(scale), RenderKit::Combine::Replace);
    RenderKit::FrameUpdateObjects(root);
}

void RWVisual::SetColour(float red, float green, float blue, float alpha)
{
    if (red == myColour[0] && green == myColour[1] && blue == myColour[2] && alpha == myColour[3])
        return;
    myColour[0] = red;
    myColour[1] = green;
    myColour[2] = blue;
    myColour[3] = alpha;
    // Components outside 0..1 (or NaN from a script) are held to the byte's range.
    auto toByte = [](float c) { return static_cast<std::uint8_t>(TruncateClamped(c * 255.0f, 0, 255)); };
    const RenderKit::RGBA bytes{toByte(red), toByte(green), toByte(blue), toByte(alpha)};
    // The colour is written into the materials, so whatever shares them changes too. A component
    // of 0.5 becomes 127.
    for (RenderKit::Atomic* atomic : myClump->GetAtomics())
    {
        const std::shared_ptr<RenderKit::Geometry>& geometry = atomic->GetGeometry();
        if (!geometry)
            continue;
        geometry->Lock();
        for (const std::shared_ptr<RenderKit::Material>& material : geometry->myMaterials)
            material->myColour = bytes;
        geometry->Unlock();
    }
}

void RWVisual::SetLit(bool lit)
{
    if (lit == myLit)
        return;
    myLit = lit;
    for (RenderKit::Atomic* atomic : myClump->GetAtomics())
    {
        const std::shared_ptr<RenderKit::Geometry>& geometry = atomic->GetGeometry();
        if (!geometry)
            continue;
        // Switching off clears the whole word; switching on restores the lighting bit only.
        if (lit)
            geometry->myFlags |= RenderKit::kGeometryLight;
        else
            geometry->myFlags = 0;
    }
}

// Makes either a flat square or a stencil volume, as the config says at the time of the call, and
// each at most once: a later radius is recorded but does not rebuild the shadow. A radius of 0 is
// recorded and nothing else happens.
void RWVisual::SetShadow(float radius)
{
    const float previous = myShadowRadius;
    myShadowRadius = radius;
    if (radius == 0.0f)
        return;
    if (!GetConfigBool("stencil_shadows", false))
    {
        if (radius == previous || myShadowAtomic)
            return;
        myShadowAtomic = CreateAtomic(GetShadowSquare(radius));
        myScene->AddShadowAtomic(myShadowAtomic);
        SyncAttachments();
        return;
    }
    if (myVolumeBuilt)
        return;
    const VisualBlueprint& b = myBlueprint;
    const Vector& d = b.GetDimensions();
    VisualMesh mesh;
    switch (myShape)
    {
    case kShapeSphere:
        mesh.MakeSphere(b.GetRadius(), 2);
        break;
    case kShapeBox:
        mesh.MakeBox(d.x, d.y, d.z);
        break;
    case kShapeBlob:
        // Same blob as in Build, but with its own resolution, so the volume can be coarser than
        // the visible mesh.
        mesh.MakeBlob(b.GetBias(), 1.0f - b.GetBias(), ShadowResolution(), b.GetFlatness(), b.GetAsymmetry(),
                      b.GetCubosity());
        break;
    case kShapeCylinder:
        mesh.MakeCylinder(d.x / 2.0f, d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeCapsule:
        mesh.MakeCapsule(d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeHull:
        MakeHullMesh(b.GetMesh(), mesh, b.GetPosition(), b.GetScale());
        break;
    default:
        // Clump files, given meshes, quads, water and empty shapes get no volume.
        return;
    }
    myShadowVolume.Build(mesh);
    myScene->AddStencilShadowCaster(&myShadowVolume);
    myVolumeBuilt = true;
}

// Returns the value just set, not the one before.
bool RWVisual::SetVisible(bool visible)
{
    myVisible = visible;
    myShadowVolume.myEnabled = visible;
    return visible;
}

void RWVisual::Update(double time)
{
    CatchUpWithLinks();
    if (myShape == kShapeWater)
        AdvanceWater(myClump);
    UpdateEmitters(myEmitters, *myScene, time);
}

void RWVisual::AddEmitter(const Matrix& transform, std::int32_t kind)
{
    // The visual owns the emitter and the scene gets just its atomic, which Release has to
    // withdraw before the emitter is destroyed.
    auto emitter = std::make_unique<ParticleEmitter>(transform, kind);
    myScene->AddEmitterAtomic(emitter->GetAtomic());
    // The emitter moves with the visual, without its scale.
    RenderKit::FrameAddChild(myClump->GetFrame(), emitter->GetFrame());
    RenderKit::FrameUpdateObjects(myClump->GetFrame());
    myEmitters.push_back(std::move(emitter));
}

// Starts from the stored blueprint and overwrites what can have changed since, so a visual built
// from the result takes up the current placement, scale and colour.
VisualBlueprint RWVisual::GetBlueprint() const
{
    VisualBlueprint b = myBlueprint;
    b.SetPosition(GetPosition());
    b.SetOrientation(GetRotation());
    b.SetScale(myScale);
    b.SetWireframe(myWireframe);
    for (int i = 0; i < 4; ++i)
        b.myColour[i] = myColour[i];
    b.myFlags = GetFlags();
    b.myShadowRadius = myShadowRadius;
    b.myVisible = myVisible;
    return b;
}

// Covers the clump's atomics; the shadow square is not among them and so leads back to no visual.
void RWVisual::SetAtomicOwners()
{
    for (RenderKit::Atomic* atomic : myClump->GetAtomics())
        VisualAtomic::SetVisual(atomic, this);
}

// Turns each list of points into one wireframe visual in the active scene. The caller's old
// visuals are dropped first, and with no lists the scene is not even looked up.
void CreateLineVisuals(const std::vector<LineList>& lineLists, std::vector<GCPtr<Visual>>& visuals)
{
    visuals.clear();
    if (lineLists.empty())
        return;
    Scene* scene = Scene::GetActive();
    for (const LineList& lines : lineLists)
    {
        const std::size_t n = lines.myPoints.size();
        VisualMesh mesh;
        mesh.myVertices = lines.myPoints;
        mesh.myNormals.assign(n, Vector(0, 0, 1));
        mesh.myUVs.assign(n, VisualUV{});
        mesh.myIndices.assign(3 * n, 0);
        // Each segment is a triangle with its end point doubled, which wireframe shows as a line.
        // Three points give (0, 1, 1), (1, 2, 2) and a last triple left at (0, 0, 0). Writing i +
        // 1 < n keeps an empty list from wrapping the unsigned n - 1.
        for (std::size_t i = 0; i + 1 < n; ++i)
        {
            mesh.myIndices[3 * i] = static_cast<std::int32_t>(i);
            mesh.myIndices[3 * i + 1] = static_cast<std::int32_t>(i + 1);
            mesh.myIndices[3 * i + 2] = static_cast<std::int32_t>(i + 1);
        }
        VisualBlueprint blueprint;
        blueprint.SetShape(kShapeMesh);
        blueprint.SetMesh(mesh);
        blueprint.SetPosition(Vector(0, 0, 0));
        blueprint.SetOrientation(Quatn());
        blueprint.SetWireframe(true);
        GCPtr<Visual> visual = scene->CreateVisual(blueprint);
        visual->SetColour(lines.myColour[0], lines.myColour[1], lines.myColour[2], lines.myColour[3]);
        visuals.push_back(visual);
    }
}
