/*
 * Creates geometry with bounded vertex and triangle counts, gives triangles their materials,
 * measures the bounding sphere and adds morph targets. Create sizes the arrays by the flags with
 * default values, and CalcBoundingSphere measures the positions as they stand when it is called. A
 * material holds one counted reference to its texture, exchanged in SetTexture.
 */
#include "Platform/RenderKit/Geometry.h"

#include "Platform/RenderKit/KitTexture.h"

#include <algorithm>
#include <cmath>

namespace RenderKit
{
Material::~Material()
{
    SetTexture(nullptr);
}

void Material::SetTexture(Texture* texture)
{
    // The new reference is taken before the old one is dropped, so setting the texture already
    // held cannot let its count reach zero in between.
    if (texture)
        TextureAddRef(texture);
    if (myTexture)
        TextureDestroy(myTexture);
    myTexture = texture;
}

std::shared_ptr<Geometry> Geometry::Create(int vertices, int triangles, std::uint32_t flags)
{
    if (vertices < 0 || triangles < 0 || vertices > kMaxVertices || triangles > kMaxTriangles)
        return nullptr;
    auto geometry = std::make_shared<Geometry>();
    geometry->myFlags = flags;
    geometry->myPositions.resize(vertices);
    if (flags & kGeometryNormals)
        geometry->myNormals.resize(vertices);
    if (flags & kGeometryTextured)
        geometry->myTexCoords.resize(vertices);
    geometry->myTriangles.resize(triangles);
    return geometry;
}

int Geometry::AddMaterial(const std::shared_ptr<Material>& material)
{
    // Materials are matched by pointer, so two with equal values get separate entries.
    auto found = std::find(myMaterials.begin(), myMaterials.end(), material);
    if (found != myMaterials.end())
        return static_cast<int>(found - myMaterials.begin());
    myMaterials.push_back(material);
    return static_cast<int>(myMaterials.size() - 1);
}

void Geometry::SetTriangleMaterial(int triangle, const std::shared_ptr<Material>& material)
{
    // Checked before AddMaterial, so that a bad triangle number adds no material to the list.
    if (triangle < 0 || triangle >= static_cast<int>(myTriangles.size()))
        return;
    myTriangles[triangle].material = static_cast<std::uint16_t>(AddMaterial(material));
}

void Geometry::CalcBoundingSphere()
{
    if (myPositions.empty())
    {
        myBoundingSphere = Sphere{};
        return;
    }
    V3d low = myPositions[0];
    V3d high = myPositions[0];
    for (const V3d& p : myPositions)
    {
        low = V3d{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = V3d{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The centre of the bounding box, not of the smallest sphere: positions at x = 0, 1 and 4 give
    // centre 2 and radius 2.
    const V3d centre = (low + high) * 0.5f;
    float radius = 0.0f;
    for (const V3d& p : myPositions)
    {
        const V3d d = p - centre;
        radius = std::max(radius, std::sqrt(Dot(d, d)));
    }
    myBoundingSphere = Sphere{centre, radius};
}

int Geometry::AddMorphTarget()
{
    // The count includes target 0, so at most 63 further shapes are added here.
    if (GetMorphTargetCount() >= kMaxMorphTargets)
        return -1;
    MorphTarget target;
    target.positions.resize(myPositions.size());
    target.normals.resize(myNormals.size());
    myMorphTargets.push_back(std::move(target));
    return GetMorphTargetCount() - 1;
}

std::vector<V3d>& Geometry::GetTargetPositions(int target)
{
    // Stored targets start at number 1, hence the minus one; a number out of range answers the
    // base shape.
    return target <= 0 || target >= GetMorphTargetCount() ? myPositions
                                                          : myMorphTargets[target - 1].positions;
}

std::vector<V3d>& Geometry::GetTargetNormals(int target)
{
    return target <= 0 || target >= GetMorphTargetCount() ? myNormals : myMorphTargets[target - 1].normals;
}
} // namespace RenderKit
