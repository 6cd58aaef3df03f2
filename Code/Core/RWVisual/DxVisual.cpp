/*
 * Builds a visual from its blueprint and keeps its mesh, place and render state in step with later
 * changes. Build makes the geometry and textures, then UploadMesh either enters the mesh into one
 * of the scene's batches or makes a device mesh of the visual's own, the only one that Draw and
 * DrawFixedFunction use. The scale is worked into the vertices and not into the world matrix, so a
 * new scale means a new upload, and IntersectRay has to undo it. The destructor still calls into
 * the scene, so the scene must outlive its visuals.
 */
#include "Core/RWVisual/DxVisual.h"

#include "Core/Geometry/Intersection.h"
#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxKitGeometry.h"
#include "Core/RWVisual/DxRenderer.h"
#include "Core/RWVisual/DxSettings.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/MeshWriting.h"
#include "Core/RWVisual/ModelClump.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Frame.h"

#include <cmath>

// Sharing one object lets SetVertexDeclaration recognise the format by its pointer. UploadLitMesh
// in DxKitGeometry.cpp writes these offsets and the 44-byte stride by hand, so a change here has
// to be made there too.
Gpu::VertexDeclaration* DxVisualDeclaration()
{
    static Gpu::VertexDeclaration ourDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                                  {12, Gpu::DeclType::Float3, Gpu::DeclUsage::Normal},
                                                  {24, Gpu::DeclType::Float2, Gpu::DeclUsage::TexCoord},
                                                  {32, Gpu::DeclType::Float3, Gpu::DeclUsage::Tangent}});
    return &ourDeclaration;
}

namespace
{
Vector Scaled(const Vector& v, const Vector& s)
{
    return Vector(v.x * s.x, v.y * s.y, v.z * s.z);
}

// A normal under a scale of the positions: divided by it and made unit again.
Vector ScaledNormal(const Vector& n, const Vector& s)
{
    // Dividing keeps the normal at right angles to the stretched surface. A scale of (2, 1, 1)
    // turns (0.6, 0.8, 0) into (0.3, 0.8, 0), about (0.35, 0.94, 0) as a unit vector. An axis
    // scaled by 0 is left undivided.
    Vector out(s.x != 0.0f ? n.x / s.x : n.x, s.y != 0.0f ? n.y / s.y : n.y, s.z != 0.0f ? n.z / s.z : n.z);
    if (out.Length() > 0.0)
        out.Normalise();
    return out;
}

// Meshes come from scripts and from other engines' streams: a triangle naming a corner that
// the mesh lacks, or one past what 16-bit indices address, is left out rather than drawn
// from memory past the vertices.
void DropTrianglesOutsideTheVertices(VisualMesh& mesh)
{
    const std::size_t limit = std::min<std::size_t>(mesh.myVertices.size(), 65536);
    std::vector<std::int32_t> kept;
    kept.reserve(mesh.myIndices.size());
    // One or two indices left over at the end make no triangle and are dropped. With 4 vertices,
    // triangle (1, 2, 4) goes as well, since 3 is the last valid number.
    for (std::size_t k = 0; k + 2 < mesh.myIndices.size(); k += 3)
    {
        bool inside = true;
        for (std::size_t c = 0; c < 3; c++)
            inside = inside && mesh.myIndices[k + c] >= 0 &&
                     static_cast<std::size_t>(mesh.myIndices[k + c]) < limit;
        if (inside)
            kept.insert(kept.end(), mesh.myIndices.begin() + static_cast<std::ptrdiff_t>(k),
                        mesh.myIndices.begin() + static_cast<std::ptrdiff_t>(k + 3));
    }
    mesh.myIndices = std::move(kept);
}

bool StencilShadows()
{
    return DxFlag("stencil_shadows", false);
}
} // namespace

DXVisual::DXVisual(const VisualBlueprint& blueprint, Scene* scene) : myBlueprint(blueprint), myScene(scene)
{
    // The flags go in first because UploadMesh, called from Build, reads them to pick the render
    // class. The shadow follows Build because the shadow caster is given the finished mesh.
    // AddVisual comes last, when the visual is complete.
    SetFlags(blueprint.myFlags);
    Build(blueprint);
    SetShadow(blueprint.myShadowRadius);
    SetColour(blueprint.myColour[0], blueprint.myColour[1], blueprint.myColour[2], blueprint.myColour[3]);
    myVisible = blueprint.myVisible;
    myScene->AddVisual(this);
}

DXVisual::~DXVisual()
{
    // Each atomic leaves the scene while its emitter still exists, and the emitters go before the
    // frame they hang from.
    for (const std::unique_ptr<ParticleEmitter>& emitter : myEmitters)
        myScene->RemoveEmitterAtomic(emitter->GetAtomic());
    myEmitters.clear();
    if (myEmitterFrame)
        RenderKit::FrameDestroy(myEmitterFrame);
    myD3DMesh.reset();
    myScene->RemoveVisual(this);
    LeaveBatch();
    if (myShadowEntry && myScene->GetBatchedShadowCaster())
        myScene->GetBatchedShadowCaster()->Remove(myShadowEntry);
    myShadowEntry = nullptr;
}

void DXVisual::LeaveBatch()
{
    if (myBatchEntry)
        myScene->RemoveFromBatch(myBatchEntry);
    myBatchEntry = nullptr;
}

void DXVisual::FollowBatch()
{
    // A visual with a mesh of its own has no entry and is left alone. ChooseBatch is asked about
    // the visual as it stands, so callers store the new flags or transparency before they call
    // this.
    if (myBatchEntry && myBatchEntry->myOwner != myScene->ChooseBatch(*this))
    {
        LeaveBatch();
        myBatchEntry = myScene->AddToBatch(myMesh, myScale, this);
    }
}

void DXVisual::SetFlags(std::uint32_t flags)
{
    if (flags & kVisualFlag400)
        myRenderClass = 3;
    myFlags = flags;
    myBlueprint.myFlags = flags;
    FollowBatch();
}

void DXVisual::Build(const VisualBlueprint& b)
{
    myWireframe = b.myWireframe;
    VisualMesh mesh;
    bool modelFile = false;
    Texture modelTexture;
    const Vector& d = b.myDimensions;
    switch (b.myShape)
    {
    case kShapeSphere:
        mesh.MakeSphere(b.myRadius, 2);
        break;
    case kShapeBox:
        mesh.MakeBox(d.x, d.y, d.z);
        break;
    case kShapeEmpty:
    case kShapeWater:
        break;
    case kShapeClumpFile:
    {
        // The file's own texture, as the kit draws it; a file that cannot be read gives the
        // box of the blueprint's dimensions, as there.
        const std::unique_ptr<RenderKit::Clump> clump(ReadModelClump(b.GetMeshFile()));
        RenderKit::Texture* image = nullptr;
        // A clump without triangles is treated like an unreadable file: the box takes its place
        // and modelFile stays false, so the blueprint's texture is used.
        if (clump && MergeClumpMesh(*clump, mesh, image))
            modelFile = true;
        else
            mesh.MakeBox(d.x, d.y, d.z);
        modelTexture = Texture::FromKitImage(image);
        break;
    }
    case kShapeMesh:
        mesh = b.myMesh;
        break;
    case kShapeBlob:
        mesh.MakeBlob(b.myBias, 1.0f - b.myBias, 2, b.myFlatness, b.myAsymmetry, b.myCubosity);
        break;
    case kShapeCylinder:
        mesh.MakeCylinder(d.x / 2.0f, d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeCapsule:
        mesh.MakeCapsule(d.x / 2.0f, d.z, 17, 2);
        break;
    case kShapeHull:
        // The upload makes the hull again from the blueprint's points at the visual's scale.
        break;
    default:
        THROW_LOCATED("Unsupported visual shape");
    }
    if (modelFile)
    {
        myTexture = modelTexture;
        myNormalMap = Texture();
    }
    else
    {
        std::string name = b.myTexture;
        if (name.empty())
            name = GetConfigString("defualt_texture", "Agents/World/Target/Plaster.png");
        myTexture = Texture::Load(name, "");
        myNormalMap = Texture::LoadOrThrow(name);
    }
    myMesh = std::move(mesh);
    // Has to come before the upload, which casts the indices to 16 bits and would wrap a negative
    // or larger one round to a wrong corner.
    DropTrianglesOutsideTheVertices(myMesh);
    myScale = b.myScale;
    UploadMesh();
    // Follows UploadMesh because a hull has no vertices until then.
    ComputeBoundingRadius();
    SetLocation(b.myPosition, b.myOrientation);
}

void DXVisual::UploadMesh()
{
    myVertexDeclaration = nullptr;
    myFVF = 0;
    if (myBlueprint.myShape == kShapeHull)
    {
        myMesh = VisualMesh();
        const Vector& s = myScale;
        // Each component times the scale stays 0.1: a scale of 1 passes 0.1 and a scale of 2
        // passes 0.05. The scale must not be 0 on any axis here.
        MakeHullMesh(myBlueprint.myMesh, myMesh, myBlueprint.myPosition,
                     Vector(1.0f / (10.0f * s.x), 1.0f / (10.0f * s.y), 1.0f / (10.0f * s.z)));
        DropTrianglesOutsideTheVertices(myMesh);
    }
    // Both meshes and the batch entry belong to the old vertices and scale, so all three go before
    // new ones are made.
    myD3DMesh.reset();
    myPositionMesh.reset();
    LeaveBatch();
    const std::size_t count = myMesh.myVertices.size();
    // Normals and coordinates count only if there is one for each vertex. An empty mesh has
    // neither, so it is not batched and takes the position-only format.
    const bool normals = !myMesh.myNormals.empty() && myMesh.myNormals.size() >= count;
    const bool uvs = !myMesh.myUVs.empty() && myMesh.myUVs.size() >= count;
    const bool tangents = myMesh.myTangents.size() >= count && !myMesh.myTangents.empty();
    const int faces = static_cast<int>(myMesh.myIndices.size() / 3);
    if (normals && uvs && DxFlag("batch_meshes", true))
    {
        // A batched visual keeps its class: the batches, not the classes, decide its passes.
        myBatchEntry = myScene->AddToBatch(myMesh, myScale, this);
        // myD3DMesh stays null from here on, so Draw and DrawFixedFunction do nothing for a
        // batched visual.
        return;
    }
    Gpu::VertexDeclaration* declaration = nullptr;
    if (normals && uvs)
    {
        declaration = myVertexDeclaration = DxVisualDeclaration();
        myRenderClass = 2;
    }
    else
    {
        myFVF = Gpu::FvfXyz | (uvs ? std::uint32_t{Gpu::FvfTex1} : 0u) |
                (normals ? std::uint32_t{Gpu::FvfNormal} : 0u);
        declaration = Gpu::VertexDeclaration::FromFvf(myFVF);
        myRenderClass = 3;
    }
    myD3DMesh = std::make_unique<Gpu::Mesh>(faces, static_cast<int>(count), declaration);
    std::vector<std::uint8_t>& bytes = myD3DMesh->LockVertexBuffer();
    const int stride = declaration->GetStride();
    // The offsets are asked for because an FVF layout depends on its members: with positions and
    // coordinates alone, the coordinates start at byte 12 and not 24. A negative offset means the
    // member is absent.
    const int normalAt = myD3DMesh->OffsetOf(Gpu::DeclUsage::Normal);
    const int uvAt = myD3DMesh->OffsetOf(Gpu::DeclUsage::TexCoord);
    const int tangentAt = myD3DMesh->OffsetOf(Gpu::DeclUsage::Tangent);
    for (std::size_t v = 0; v < count; v++)
    {
        std::uint8_t* vertex = &bytes[v * stride];
        WriteVector(vertex, Scaled(myMesh.myVertices[v], myScale));
        if (normalAt >= 0)
            WriteVector(vertex + normalAt, ScaledNormal(myMesh.myNormals[v], myScale));
        if (uvAt >= 0)
            std::memcpy(vertex + uvAt, &myMesh.myUVs[v], 8);
        if (tangentAt >= 0 && tangents)
            WriteVector(vertex + tangentAt, myMesh.myTangents[v]);
    }
    std::vector<std::uint16_t>& indices = myD3DMesh->LockIndexBuffer();
    for (std::size_t i = 0; i < indices.size(); i++)
        indices[i] = static_cast<std::uint16_t>(myMesh.myIndices[i]);
    myD3DMesh->Unlock();
    if (myRenderClass == 2 && !tangents)
    {
        if (!myD3DMesh->OptimizeInplace(myD3DMesh->GenerateAdjacency(0.0f)))
            THROW_LOCATED("Error optimising mesh");
        if (!myD3DMesh->ComputeTangents())
            THROW_LOCATED("Failed to compute tangents");
        myD3DMesh = myD3DMesh->Clone(DxVisualDeclaration());
    }
    // The later test wins. A lit visual with flags 0 goes from class 2 to 1 when transparent, and
    // with other flags it ends in class 3, transparent or not.
    if (myTransparent)
        myRenderClass = 1;
    if (GetFlags() != 0)
        myRenderClass = 3;
}

void DXVisual::ComputeBoundingRadius()
{
    // Measured from the mesh's origin and not its middle, because IsInView centres the sphere on
    // the visual's position; turning the visual therefore leaves it valid. A vertex (1, 2, 2) at
    // scale 2 gives 6.
    double radius = 0.0;
    for (const Vector& v : myMesh.myVertices)
        radius = std::max(radius, Scaled(v, myScale).Length());
    myBoundingRadius = static_cast<float>(radius);
}

void DXVisual::Update(double time)
{
    // Also keeps the null frame of a visual without emitters from being used below, since
    // AddEmitter makes the frame with the first one.
    if (myEmitters.empty())
        return;
    const Matrix place = GetWorldMatrix();
    // The frame's matrix is written in place, so FrameUpdateObjects has to follow, and before
    // UpdateEmitters, which would otherwise work from the previous place.
    RenderKit::Matrix& kit = RenderKit::FrameGetMatrix(myEmitterFrame)[0];
    kit.right = {place.m[0][0], place.m[0][1], place.m[0][2]};
    kit.up = {place.m[1][0], place.m[1][1], place.m[1][2]};
    kit.at = {place.m[2][0], place.m[2][1], place.m[2][2]};
    kit.pos = {place.m[3][0], place.m[3][1], place.m[3][2]};
    RenderKit::FrameUpdateObjects(myEmitterFrame);
    UpdateEmitters(myEmitters, *myScene, time);
}

void DXVisual::AddEmitter(const Matrix& transform, std::int32_t kind)
{
    if (!myEmitterFrame)
        myEmitterFrame = RenderKit::FrameCreate();
    auto emitter = std::make_unique<ParticleEmitter>(transform, kind);
    // The atomic and frame are handed on before the move, which leaves the local pointer empty.
    // The emitter's frame becomes a child of myEmitterFrame, so it follows the visual.
    myScene->AddEmitterAtomic(emitter->GetAtomic());
    RenderKit::FrameAddChild(myEmitterFrame, emitter->GetFrame());
    myEmitters.push_back(std::move(emitter));
}

void DXVisual::SetLocation(const Vector& position, const Quatn& rotation)
{
    // The methods here touch myTransform only after CatchUpWithLinks; a new method that reads or
    // writes it has to keep that order.
    CatchUpWithLinks();
    Quatn q = rotation;
    // A quaternion of another length could distort the rotation matrix, so it is made unit: (2, 0,
    // 0, 0) becomes (1, 0, 0, 0). One of all zeros is passed on unchanged.
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 0.0f)
        q = Quatn(q.w / length, q.x / length, q.y / length, q.z / length);
    myTransform.SetIdentity();
    myTransform.SetRotation(q);
    myTransform.SetTranslation(position);
}

void DXVisual::GetLocation(Vector& position, Quatn& rotation) const
{
    position = GetPosition();
    rotation = GetRotation();
}

Vector DXVisual::GetPosition() const
{
    CatchUpWithLinks();
    return Vector(myTransform.m[3][0], myTransform.m[3][1], myTransform.m[3][2]);
}

void DXVisual::MoveTo(const Vector& position)
{
    CatchUpWithLinks();
    myTransform.SetTranslation(position);
}

Quatn DXVisual::GetRotation() const
{
    CatchUpWithLinks();
    return Quatn(myTransform);
}

void DXVisual::RotateTo(const Quatn& rotation)
{
    CatchUpWithLinks();
    // The rotation is used as given, without the normalising that SetLocation does.
    myTransform.SetRotation(rotation);
}

void DXVisual::SetTransparent(bool transparent)
{
    myTransparent = transparent;
    if (transparent)
        myRenderClass = 1;
    FollowBatch();
}

void DXVisual::SetScale(const Vector& scale)
{
    if (scale == myScale)
        return;
    myScale = scale;
    myBlueprint.myScale = scale;
    UploadMesh();
    ComputeBoundingRadius();
    if (StencilShadows() && myShadowEntry && myScene->GetBatchedShadowCaster())
    {
        // The caster was given the mesh and scale when the entry was added, so a new scale needs a
        // new entry.
        myScene->GetBatchedShadowCaster()->Remove(myShadowEntry);
        myShadowEntry = myScene->GetBatchedShadowCaster()->Add(myMesh, myScale, this);
    }
}

void DXVisual::SetColour(float red, float green, float blue, float alpha)
{
    myColour = {red, green, blue, alpha};
    myBlueprint.myColour[0] = red;
    myBlueprint.myColour[1] = green;
    myBlueprint.myColour[2] = blue;
    myBlueprint.myColour[3] = alpha;
    myMaterialDiffuse = myColour;
}

void DXVisual::SetShadow(float radius)
{
    BatchedShadowCaster* caster = myScene->GetBatchedShadowCaster();
    if (StencilShadows() && caster)
    {
        // For the caster the radius is only a switch: a value other than 0 adds an entry if there
        // is none, and 0 removes it. The size itself is kept in the blueprint.
        if (!myShadowEntry && radius != 0.0f)
            myShadowEntry = caster->Add(myMesh, myScale, this);
        else if (myShadowEntry && radius == 0.0f)
        {
            caster->Remove(myShadowEntry);
            myShadowEntry = nullptr;
        }
    }
    myCastsShadow = radius != 0.0f;
    myBlueprint.myShadowRadius = radius;
}

Matrix DXVisual::GetWorldMatrix() const
{
    CatchUpWithLinks();
    Matrix world = myTransform;
    world.m[0][3] = world.m[1][3] = world.m[2][3] = 0.0f;
    world.m[3][3] = 1.0f;
    return world;
}

bool DXVisual::IsInView(const std::vector<FrustumPlane>& planes) const
{
    const Vector p = GetPosition();
    // The visual is out once its whole sphere lies beyond one plane. With normal (0, 1, 0),
    // distance 5 and radius 1, a height of 5.5 gives 4.5 and stays in, while 6.5 gives 5.5 and is
    // out.
    for (const FrustumPlane& plane : planes)
        if (plane.myNormal.x * p.x + plane.myNormal.y * p.y + plane.myNormal.z * p.z - myBoundingRadius >
            plane.myDistance)
            return false;
    return true;
}

void DXVisual::DrawFixedFunction()
{
    Gpu::Device* device = DxRenderer::GetDevice();
    if (!myD3DMesh || !device)
        return;
    device->SetTransform(Gpu::TransformKind::World, ToGpu(GetWorldMatrix()));
    device->SetMaterialDiffuse(
        {myMaterialDiffuse[0], myMaterialDiffuse[1], myMaterialDiffuse[2], myMaterialDiffuse[3]});
    device->SetTexture(0, myTexture.GetD3DTexture());
    myD3DMesh->DrawSubset(0);
}

void DXVisual::DrawMesh()
{
    if (myD3DMesh)
    {
        myD3DMesh->DrawSubset(0);
        return;
    }
    if (!myBatchEntry)
        return;
    // A batched visual has no mesh of its own to draw alone, so one with scaled positions only, 12
    // bytes a vertex, is made at the first call and kept until UploadMesh drops it.
    if (!myPositionMesh)
    {
        const std::size_t count = myMesh.myVertices.size();
        myPositionMesh = std::make_unique<Gpu::Mesh>(static_cast<int>(myMesh.myIndices.size() / 3),
                                                     static_cast<int>(count),
                                                     Gpu::VertexDeclaration::FromFvf(Gpu::FvfXyz));
        std::vector<std::uint8_t>& bytes = myPositionMesh->LockVertexBuffer();
        for (std::size_t v = 0; v < count; v++)
            WriteVector(&bytes[v * 12], Scaled(myMesh.myVertices[v], myScale));
        std::vector<std::uint16_t>& indices = myPositionMesh->LockIndexBuffer();
        for (std::size_t i = 0; i < indices.size(); i++)
            indices[i] = static_cast<std::uint16_t>(myMesh.myIndices[i]);
        myPositionMesh->Unlock();
    }
    myPositionMesh->DrawSubset(0);
}

void DXVisual::Draw(DXUIContext* context)
{
    if (!myD3DMesh)
        return;
    // Read once, at the first draw that gets here, and kept for the life of the process;
    // StencilShadows reads its setting at each call.
    static const bool ourSuppressTextures = DxFlag("suppress_vibbet_textures", false);
    // A plain visual passes null for both textures, which SetMeshParameters replaces with its
    // white and flat defaults.
    const bool plain = (GetFlags() & kVisualLightGroupMask) != 0 && ourSuppressTextures;
    const Gpu::Matrix4 world = ToGpu(GetWorldMatrix());
    context->SetMeshParameters(
        world, world, plain ? nullptr : myTexture.GetD3DTexture(),
        plain ? nullptr : myNormalMap.GetD3DTexture(),
        {myMaterialDiffuse[0], myMaterialDiffuse[1], myMaterialDiffuse[2], myMaterialDiffuse[3]});
    // UploadMesh leaves exactly one of the two formats set for a mesh of the visual's own, so one
    // of these branches runs.
    if (myFVF != 0)
        context->SetFVF(myFVF);
    if (myVertexDeclaration)
        context->SetVertexDeclaration(myVertexDeclaration);
    myD3DMesh->DrawSubset(0);
}

bool DXVisual::IntersectRay(const Vector& from, const Vector& to, Vector& hit, float& fraction) const
{
    Matrix inverse = GetWorldMatrix();
    inverse.FastInverse();
    auto local = [&](const Vector& p)
    {
        // Drawing scales a vertex and then applies the world matrix, so the way back applies the
        // inverse first and divides by the scale after. This brings the ray to the unscaled
        // vertices of myMesh.
        Vector q = p;
        q *= inverse;
        return Vector(myScale.x != 0.0f ? q.x / myScale.x : q.x, myScale.y != 0.0f ? q.y / myScale.y : q.y,
                      myScale.z != 0.0f ? q.z / myScale.z : q.z);
    };
    const Vector start = local(from);
    const Vector direction = local(to) - start;
    // The direction is not made unit, so t counts lengths of the stretch between the two points:
    // from z = 10 to z = 0, a surface at z = 4 gives 0.6. The 100 stands for no hit, so surfaces
    // past the end point still count up to nearly 100 lengths.
    double best = 100.0;
    const std::size_t vertexCount = myMesh.myVertices.size();
    for (std::size_t i = 0; i + 2 < myMesh.myIndices.size(); i += 3)
    {
        const std::int32_t a = myMesh.myIndices[i];
        const std::int32_t b = myMesh.myIndices[i + 1];
        const std::int32_t c = myMesh.myIndices[i + 2];
        if (a < 0 || b < 0 || c < 0 || static_cast<std::size_t>(std::max({a, b, c})) >= vertexCount)
            continue;
        double t = 0.0;
        double u = 0.0;
        double v = 0.0;
        // Hits behind the start point do not count: a ray picks what lies ahead of it.
        if (IntersectRayTriangle(start, direction, myMesh.myVertices[a], myMesh.myVertices[b],
                                 myMesh.myVertices[c], t, u, v) != 0 &&
            t >= 0.0 && t < best)
            best = t;
    }
    if (best >= 99.99999)
        return false;
    fraction = static_cast<float>(best);
    // The fraction is the same in both spaces because the mapping is affine; only the point has to
    // go back, scale first and world matrix second. On a miss neither output is written.
    Vector point = Scaled(start + direction * fraction, myScale);
    point *= GetWorldMatrix();
    hit = point;
    return true;
}
