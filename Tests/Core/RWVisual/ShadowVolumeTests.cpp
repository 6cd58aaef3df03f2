#include "Core/RWVisual/ShadowVolume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
VisualMesh Triangle(float height = 1.0f)
{
    VisualMesh mesh;
    mesh.myVertices = {{0, height, 0}, {0, height, 1}, {1, height, 0}};
    mesh.myIndices = {0, 1, 2};
    return mesh;
}

const ShadowPlane kFloor{Vector(0, 0, 0), Vector(0, -1, 0), 100.0f};
} // namespace

TEST(ShadowVolume, ClosedBoxHasOnlyRealEdges)
{
    VisualMesh box;
    box.MakeBox(2, 2, 2);
    ShadowVolume volume;
    volume.Build(box);
    EXPECT_EQ(volume.GetPositions().size(), 24u);
    EXPECT_EQ(volume.GetExtruded().size(), 24u);
    EXPECT_EQ(volume.GetFaceCount(), 12);
    EXPECT_EQ(volume.GetEdges().size(), 18u);
    for (const ShadowVolume::Edge& edge : volume.GetEdges())
    {
        EXPECT_NE(edge.myFaceA, &ShadowVolume::ourAlwaysLit);
        EXPECT_NE(edge.myFaceA, &ShadowVolume::ourAlwaysDark);
        EXPECT_NE(edge.myFaceB, &ShadowVolume::ourAlwaysLit);
        EXPECT_NE(edge.myFaceB, &ShadowVolume::ourAlwaysDark);
        EXPECT_LT(edge.myLower, edge.myHigher);
    }
    EXPECT_NEAR(volume.GetRadius(), std::sqrt(3.0f), 1e-6);
}

TEST(ShadowVolume, OpenEdgesBecomePermanentSilhouettes)
{
    ShadowVolume volume;
    volume.Build(Triangle());
    ASSERT_EQ(volume.GetEdges().size(), 3u);
    // In the triangle 0 -> 1 -> 2 the edges (0, 1) and (1, 2) run from the lower index to
    // the higher, so they lack face B; (2, 0) runs the other way and lacks face A.
    for (const ShadowVolume::Edge& edge : volume.GetEdges())
    {
        const bool upwards = edge.myFaceA != &ShadowVolume::ourAlwaysLit;
        if (upwards)
        {
            EXPECT_EQ(edge.myFaceA, &ShadowVolume::ourAlwaysDark);
            EXPECT_EQ(edge.myFaceB, &ShadowVolume::ourAlwaysLit);
        }
        else
            EXPECT_EQ(edge.myFaceB, &ShadowVolume::ourAlwaysDark);
    }
    // The triangle 0 -> 1 -> 2 runs 2 -> 0 downwards: that edge misses face A.
    EXPECT_EQ(volume.GetEdges()[1].myLower, 0);
    EXPECT_EQ(volume.GetEdges()[1].myHigher, 2);
    EXPECT_EQ(volume.GetEdges()[1].myFaceA, &ShadowVolume::ourAlwaysLit);

    VisualMesh repeated = Triangle();
    repeated.myIndices = {0, 0, 2};
    ShadowVolume none;
    none.Build(repeated);
    EXPECT_EQ(none.GetFaceCount(), 0);
    EXPECT_TRUE(none.GetEdges().empty());
}

TEST(ShadowVolume, ExtrusionProjectsOntoThePlaneAlongTheLight)
{
    VisualMesh mesh = Triangle(2.0f);
    mesh.myVertices.push_back(Vector(0, -1, 0)); // beyond the plane, seen from the light
    ShadowVolume volume;
    volume.Build(mesh);
    // Light straight above.
    const std::vector<std::uint16_t>& indices = volume.Extrude(Vector(0, 10, 0), kFloor);
    const std::vector<Vector>& far = volume.GetExtruded();
    EXPECT_NEAR(far[0].y, 0.0f, 1e-6);
    EXPECT_NEAR(far[1].z, 1.0f, 1e-6);
    EXPECT_EQ(far[3], Vector(0, -1, 0));
    // The face's normal (p1 - p0) x (p2 - p0) points up, toward the light: no caps, and the
    // three open edges are all silhouettes. Edge (0, 1) lacks face B, so its face A is the
    // dark one and it is walked from the higher index.
    EXPECT_TRUE(volume.GetFaces()[0].myFacing);
    ASSERT_EQ(indices.size(), 3u * 6u);
    EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<std::uint16_t>{1, 0, 5, 0, 4, 5}));

    // Wound the other way the face looks away from the light and closes the volume.
    mesh.myIndices = {0, 2, 1};
    ShadowVolume turned;
    turned.Build(mesh);
    const std::vector<std::uint16_t>& capped = turned.Extrude(Vector(0, 10, 0), kFloor);
    EXPECT_FALSE(turned.GetFaces()[0].myFacing);
    ASSERT_EQ(capped.size(), 6u + 3u * 6u);
    EXPECT_EQ(std::vector<std::uint16_t>(capped.begin(), capped.begin() + 6),
              (std::vector<std::uint16_t>{0, 2, 1, 4, 5, 6}));

    // A light at a slant moves the shadow across the floor.
    volume.Extrude(Vector(1, 1, 0), kFloor);
    EXPECT_NEAR(volume.GetExtruded()[0].x, -2.0f, 1e-5);
    EXPECT_NEAR(volume.GetExtruded()[0].y, 0.0f, 1e-5);
}

TEST(ShadowVolume, PlacementAndScaleApplyBeforeProjection)
{
    ShadowVolume volume;
    volume.Build(Triangle(1.0f));
    volume.myScale = Vector(2, 2, 2);
    volume.UpdateRadius();
    EXPECT_NEAR(volume.GetRadius(), 2 * std::sqrt(2.0f), 1e-5);
    volume.myTransform.SetTranslation(Vector(0, 3, 0));
    volume.Extrude(Vector(0, 1, 0), kFloor);
    // World height of vertex 0 is 3 + 2: it drops by 5, which is 2.5 in the object's units.
    EXPECT_NEAR(volume.GetExtruded()[0].y, 1.0f - 2.5f, 1e-5);
}

TEST(ShadowVolume, TooManyPositionsGiveAnEmptyVolume)
{
    VisualMesh mesh;
    mesh.myVertices.resize(ShadowVolume::kMaxPositions + 1);
    mesh.myIndices = {0, 1, 2};
    ShadowVolume volume;
    volume.Build(mesh);
    EXPECT_TRUE(volume.GetPositions().empty());
    EXPECT_EQ(volume.GetFaceCount(), 0);
}
