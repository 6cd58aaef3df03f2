/*
 * Checks the vertex, index, normal, tangent and texture data that the mesh builders, the convex
 * hull and the polygon fan write into a VisualMesh. Two helpers serve the tests: one checks that
 * arrays and indices agree, the other compares the extents of a mesh. The tests lean on a fixed
 * grid layout, in which point j of ring i stands at i times the points per ring plus j, so a
 * changed tessellation breaks literal indices as well as counts. Triangle direction is tested by
 * comparing a cross product with the stored normal.
 */
#include "Core/RWVisual/VisualMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace
{
// Every index names a vertex and every array has one entry per vertex.
void ExpectWellFormed(const VisualMesh& mesh)
{
    const std::size_t n = mesh.myVertices.size();
    EXPECT_EQ(mesh.myNormals.size(), n);
    EXPECT_EQ(mesh.myTangents.size(), n);
    EXPECT_EQ(mesh.myUVs.size(), n);
    EXPECT_EQ(mesh.myIndices.size() % 3, 0u);
    for (std::int32_t index : mesh.myIndices)
    {
        // An ASSERT in a helper leaves only the helper: the first bad index ends this loop, but
        // the calling test runs on.
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), n);
    }
}

void ExpectBounds(const VisualMesh& mesh, const Vector& low, const Vector& high)
{
    Vector lo, hi;
    // Average is called here for the two corners it writes into lo and hi.
    Vector::Average(mesh.myVertices, lo, hi);
    EXPECT_NEAR(lo.x, low.x, 1e-5);
    EXPECT_NEAR(lo.y, low.y, 1e-5);
    EXPECT_NEAR(lo.z, low.z, 1e-5);
    EXPECT_NEAR(hi.x, high.x, 1e-5);
    EXPECT_NEAR(hi.y, high.y, 1e-5);
    EXPECT_NEAR(hi.z, high.z, 1e-5);
}
} // namespace

TEST(ShapeTessellation, EveryBuilderGivesItsVertexAndIndexCounts)
{
    struct Case
    {
        const char* name;
        std::function<void(VisualMesh&)> build;
        std::size_t vertices;
        std::size_t indices;
    };
    // Grid shapes of p points by r rings have 6 * (p - 1) * (r - 1) indices: the small sphere is
    // 10 by 14, so 140 vertices and 6 * 9 * 13 = 702 indices. Passing 3 instead of 2 doubles the
    // indices but not the vertices. Radii 2.4 and 2.5 stand on either side of the switch to the
    // finer sphere. Blob depth 40 gives the size that the pattern of depths 2 and 3 reaches at 6:
    // 3 * 64 + 2 = 194 points and 2 * 64 + 1 = 129 rings.
    const Case cases[] = {
        {"small sphere", [](VisualMesh& m) { m.MakeSphere(2.4f, 2); }, 140, 702},
        {"large sphere", [](VisualMesh& m) { m.MakeSphere(2.5f, 2); }, 660, 3648},
        {"two-sided sphere", [](VisualMesh& m) { m.MakeSphere(1.0f, 3); }, 140, 2 * 702},
        {"hemisphere", [](VisualMesh& m) { m.MakeHemisphere(1.0f, 3); }, 65 * 17, 2 * 6 * 64 * 16},
        {"cylinder", [](VisualMesh& m) { m.MakeCylinder(0.5f, 0.5f, 2.0f, 17, 2); }, 102, 288},
        {"capsule", [](VisualMesh& m) { m.MakeCapsule(0.5f, 2.0f, 17, 2); }, 561, 3072},
        {"box", [](VisualMesh& m) { m.MakeBox(2, 4, 6); }, 24, 36},
        {"blob depth 2", [](VisualMesh& m) { m.MakeBlob(0.5f, 0.5f, 2, 0, 0, 0); }, 14 * 9, 6 * 13 * 8},
        {"blob depth 3", [](VisualMesh& m) { m.MakeBlob(0.5f, 0.5f, 3, 0, 0, 0); }, 26 * 17, 6 * 25 * 16},
        {"cubic blob", [](VisualMesh& m) { m.MakeBlob(0.3f, 0.6f, 2, 0.5f, 0.2f, 1.0f); }, 14 * 9,
         6 * 13 * 8},
        {"blob depth 0", [](VisualMesh& m) { m.MakeBlob(0.5f, 0.5f, 0, 0, 0, 0); }, 8 * 3, 6 * 7 * 2},
        // A depth beyond the limit is held to it instead of growing without bound.
        {"blob depth 40", [](VisualMesh& m) { m.MakeBlob(0.5f, 0.5f, 40, 0, 0, 0); }, 194 * 129,
         6 * 193 * 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new mesh for each row keeps the counts free of the previous shape.
        VisualMesh mesh;
        c.build(mesh);
        EXPECT_EQ(mesh.myVertices.size(), c.vertices);
        EXPECT_EQ(mesh.myIndices.size(), c.indices);
        ExpectWellFormed(mesh);
    }
}

TEST(ShapeTessellation, ExtentsOfTheSolids)
{
    VisualMesh box;
    box.MakeBox(2, 4, 6);
    ExpectBounds(box, Vector(-1, -2, -3), Vector(1, 2, 3));

    VisualMesh capsule;
    capsule.MakeCapsule(0.5f, 2.0f, 17, 2);
    // The length of 2 excludes the round ends: half of it plus the radius gives 1 + 0.5 = 1.5
    // along z.
    ExpectBounds(capsule, Vector(-0.5f, -0.5f, -1.5f), Vector(0.5f, 0.5f, 1.5f));

    VisualMesh sphere;
    // Each vertex is measured instead of the bounds, because points inside the ball could still
    // span the right box.
    sphere.MakeSphere(3.0f, 2);
    for (const Vector& v : sphere.myVertices)
        EXPECT_NEAR(v.Length(), 3.0, 1e-5);

    VisualMesh blob;
    blob.MakeBlob(0.5f, 0.5f, 2, 0, 0, 0);
    Vector lo, hi;
    Vector::Average(blob.myVertices, lo, hi);
    EXPECT_NEAR(lo.z, -0.5f, 1e-6);
    EXPECT_NEAR(hi.z, 0.5f, 1e-6);
    // The fullest point lies half a unit from the axis.
    EXPECT_NEAR(-lo.y, 0.5f, 1e-5);
}

TEST(ShapeTessellation, FullTurnsCloseTheirSeamExactly)
{
    VisualMesh sphere;
    // The sphere has 14 rings of 10 points, so index 13 * 10 + j is the closing copy of point j in
    // ring 0. The copies are compared for equality, not within a tolerance, so that no gap opens
    // at the seam.
    sphere.MakeSphere(1.0f, 2);
    for (std::size_t j = 0; j < 10; ++j)
        EXPECT_EQ(sphere.myVertices[13 * 10 + j], sphere.myVertices[j]);

    VisualMesh half;
    half.MakeHemisphere(1.0f, 2);
    // The middle point of the profile turns half way round: the last ring is the opposite.
    const Vector& first = half.myVertices[32];
    // With 65 points per ring, 16 * 65 + 32 is the middle point of the last of 17 rings.
    const Vector& last = half.myVertices[16 * 65 + 32];
    EXPECT_NEAR(last.x, -first.x, 1e-5);
    EXPECT_NEAR(last.z, -first.z, 1e-5);
    // Without this, a point on the axis, with x and z both zero, would pass the two checks above.
    EXPECT_NE(last, first);
}

TEST(ShapeTessellation, CylinderCapsGetPlanarCoordinatesAndAFixedTangent)
{
    VisualMesh mesh;
    mesh.MakeCylinder(0.5f, 0.5f, 2.0f, 17, 2);
    int caps = 0;
    for (std::size_t k = 0; k < mesh.myVertices.size(); ++k)
    {
        // Cap vertices are recognised by a normal along z; the straight side's normals lie across
        // it.
        if (std::fabs(mesh.myNormals[k].z) <= 0.9f)
            continue;
        ++caps;
        // Dividing by the radius makes the cap coordinates run from -1 to 1: x = -0.25 gives u =
        // -0.5.
        EXPECT_FLOAT_EQ(mesh.myUVs[k].u, mesh.myVertices[k].x / 0.5f);
        EXPECT_FLOAT_EQ(mesh.myUVs[k].v, mesh.myVertices[k].y / 0.5f);
        EXPECT_EQ(mesh.myTangents[k], Vector(0, 1, 0));
    }
    // The count also proves that the loop tested something; the other 34 of the 102 vertices
    // belong to the side.
    EXPECT_EQ(caps, 4 * 17);
}

TEST(ShapeTessellation, BoxFacesCarryTheirNormalTangentAndCorners)
{
    VisualMesh mesh;
    mesh.MakeBox(2, 2, 2);
    EXPECT_EQ(mesh.myNormals[0], Vector(0, 0, 1));
    EXPECT_EQ(mesh.myTangents[0], Vector(0, -1, 0));
    EXPECT_EQ(mesh.myVertices[0], Vector(-1, 1, 1)); // N - A - B
    EXPECT_EQ(mesh.myUVs[2], (VisualUV{1, 1}));
    // The second triangle is 0, 2, 3, so the face is a fan that starts again from its first
    // corner.
    EXPECT_EQ(mesh.myIndices[3], 0);
    EXPECT_EQ(mesh.myIndices[4], 2);
    EXPECT_EQ(mesh.myIndices[5], 3);
    // Every triangle turns counter-clockwise about its face's outward normal.
    for (std::size_t t = 0; t < 12; ++t)
    {
        const Vector& a = mesh.myVertices[mesh.myIndices[3 * t]];
        const Vector& b = mesh.myVertices[mesh.myIndices[3 * t + 1]];
        const Vector& c = mesh.myVertices[mesh.myIndices[3 * t + 2]];
        Vector n;
        n.Cross(b - a, c - a);
        // A triangle turned the other way gives a negative product and one without area gives
        // zero, so both fail.
        EXPECT_GT(n.Dot(mesh.myNormals[mesh.myIndices[3 * t]]), 0.0f) << t;
    }
}

TEST(ShapeTessellation, BezierSubdivisionCountsAndEnds)
{
    const Vector a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    for (int depth : {-1, 0, 1, 3})
    {
        std::vector<Vector> points;
        VisualMesh::SubdivideBezier(a, b, c, d, depth, points);
        // Each halving doubles the three points kept per curve: depth 1 gives 6 and depth 3 gives
        // 24, while -1 counts as 0. The end point d is left out, so curves joined end to end do
        // not repeat the shared point.
        EXPECT_EQ(points.size(), 3u << std::max(depth, 0));
        EXPECT_EQ(points.front(), a);
        EXPECT_NE(points.back(), d);
    }
    std::vector<Vector> halves;
    VisualMesh::SubdivideBezier(a, b, c, d, 1, halves);
    // Index 3 begins the second half: x = (0 + 3 + 3 + 0) / 8 = 0.75 and y = (0 + 0 + 3 + 1) / 8 =
    // 0.5.
    EXPECT_EQ(halves[3], Vector(0.75f, 0.5f, 0)); // the curve's midpoint
}

TEST(ShapeTessellation, BlobParametersAreHeldToTheirRanges)
{
    auto blob = [](float flatness, float asymmetry, float cubosity)
    {
        VisualMesh mesh;
        mesh.MakeBlob(0.4f, 0.6f, 2, flatness, asymmetry, cubosity);
        return mesh.myVertices;
    };
    // Equal vertices show where a value is held: flatness between 0.01 and 0.99, asymmetry at most
    // 0.99, cubosity at least 0.
    EXPECT_EQ(blob(0, 0, 0), blob(0.01f, 0, 0));
    EXPECT_EQ(blob(5, 0, 0), blob(0.99f, 0, 0));
    EXPECT_EQ(blob(0.3f, 1, 0), blob(0.3f, 0.99f, 0));
    EXPECT_EQ(blob(0.3f, 0, -1), blob(0.3f, 0, 0));

    const std::vector<Vector> plain = blob(0.3f, 0, 0);
    const std::vector<Vector> squashed = blob(0.3f, 1, 0);
    for (std::size_t k = 0; k < plain.size(); ++k)
    {
        // Asymmetry squashes only the side with negative y: at the limit of 0.99, y = -0.4 becomes
        // -0.004.
        if (plain[k].y < 0)
            EXPECT_FLOAT_EQ(squashed[k].y, plain[k].y * (1.0f - 0.99f));
        else
            EXPECT_EQ(squashed[k], plain[k]);
    }
}

TEST(ShapeTessellation, FullCubosityGivesTheTaperedCube)
{
    const float lower = 0.3f, upper = 0.6f;
    VisualMesh cubic;
    cubic.MakeBlob(lower, upper, 2, 0.2f, 0, 1.0f);
    // 14 points by 9 rings is the grid of a depth 2 blob, which lets the two meshes be compared
    // vertex by vertex.
    const VisualMesh& cube = VisualMesh::GetLatheCube(14, 9);
    ASSERT_EQ(cube.myVertices.size(), cubic.myVertices.size());
    for (std::size_t k = 0; k < cube.myVertices.size(); ++k)
    {
        const Vector& c = cube.myVertices[k];
        // The scale runs linearly along z: at z = -0.5 it is (-0.15 + 0.45) / 0.6 = 0.5, which is
        // lower / upper, and at z = 0.5 it is 1. Flatness does not enter, since full cubosity
        // leaves no trace of it.
        const float s = ((upper - lower) * c.z + (lower + upper) / 2) / upper;
        EXPECT_NEAR(cubic.myVertices[k].x, c.x * s, 1e-5);
        EXPECT_NEAR(cubic.myVertices[k].y, c.y * s, 1e-5);
        EXPECT_NEAR(cubic.myVertices[k].z, c.z, 1e-5);
    }
    // The cube itself is square: its corners sit at half a unit on both axes.
    Vector lo, hi;
    Vector::Average(cube.myVertices, lo, hi);
    EXPECT_NEAR(lo.x, -0.5f, 1e-5);
    EXPECT_NEAR(hi.y, 0.5f, 1e-5);
    EXPECT_NEAR(hi.z, 0.5f, 1e-6);
    // Asking again with the same counts must return the same object, not an equal copy.
    EXPECT_EQ(&VisualMesh::GetLatheCube(14, 9), &cube);
}

TEST(ShapeTessellation, BlobRingsOnTheProfilePlaneShiftTheirU)
{
    VisualMesh mesh;
    mesh.MakeBlob(0.5f, 0.5f, 2, 0, 0, 0);
    // Ring 0 and its closing copy lie in the plane x = 0: u is shifted by half a segment.
    for (std::size_t j = 0; j < 14; ++j)
    {
        // Both ends shift by the same 0.0625, to 1.0625 here and 0.0625 on the closing ring, so u
        // still spans exactly one whole turn.
        EXPECT_FLOAT_EQ(mesh.myUVs[j].u, 1.0f + 0.5f / 8.0f);
        EXPECT_FLOAT_EQ(mesh.myUVs[8 * 14 + j].u, 1.0f - (8.0f - 0.5f) / 8.0f);
    }
}

TEST(HullMesh, CubeFacesAreFlatShadedFansWithBoxProjection)
{
    // The low three bits of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
    VisualMesh points;
    for (int i = 0; i < 8; ++i)
        points.myVertices.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    points.myVertices.emplace_back(0.1f, 0.2f, 0.3f); // inside: no part of the hull
    VisualMesh hull;
    EXPECT_TRUE(MakeHullMesh(points, hull, Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f)));
    // Six faces of four corners each (a kit may split a face; each piece adds k vertices
    // and k - 2 triangles, which keeps vertices - 2 * faces = triangles).
    ASSERT_FALSE(hull.myVertices.empty());
    ExpectWellFormed(hull);
    EXPECT_EQ(hull.myNormals.size(), hull.myVertices.size());
    // Flat shading leaves one normal per cube side, and pieces of a split face merge in the set.
    // Normals averaged at the corners would not give six.
    std::set<std::tuple<float, float, float>> normals;
    for (const Vector& n : hull.myNormals)
        normals.emplace(n.x, n.y, n.z);
    EXPECT_EQ(normals.size(), 6u);
    for (std::size_t k = 0; k < hull.myVertices.size(); ++k)
    {
        const Vector& p = hull.myVertices[k];
        // Only a corner of this cube reaches a sum of 3; the inner point would give 0.6.
        EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f, 1e-5) << "a corner of the cube";
        if (hull.myNormals[k].x > 0.5f)
        {
            // Frame 2: right (0, 0, -1), up (0, 1, 0).
            EXPECT_FLOAT_EQ(hull.myUVs[k].u, -0.5f * p.z);
            EXPECT_FLOAT_EQ(hull.myUVs[k].v, 0.5f * p.y);
            EXPECT_NEAR(hull.myTangents[k].z, 1.0f, 1e-6); // (1, 0, 0) x (0, 1, 0)
        }
    }
    for (std::size_t t = 0; t < hull.myIndices.size() / 3; ++t)
    {
        const Vector& a = hull.myVertices[hull.myIndices[3 * t]];
        const Vector& b = hull.myVertices[hull.myIndices[3 * t + 1]];
        const Vector& c = hull.myVertices[hull.myIndices[3 * t + 2]];
        Vector n;
        n.Cross(b - a, c - a);
        EXPECT_GT(n.Dot(hull.myNormals[hull.myIndices[3 * t]]), 0.0f) << "counter-clockwise about the normal";
    }
}

TEST(HullMesh, PointSetsWithoutVolumeAddNothing)
{
    VisualMesh flat;
    flat.myVertices = {{0, 0, 0}, {1, 0, 0}};
    VisualMesh out;
    // The result is true although nothing is added, so callers cannot take it as a sign that
    // triangles exist.
    EXPECT_TRUE(MakeHullMesh(flat, out, Vector(), Vector(1, 1, 1)));
    EXPECT_TRUE(out.myVertices.empty());
    EXPECT_TRUE(out.myIndices.empty());
}

TEST(ConvexPolygon, OrdersPointsByAngleIntoAFan)
{
    VisualMesh mesh;
    mesh.myVertices.push_back(Vector(9, 9, 9)); // the fan starts after what is there
    // A square given out of order.
    AddConvexPolygon(mesh, Vector(0, 0, 1), {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_EQ(mesh.myVertices.size(), 5u);
    ASSERT_EQ(mesh.myIndices.size(), 6u);
    double area = 0.0;
    for (std::size_t t = 0; t < 2; ++t)
    {
        const Vector& a = mesh.myVertices[mesh.myIndices[3 * t]];
        const Vector& b = mesh.myVertices[mesh.myIndices[3 * t + 1]];
        const Vector& c = mesh.myVertices[mesh.myIndices[3 * t + 2]];
        Vector n;
        n.Cross(b - a, c - a);
        // In the order given, the first triangle would have n.z = -1 and fail here, although the
        // two areas would still add up to 1.
        EXPECT_GT(n.z, 0.0f);
        area += n.Length() / 2;
    }
    // Two halves make the unit square; a triangle that wrongly used the vertex at (9, 9, 9) would
    // spoil the sum.
    EXPECT_NEAR(area, 1.0, 1e-6);

    // Two points span no triangle, so not even their vertices may be added.
    VisualMesh two;
    AddConvexPolygon(two, Vector(0, 0, 1), {{0, 0, 0}, {1, 0, 0}});
    EXPECT_TRUE(two.myVertices.empty());
}
