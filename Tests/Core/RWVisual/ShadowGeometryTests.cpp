#include "Core/RWVisual/DXShadowCaster.h"

#include <gtest/gtest.h>

TEST(ShadowVolumeGeometry, ClosedCubeWeldsIntoEdgeQuads)
{
    VisualMesh cube;
    cube.MakeBox(2, 2, 2);
    const ShadowVolumeGeometry g = BuildShadowVolumeGeometry(cube);
    EXPECT_EQ(g.myPositions.size(), 36u);
    EXPECT_EQ(g.myFaceNormals.size(), 12u);
    EXPECT_EQ(g.myIndices.size(), 36u + 18u * 6u);
    // Each quad joins two copies of each of the edge's ends: the quads have no area.
    for (std::size_t q = 36; q < g.myIndices.size(); q += 6)
    {
        const Vector& a0 = g.myPositions[g.myIndices[q]];
        const Vector& b1 = g.myPositions[g.myIndices[q + 1]];
        const Vector& b0 = g.myPositions[g.myIndices[q + 2]];
        const Vector& a1 = g.myPositions[g.myIndices[q + 5]];
        EXPECT_EQ(a0, b1);
        EXPECT_EQ(a1, b0);
        EXPECT_NE(a0, a1);
    }
    // The face normal is (p2 - p0) x (p1 - p0), unit length: inward for this winding.
    EXPECT_NEAR(g.myFaceNormals[0].z, -1.0f, 1e-6);
}

TEST(ShadowVolumeGeometry, OpenAndDegenerateTriangles)
{
    struct Case
    {
        const char* name;
        std::vector<Vector> vertices;
        std::vector<std::int32_t> indices;
        std::size_t positions;
        std::size_t indexCount;
    };
    const Case cases[] = {
        {"single triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 3, 3},
        // Two vertices at one place weld, so the triangle has a repeated corner.
        {"welded corners", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {0, 1, 2}, 0, 0},
        {"repeated index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 2}, 0, 0},
        {"index past the vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}, 0, 0},
        {"shared edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}, 6, 12},
        // Both triangles run from 1 to 2: no quad, the later one owns the edge.
        {"inconsistent winding", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 2, 3}, 6, 6},
        {"no triangles", {{0, 0, 0}}, {0, 0}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VisualMesh mesh;
        mesh.myVertices = c.vertices;
        mesh.myIndices = c.indices;
        const ShadowVolumeGeometry g = BuildShadowVolumeGeometry(mesh);
        EXPECT_EQ(g.myPositions.size(), c.positions);
        EXPECT_EQ(g.myFaceNormals.size(), c.positions / 3);
        EXPECT_EQ(g.myIndices.size(), c.indexCount);
    }
}

TEST(ShadowVolumeGeometry, CollinearTriangleKeepsAZeroNormal)
{
    VisualMesh mesh;
    mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    mesh.myIndices = {0, 1, 2};
    const ShadowVolumeGeometry g = BuildShadowVolumeGeometry(mesh);
    ASSERT_EQ(g.myFaceNormals.size(), 1u);
    EXPECT_EQ(g.myFaceNormals[0], Vector(0, 0, 0));
}

TEST(ShadowVolumeGeometry, SharedEdgeQuadUsesTheCornersOfBothFaces)
{
    VisualMesh mesh;
    mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.myIndices = {0, 1, 2, 2, 1, 3};
    const ShadowVolumeGeometry g = BuildShadowVolumeGeometry(mesh);
    // Edge (1, 2): front face 0 corner 1 (1 -> 2), back face 1 corner 0 (2 -> 1).
    const std::vector<std::int32_t> quad(g.myIndices.begin() + 6, g.myIndices.end());
    EXPECT_EQ(quad, (std::vector<std::int32_t>{1, 4, 3, 1, 3, 2}));
}
