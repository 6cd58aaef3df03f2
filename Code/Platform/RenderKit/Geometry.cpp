#include "Platform/RenderKit/Geometry.h"

#include <algorithm>
#include <cmath>

namespace RenderKit
{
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
    auto found = std::find(myMaterials.begin(), myMaterials.end(), material);
    if (found != myMaterials.end())
        return static_cast<int>(found - myMaterials.begin());
    myMaterials.push_back(material);
    return static_cast<int>(myMaterials.size() - 1);
}

void Geometry::SetTriangleMaterial(int triangle, const std::shared_ptr<Material>& material)
{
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
    Vector low, high;
    Vector::Average(myPositions, low, high);
    const Vector centre = (low + high) * 0.5f;
    double radius = 0.0;
    for (const Vector& p : myPositions)
        radius = std::max(radius, (p - centre).Length());
    myBoundingSphere = Sphere{centre, static_cast<float>(radius)};
}
} // namespace RenderKit
