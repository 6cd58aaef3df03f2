// What the backend's files share; only they include the library's header.
#pragma once

#include "Platform/Physics/Physics.h"

#include <ode/ode.h>

#include <vector>

namespace Physics
{
struct MeshData
{
    MeshData() = default;
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;
    ~MeshData();

    // The library reads these arrays in place for as long as the data lives.
    std::vector<dReal> myVertices;
    std::vector<dTriIndex> myIndices;
    dTriMeshDataID myData = nullptr;
};

// The grid of the library's height field data, or null for data not made by a Shape.
const HeightData* FindHeightData(dHeightfieldDataID data);
// A grid's height at vertex (i, j), as the library's field reads it.
double GridHeight(const HeightData& grid, int i, int j);

struct HeightData
{
    HeightData() = default;
    HeightData(const HeightData&) = delete;
    HeightData& operator=(const HeightData&) = delete;
    ~HeightData();

    int myCountX = 0;
    int myCountZ = 0;
    double mySpacingX = 0.0;
    double mySpacingZ = 0.0;
    double myMaxHeight = 0.0;
    const HeightSource* mySource = nullptr;
    dHeightfieldDataID myData = nullptr;
};

// The contacts of a pair of geoms (normals from b towards a), at most capacity of them: the
// library's, mended where its own colliders leave a resting body unsupported.
int FindContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity, double step);

// The geoms of hulls (meshes of their faces to the library, or boxes), whose pairs with hulls,
// and those of the meshes with balls, are worked out from their faces; two boxes, or a box and
// anything but a mesh, are the library's. FindHullContacts gives -1 for a pair it leaves to the
// library.
void MarkHullGeom(dGeomID geom);
void ForgetHullGeom(dGeomID geom);
int FindHullContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity);

// Where the library's height field geom sits in the frame of its grid shape.
Pose HeightGridPlacement(const HeightData& grid);

// The inverse mass a constraint row sees of a body: none for the world or a kinematic body.
double InverseMass(dBodyID body);

// The library's rows that the kit cannot soften one by one (those of its hinges and sliders)
// take this softness: hard enough to hold the heaviest body without sagging.
constexpr double kLibraryRowSoftness = 1e-9;

inline Vec3 ToVec3(const dReal* v)
{
    return Vec3{v[0], v[1], v[2]};
}
} // namespace Physics
