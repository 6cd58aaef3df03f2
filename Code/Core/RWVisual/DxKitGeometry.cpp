/*
 * Turns the kit's geometry into meshes in two ways. MergeClumpMesh gathers a clump's triangles
 * into one mesh in memory, with each atomic's placement worked into the vertices. DxKitGeometry
 * keeps device meshes by geometry instead: Draw tests an atomic against the view, asks Upload for
 * the geometry's parts and sends them with the atomic's world matrix, so the vertices stay in the
 * geometry's own coordinates. Both ways pick and renumber triangles through MeshOfTriangles. The
 * cached entries hold weak references, and DropUnused has to be called to release the meshes of
 * geometries that are gone.
 */
#include "Core/RWVisual/DxKitGeometry.h"

#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/MeshWriting.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/Geometry.h"

#include <cstring>

namespace
{
Vector FromKit(const RenderKit::V3d& v)
{
    return Vector(v.x, v.y, v.z);
}

// The triangles of the geometry whose material is the one given (all of them for -1), as a
// mesh of their own vertices, carried by the placement when one is given.
VisualMesh MeshOfTriangles(const RenderKit::Geometry& geometry, int material,
                           const RenderKit::Matrix* placement)
{
    VisualMesh mesh;
    const std::size_t count = geometry.myPositions.size();
    const bool normals = geometry.myNormals.size() >= count;
    const bool uvs = geometry.myTexCoords.size() >= count;
    // Gives the new number of each old vertex, -1 until it is first used. Triangles (5, 2, 9) and
    // (9, 2, 4) make four vertices and the indices 0, 1, 2, 2, 1, 3.
    std::vector<std::int32_t> remap(count, -1);
    for (const RenderKit::KitTriangle& triangle : geometry.myTriangles)
    {
        if (material >= 0 && triangle.material != material)
            continue;
        bool inside = true;
        for (std::uint16_t v : triangle.vertices)
            inside = inside && v < count;
        // The triangle is rejected before any corner is added, so it leaves no stray vertices
        // behind.
        if (!inside)
            continue;
        for (std::uint16_t v : triangle.vertices)
        {
            if (remap[v] < 0)
            {
                remap[v] = static_cast<std::int32_t>(mesh.myVertices.size());
                RenderKit::V3d position = geometry.myPositions[v];
                RenderKit::V3d normal = normals ? geometry.myNormals[v] : RenderKit::V3d{0.0f, 1.0f, 0.0f};
                if (placement)
                {
                    position = RenderKit::TransformPoint(position, *placement);
                    normal = RenderKit::TransformVector(normal, *placement);
                }
                // The placement may scale the normal, so it is made unit afterwards; a zero normal
                // stays zero.
                Vector n = FromKit(normal);
                if (n.Length() > 0.0)
                    n.Normalise();
                mesh.myVertices.push_back(FromKit(position));
                mesh.myNormals.push_back(n);
                if (uvs)
                    mesh.myUVs.push_back({geometry.myTexCoords[v].u, geometry.myTexCoords[v].v});
            }
            mesh.myIndices.push_back(remap[v]);
        }
    }
    return mesh;
}

// Texture coordinates and tangents for a mesh that may lack them: computed from the
// coordinates where there are some, zero where there are none.
void CompleteForLighting(VisualMesh& mesh)
{
    const std::size_t count = mesh.myVertices.size();
    // Where the tangents cannot be computed, coordinates that were present are zeroed too, so the
    // mesh ends with a full set of both.
    if (mesh.myUVs.size() < count || !ComputeMeshTangents(mesh))
    {
        mesh.myUVs.assign(count, VisualUV());
        mesh.myTangents.assign(count, Vector(0.0f, 0.0f, 0.0f));
    }
}

std::unique_ptr<Gpu::Mesh> UploadLitMesh(const VisualMesh& mesh)
{
    // Coordinates and tangents are read for each vertex, so CompleteForLighting has to run first.
    // The 16-bit index cast below loses nothing: MeshOfTriangles adds each 16-bit vertex number at
    // most once, which gives 65536 vertices at the most.
    const std::size_t count = std::min<std::size_t>(mesh.myVertices.size(), 65536);
    auto out = std::make_unique<Gpu::Mesh>(static_cast<int>(mesh.myIndices.size() / 3),
                                           static_cast<int>(count), DxVisualDeclaration());
    std::vector<std::uint8_t>& bytes = out->LockVertexBuffer();
    for (std::size_t v = 0; v < count; v++)
    {
        // A vertex takes 44 bytes, with the position at 0, normal at 12, coordinates at 24 and
        // tangent at 32, as DxVisualDeclaration lays them out. Vertex 2 starts at byte 88.
        std::uint8_t* vertex = &bytes[v * 44];
        WriteVector(vertex, mesh.myVertices[v]);
        WriteVector(vertex + 12, mesh.myNormals[v]);
        std::memcpy(vertex + 24, &mesh.myUVs[v], 8);
        WriteVector(vertex + 32, mesh.myTangents[v]);
    }
    std::vector<std::uint16_t>& indices = out->LockIndexBuffer();
    for (std::size_t i = 0; i < indices.size(); i++)
        indices[i] = static_cast<std::uint16_t>(mesh.myIndices[i]);
    out->Unlock();
    return out;
}
} // namespace

bool MergeClumpMesh(const RenderKit::Clump& clump, VisualMesh& mesh, RenderKit::Texture*& texture)
{
    mesh = VisualMesh();
    texture = nullptr;
    bool allHaveUVs = true;
    // The parts are collected before they are joined because coordinates go in only if all parts
    // have them; one part without would shift the later coordinates against their vertices.
    std::vector<VisualMesh> parts;
    for (const RenderKit::Atomic* atomic : clump.GetAtomics())
    {
        const std::shared_ptr<RenderKit::Geometry>& geometry = atomic->GetGeometry();
        if (!geometry)
            continue;
        // The atomic's placement under the clump's frame: the clump's own frame is the
        // visual's.
        const RenderKit::Matrix placement =
            atomic->GetFrame() ? RenderKit::FrameGetLTM(atomic->GetFrame()) : RenderKit::Matrix{};
        parts.push_back(MeshOfTriangles(*geometry, -1, &placement));
        allHaveUVs = allHaveUVs && parts.back().myUVs.size() == parts.back().myVertices.size();
        for (const std::shared_ptr<RenderKit::Material>& material : geometry->myMaterials)
            if (!texture && material && material->GetTexture())
                texture = material->GetTexture();
    }
    for (const VisualMesh& part : parts)
    {
        // A part's indices count from its own first vertex. After a part of 24 vertices, index 3
        // of the next one becomes 27.
        const auto base = static_cast<std::int32_t>(mesh.myVertices.size());
        mesh.myVertices.insert(mesh.myVertices.end(), part.myVertices.begin(), part.myVertices.end());
        mesh.myNormals.insert(mesh.myNormals.end(), part.myNormals.begin(), part.myNormals.end());
        if (allHaveUVs)
            mesh.myUVs.insert(mesh.myUVs.end(), part.myUVs.begin(), part.myUVs.end());
        for (std::int32_t index : part.myIndices)
            mesh.myIndices.push_back(index + base);
    }
    if (mesh.myIndices.empty())
        return false;
    // A mesh with coordinates leaves here without tangents; DXVisual::UploadMesh computes them
    // when it makes a lit mesh of the visual's own.
    if (!allHaveUVs)
        CompleteForLighting(mesh);
    return true;
}

std::vector<RenderKit::Atomic*> AtomicsOf(const std::vector<RenderKit::Clump*>& clumps)
{
    std::vector<RenderKit::Atomic*> atomics;
    for (const RenderKit::Clump* clump : clumps)
        atomics.insert(atomics.end(), clump->GetAtomics().begin(), clump->GetAtomics().end());
    return atomics;
}

DxKitGeometry::DxKitGeometry() = default;
DxKitGeometry::~DxKitGeometry() = default;

const DxKitGeometry::Entry& DxKitGeometry::Upload(const std::shared_ptr<RenderKit::Geometry>& geometry)
{
    // An unseen geometry gets an empty entry whose weak pointer locks to null, so the test below
    // fails and the upload runs. Being in a map, the entry stays where it is while others are
    // added.
    Entry& entry = myEntries[geometry.get()];
    // A new geometry at the address of one that is gone is a new entry too.
    if (entry.myGeometry.lock() == geometry && entry.myRevision == geometry->GetRevision())
        return entry;
    entry.myGeometry = geometry;
    entry.myRevision = geometry->GetRevision();
    entry.myParts.clear();
    // Runs at least once: a geometry without materials becomes a single part through material -1,
    // which takes all its triangles.
    for (std::size_t m = 0; m < std::max<std::size_t>(geometry->myMaterials.size(), 1); m++)
    {
        VisualMesh mesh =
            MeshOfTriangles(*geometry, geometry->myMaterials.empty() ? -1 : static_cast<int>(m), nullptr);
        if (mesh.myIndices.empty())
            continue;
        CompleteForLighting(mesh);
        Part part;
        part.myMesh = UploadLitMesh(mesh);
        // A part without a material keeps the defaults, no texture and white.
        if (m < geometry->myMaterials.size() && geometry->myMaterials[m])
        {
            const RenderKit::Material& material = *geometry->myMaterials[m];
            part.myTexture = Texture::FromKitImage(material.GetTexture()).GetD3DTexture();
            part.myColour = {material.myColour.red / 255.0f, material.myColour.green / 255.0f,
                             material.myColour.blue / 255.0f, material.myColour.alpha / 255.0f};
        }
        entry.myParts.push_back(std::move(part));
    }
    return entry;
}

void DxKitGeometry::Draw(DXUIContext& context, const std::vector<RenderKit::Atomic*>& atomics,
                         const std::vector<FrustumPlane>& planes)
{
    for (RenderKit::Atomic* atomic : atomics)
    {
        const std::shared_ptr<RenderKit::Geometry>& geometry = atomic->GetGeometry();
        if (!geometry)
            continue;
        const RenderKit::Sphere sphere = atomic->GetWorldBoundingSphere();
        bool inView = true;
        // The plane normals point out of the view. With normal (1, 0, 0), distance 10 and radius
        // 2, a centre at x = 11.5 gives 9.5 and stays in, while x = 13 gives 11 and is out.
        for (const FrustumPlane& plane : planes)
            inView = inView && plane.myNormal.x * sphere.centre.x + plane.myNormal.y * sphere.centre.y +
                                       plane.myNormal.z * sphere.centre.z - sphere.radius <=
                                   plane.myDistance;
        if (!inView)
            continue;
        const RenderKit::Matrix m =
            atomic->GetFrame() ? RenderKit::FrameGetLTM(atomic->GetFrame()) : RenderKit::Matrix{};
        const Gpu::Matrix4 world{m.right.x, m.right.y, m.right.z, 0.0f, m.up.x,  m.up.y,  m.up.z,  0.0f,
                                 m.at.x,    m.at.y,    m.at.z,    0.0f, m.pos.x, m.pos.y, m.pos.z, 1.0f};
        // Upload comes after the view test, so a geometry that has not yet been in view costs no
        // device mesh.
        for (const Part& part : Upload(geometry).myParts)
        {
            context.SetMeshParameters(world, world, part.myTexture, nullptr, part.myColour);
            context.SetVertexDeclaration(DxVisualDeclaration());
            part.myMesh->DrawSubset(0);
        }
    }
}

void DxKitGeometry::DropUnused()
{
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    for (auto entry = myEntries.begin(); entry != myEntries.end();)
        entry = entry->second.myGeometry.expired() ? myEntries.erase(entry) : std::next(entry);
}
