// Shapes that collide through the library's triangle meshes and height fields: triangle
// soups, height grids, and the hulls of convex shapes, whose mesh form meets every other
// shape with a full set of contact points.
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsFailure.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace Physics
{
namespace
{
// The solid under a height grid reaches this far below its lowest height, at least, so
// that a body falling fast meets it before passing through.
constexpr double kMinimumGridThickness = 10.0;

// The library's field lies along its own x (width) and z (depth), centred on its frame,
// with cells split from (x + 1, z) to (x, z + 1). Turned a quarter about y, its width runs
// along the grid's -z and its depth along the grid's x, which puts the split on the grid's
// diagonal from (i, j) to (i + 1, j + 1).
dReal HeightAt(void* data, int x, int z)
{
    const auto* grid = static_cast<const HeightData*>(data);
    return GridHeight(*grid, z, grid->myCountZ - 1 - x);
}

// The grids by their library data, for the colliders that work from a grid's own heights.
std::map<dHeightfieldDataID, const HeightData*>& HeightRegistry()
{
    static std::map<dHeightfieldDataID, const HeightData*> ourGrids;
    return ourGrids;
}
} // namespace

const HeightData* FindHeightData(dHeightfieldDataID data)
{
    auto found = HeightRegistry().find(data);
    return found == HeightRegistry().end() ? nullptr : found->second;
}

double GridHeight(const HeightData& grid, int i, int j)
{
    double height = grid.mySource->HeightAt(i, j);
    return std::isfinite(height) ? std::clamp(height, 0.0, grid.myMaxHeight) : 0.0;
}

MeshData::~MeshData()
{
    if (myData)
        dGeomTriMeshDataDestroy(myData);
}

HeightData::~HeightData()
{
    if (myData)
    {
        HeightRegistry().erase(myData);
        dGeomHeightfieldDataDestroy(myData);
    }
}

Pose HeightGridPlacement(const HeightData& grid)
{
    double half = std::numbers::sqrt2 / 2.0;
    return Pose{
        Vec3{0.5 * (grid.myCountX - 1) * grid.mySpacingX, 0.0, 0.5 * (grid.myCountZ - 1) * grid.mySpacingZ},
        Quat{half, 0.0, half, 0.0}};
}

std::unique_ptr<Shape> Shape::MakeTriangleMesh(const std::vector<Vec3>& points,
                                               const std::vector<unsigned>& indices)
{
    if (indices.empty() || indices.size() % 3 != 0)
        Physics::Fail("Physics: a triangle mesh needs three indices per triangle, got %zu", indices.size());
    for (unsigned index : indices)
    {
        if (index >= points.size())
            Physics::Fail("Physics: triangle mesh index %u names no point; there are %zu", index,
                          points.size());
    }
    for (const Vec3& p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            Physics::Fail("Physics: a triangle mesh point is not a finite number");
    }
    std::unique_ptr<Shape> shape(new Shape(Kind::TriangleMesh));
    shape->myPoints = points;
    for (std::size_t k = 0; k < indices.size(); k += 3)
        shape->myFaces.push_back({indices[k], indices[k + 1], indices[k + 2]});
    shape->BuildMesh();
    return shape;
}

void Shape::BuildMesh()
{
    auto mesh = std::make_shared<MeshData>();
    for (const Vec3& p : myPoints)
        mesh->myVertices.insert(mesh->myVertices.end(), {p.x, p.y, p.z});
    for (const std::vector<unsigned>& face : myFaces)
    {
        // Faces of more corners are fans about their first corner.
        for (std::size_t k = 1; k + 1 < face.size(); k++)
            mesh->myIndices.insert(mesh->myIndices.end(), {face[0], face[k], face[k + 1]});
    }
    mesh->myData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildDouble(mesh->myData, mesh->myVertices.data(), 3 * sizeof(dReal),
                                static_cast<int>(myPoints.size()), mesh->myIndices.data(),
                                static_cast<int>(mesh->myIndices.size()), 3 * sizeof(dTriIndex));
    // The angles between faces let the convex colliders tell real edges from the seams
    // between coplanar triangles.
    dGeomTriMeshDataPreprocess2(mesh->myData, 1U << dTRIDATAPREPROCESS_BUILD_FACE_ANGLES, nullptr);
    myMesh = mesh;
}

std::unique_ptr<Shape> Shape::MakeHeightGrid(int countX, int countZ, double spacingX, double spacingZ,
                                             double maxHeight, const HeightSource* source)
{
    if (!source)
        Physics::Fail("Physics: a height grid needs a source of heights");
    if (countX < 2 || countZ < 2)
        Physics::Fail("Physics: a height grid needs at least 2 by 2 vertices, got %d by %d", countX, countZ);
    if (!(spacingX > 0.0) || !(spacingZ > 0.0) || !std::isfinite(spacingX) || !std::isfinite(spacingZ))
        Physics::Fail("Physics: a height grid needs positive spacings, got %g and %g", spacingX, spacingZ);
    if (!(maxHeight >= 0.0) || !std::isfinite(maxHeight))
        Physics::Fail("Physics: a height grid needs a maximum height of 0 or more, got %g", maxHeight);
    std::unique_ptr<Shape> shape(new Shape(Kind::HeightGrid));
    auto grid = std::make_shared<HeightData>();
    grid->myCountX = countX;
    grid->myCountZ = countZ;
    grid->mySpacingX = spacingX;
    grid->mySpacingZ = spacingZ;
    grid->myMaxHeight = maxHeight;
    grid->mySource = source;
    grid->myData = dGeomHeightfieldDataCreate();
    dGeomHeightfieldDataBuildCallback(grid->myData, grid.get(), &HeightAt, (countZ - 1) * spacingZ,
                                      (countX - 1) * spacingX, countZ, countX, 1.0, 0.0,
                                      std::max(maxHeight, kMinimumGridThickness), 0);
    dGeomHeightfieldDataSetBounds(grid->myData, 0.0, maxHeight);
    HeightRegistry()[grid->myData] = grid.get();
    shape->mySize = Vec3{(countX - 1) * spacingX, maxHeight, (countZ - 1) * spacingZ};
    shape->myHeights = grid;
    return shape;
}
} // namespace Physics
