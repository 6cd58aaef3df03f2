// The kit's geometry as the Direct3D 9 renderer draws it. Model files, which the kit reads
// into clumps, become one visual mesh; the clumps of a scene's loaded world and of its second
// world are drawn atomic by atomic through the main effect, each geometry turned into a
// device mesh (one part per material, in the 44-byte layout of lit visuals) the first time it
// is drawn and again when it changes, and dropped when the geometry is gone.
#pragma once

#include "Core/RWVisual/VisualMesh.h"
#include "Platform/Gpu/Gpu.h"
#include "Platform/Gpu/Mesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace RenderKit
{
class Atomic;
class Clump;
class Geometry;
struct Texture;
} // namespace RenderKit

class DXUIContext;
struct FrustumPlane;

// The clump's triangles as one mesh in the clump's coordinates (each atomic placed by its
// frame under the clump's), and the first texture of its materials (null without one). Where
// the file has no texture coordinates the mesh gets zero ones and zero tangents: the bump
// of a normal map has nothing to follow there. False for a clump without triangles.
bool MergeClumpMesh(const RenderKit::Clump& clump, VisualMesh& mesh, RenderKit::Texture*& texture);

class DxKitGeometry
{
public:
    DxKitGeometry();
    ~DxKitGeometry();
    DxKitGeometry(const DxKitGeometry&) = delete;
    DxKitGeometry& operator=(const DxKitGeometry&) = delete;

    // Draws the atomics with geometry that are in view, in the main effect's open pass, each
    // part in its material's colour and texture; the light group is the caller's.
    void Draw(DXUIContext& context, const std::vector<RenderKit::Atomic*>& atomics,
              const std::vector<FrustumPlane>& planes);
    // Forgets the meshes of geometries that are gone.
    void DropUnused();
    std::size_t GetMeshCount() const { return myEntries.size(); }

private:
    struct Part
    {
        std::unique_ptr<Gpu::Mesh> myMesh;
        Gpu::BaseTexture* myTexture = nullptr;
        Gpu::Float4 myColour{1.0f, 1.0f, 1.0f, 1.0f};
    };
    struct Entry
    {
        std::weak_ptr<RenderKit::Geometry> myGeometry;
        std::uint32_t myRevision = 0;
        std::vector<Part> myParts;
    };

    const Entry& Upload(const std::shared_ptr<RenderKit::Geometry>& geometry);

    std::map<const RenderKit::Geometry*, Entry> myEntries;
};

// The atomics of the clumps (for the clumps of a world).
std::vector<RenderKit::Atomic*> AtomicsOf(const std::vector<RenderKit::Clump*>& clumps);
