#include "Core/RWVisual/KitMeshGeometry.h"

#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Geometry.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <bit>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace
{
RenderKit::V3d ToKit(const Vector& v)
{
    return RenderKit::V3d{v.x, v.y, v.z};
}

// The texture of a material, found through the texture path; the mask is read from the
// texture's folder. Null when it cannot be read (the material then stays untextured).
RenderKit::Texture* ReadMaterialTexture(const std::string& name, const std::string& mask)
{
    std::string path;
    Texture::ResolveImage(name, &path);
    const std::string maskPath = mask.empty() ? std::string() : Texture::ResolveImage(mask);
    RenderKit::ImageSetPath(GetPathFolder(path));
    RenderKit::Texture* texture =
        RenderKit::TextureRead(GetPathFileName(path), maskPath.empty() ? "" : GetPathFileName(maskPath));
    if (!texture)
    {
        Texture::ReportUnreadable(name, path, RenderKit::GetLastError());
        return nullptr;
    }
    RenderKit::TextureSetFilterMode(texture, RenderKit::kFilterLinearMipLinear);
    return texture;
}

} // namespace

std::shared_ptr<RenderKit::Geometry> MakeKitGeometry(const VisualMesh& mesh, const std::string& texture,
                                                     const std::string& mask)
{
    auto material = std::make_shared<RenderKit::Material>();
    material->mySurface = RenderKit::SurfaceProperties{1.0f, 1.0f, 1.0f};
    if (!texture.empty())
    {
        if (RenderKit::Texture* read = ReadMaterialTexture(texture, mask))
        {
            // The material holds its own reference.
            material->SetTexture(read);
            RenderKit::TextureDestroy(read);
        }
    }

    const std::size_t n = mesh.myVertices.size();
    // Meshes come from scripts and from other engines' streams: a triangle that names a corner
    // the mesh does not have is left out rather than handed to the kit, which would read past
    // the vertices.
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k + 2 < mesh.myIndices.size(); k += 3)
    {
        bool inside = true;
        for (int c = 0; c < 3; ++c)
            inside =
                inside && mesh.myIndices[k + c] >= 0 && static_cast<std::size_t>(mesh.myIndices[k + c]) < n;
        if (inside)
            kept.push_back(k);
    }
    const std::size_t t = kept.size();
    std::uint32_t flags = RenderKit::kGeometryLight | RenderKit::kGeometryModulateColour;
    if (mesh.myNormals.size() == n)
        flags |= RenderKit::kGeometryNormals;
    if (mesh.myUVs.size() == n)
        flags |= RenderKit::kGeometryTextured;
    std::shared_ptr<RenderKit::Geometry> geometry =
        n > static_cast<std::size_t>(RenderKit::Geometry::kMaxVertices) ||
                t > static_cast<std::size_t>(RenderKit::Geometry::kMaxTriangles)
            ? nullptr
            : RenderKit::Geometry::Create(static_cast<int>(n), static_cast<int>(t), flags);
    if (!geometry)
        THROW_LOCATED("Error creating geometry");
    for (std::size_t k = 0; k < n; ++k)
        geometry->myPositions[k] = ToKit(mesh.myVertices[k]);
    if (flags & RenderKit::kGeometryNormals)
    {
        for (std::size_t k = 0; k < n; ++k)
            geometry->myNormals[k] = ToKit(mesh.myNormals[k]);
    }
    if (flags & RenderKit::kGeometryTextured)
    {
        for (std::size_t k = 0; k < n; ++k)
            geometry->myTexCoords[k] = RenderKit::TexCoords{mesh.myUVs[k].u, mesh.myUVs[k].v};
    }
    for (std::size_t k = 0; k < t; ++k)
    {
        for (int c = 0; c < 3; ++c)
            geometry->myTriangles[k].vertices[c] = static_cast<std::uint16_t>(mesh.myIndices[kept[k] + c]);
        geometry->SetTriangleMaterial(static_cast<int>(k), material);
    }
    // A geometry without triangles still carries its material, so that colours apply.
    geometry->AddMaterial(material);
    geometry->CalcBoundingSphere();
    geometry->Unlock();
    return geometry;
}

namespace
{
// The radius by its bits, so that a NaN from a script is a key like any other, and the files
// that the shadow's names resolve to.
using SquareKey = std::tuple<std::uint32_t, std::string, std::string>;

// Never destroyed: a visual let go at exit may drop the last square after the statics are gone.
std::map<SquareKey, std::weak_ptr<RenderKit::Geometry>>& Squares()
{
    static auto* ourSquares = new std::map<SquareKey, std::weak_ptr<RenderKit::Geometry>>;
    return *ourSquares;
}
} // namespace

std::shared_ptr<RenderKit::Geometry> GetShadowSquare(float radius)
{
    const char* const kTexture = "./Shadow";
    const char* const kMask = "./ShadowMask";
    SquareKey key{std::bit_cast<std::uint32_t>(radius), Texture::ResolvePath(kTexture),
                  Texture::ResolvePath(kMask)};
    auto found = Squares().find(key);
    if (found != Squares().end())
    {
        if (std::shared_ptr<RenderKit::Geometry> square = found->second.lock())
            return square;
    }
    const float r = radius;
    VisualMesh square;
    square.myVertices = {{-r, 0, r}, {-r, 0, -r}, {r, 0, -r}, {r, 0, r}};
    square.myNormals.assign(4, Vector(0, 1, 0));
    square.myUVs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    square.myIndices = {0, 2, 1, 0, 3, 2};
    std::shared_ptr<RenderKit::Geometry> made = MakeKitGeometry(square, kTexture, kMask);
    // A square whose image could not be read is not shared: the next visual tries the file again.
    if (made->myMaterials.empty() || !made->myMaterials[0]->GetTexture())
        return made;
    // The last visual to let the square go takes it out of the table and frees it, so that
    // nothing is kept for visuals that are gone.
    RenderKit::Geometry* geometry = made.get();
    std::shared_ptr<RenderKit::Geometry> shared(geometry,
                                                [made = std::move(made), key](RenderKit::Geometry*) mutable
                                                {
                                                    auto entry = Squares().find(key);
                                                    if (entry != Squares().end() && entry->second.expired())
                                                        Squares().erase(entry);
                                                    made.reset();
                                                });
    Squares().insert_or_assign(std::move(key), shared);
    return shared;
}
