/*
 * Drops spheres on height fields and triangle soups and checks where they come to rest, along with
 * grid access, surface queries, debug lines and refused input. A sphere of radius 0.5 on level
 * ground must settle with its centre 0.5 above it, which makes the height of the body a measure of
 * the collision surface. Edited heights are followed by ComputeNormals, and a moved soup by
 * BuildCollision, before the simulation runs on.
 */
#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "PhysicsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using PhysicsTesting::RecordingCallback;
using PhysicsTesting::SimulatorTest;
using ::testing::HasSubstr;

namespace
{
// 21 by 21 points one unit apart, centred on the world origin, heights 0 to 10.
GCPtr<HeightField> MakeField(KarmaSimulator* simulator)
{
    // Point (i, j) lies at world x = i - 10 and z = j - 10, so indices run from 0 to 20 and point
    // (10, 10) sits on the origin.
    return GCPtr<HeightField>(
        new HeightField(simulator, 21, 21, -10.0f, 0.0f, -10.0f, 10.0f, 1.0f, 1.0f, "", 1.0f, 1.0f));
}
} // namespace

using HeightFields = SimulatorTest;

TEST_F(HeightFields, ABallComesToRestOnTheRaisedField)
{
    GCPtr<HeightField> field = MakeField(mySimulator.get());
    field->Flatten(2.0f);
    field->ComputeNormals();
    RecordingCallback onField;
    onField.SetObject(field);
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0.3f, 5, 0.2f));
    Run(300);
    // The field at 2 plus the radius of 0.5.
    EXPECT_NEAR(ball->GetPosition().y, 2.5f, 0.05f);
    EXPECT_GT(onField.myContacts, 0);
    EXPECT_EQ(onField.myLastOther, ball.Get());
    // Edits take effect at once: a pit lets the ball drop.
    for (int i = 8; i <= 12; i++)
        for (int j = 8; j <= 12; j++)
            field->Set(i, j, 0.0f);
    // Points 8 to 12 lie at -2 to 2 in the world, so the ball near (0.3, 0.2) is well inside the
    // pit and drops by the full 2 units.
    field->ComputeNormals();
    Run(200);
    EXPECT_NEAR(ball->GetPosition().y, 0.5f, 0.05f);
}

// With "physics_lines" set, a field draws for every body whose bounds meet its own the octagon
// of the body's bounding sphere and the raised outlines of the cells under it; a body away from
// the field, or the setting off, draws none.
TEST_F(HeightFields, DebugLinesOutlineTheCellsUnderEachNearbyBody)
{
    GCPtr<HeightField> field = MakeField(mySimulator.get());
    field->Flatten(2.0f);
    field->ComputeNormals();
    // This ball reaches down to 1.9 and so into the field, but it is fixed and therefore gets no
    // lines.
    GCPtr<Body> ball = MakeBody(false, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0.3f, 2.4f, 0.2f));
    GCPtr<Body> away = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(40, 2.4f, 40));
    GCPtr<Body> near = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(-3.5f, 2.6f, 4.5f));
    // Without gravity the near ball stays at 2.6, the height the octagon is compared with.
    mySimulator->SetGravity(Vector(0, 0, 0));
    Run(1);
    EXPECT_TRUE(mySimulator->GetDebugLines().empty()) << "off by default";
    Config::SetValue<bool>("physics_lines", true);
    // The lines are made during a run, so the changed setting shows only after another one.
    Run(1);
    const std::vector<PhysicsLine>& lines = mySimulator->GetDebugLines();
    int octagons = 0;
    int outlines = 0;
    for (const PhysicsLine& line : lines)
    {
        // Nine points are the eight corners with the first repeated to close the loop; a triangle
        // takes four for the same reason.
        if (line.myPoints.size() == 9)
        {
            octagons++;
            EXPECT_EQ(line.myColour[1], 1.0f);
            EXPECT_EQ(line.myColour[0], 0.0f);
            // Around the near ball's centre at its height: its bounds' half diagonal away.
            Vector first = line.myPoints.front();
            EXPECT_NEAR(first.y, 2.6f, 1e-3f);
            EXPECT_NEAR((first - Vector(-3.5f, 2.6f, 4.5f)).Length(), 0.5 * std::sqrt(3.0), 1e-3);
            EXPECT_EQ(line.myPoints.front().x, line.myPoints.back().x) << "closed";
            continue;
        }
        ASSERT_EQ(line.myPoints.size(), 4u);
        outlines++;
        EXPECT_EQ(line.myColour[0], 1.0f);
        EXPECT_EQ(line.myColour[1], 0.0f);
        for (const Vector& p : line.myPoints)
        {
            EXPECT_NEAR(p.y, 2.1f, 1e-4f) << "raised by 0.1 over the height 2";
            // Cells 5 to 7 span -5 to -2 in world x, at most 1.5 from the ball, and cells 13 to 15
            // span 3 to 6 in z, also 1.5 either way.
            EXPECT_LE(std::fabs(p.x + 3.5f), 2.0f);
            EXPECT_LE(std::fabs(p.z - 4.5f), 2.0f);
        }
    }
    EXPECT_EQ(octagons, 1) << "the fixed ball and the ball away from the field draw none";
    // The sphere of radius 0.87 about (6.5, 14.5) in the field's frame spans cells 5 to 7 and
    // 13 to 15: nine cells of two triangles.
    EXPECT_EQ(outlines, 18);
    Config::SetValue<bool>("physics_lines", false);
    Run(1);
    EXPECT_TRUE(mySimulator->GetDebugLines().empty());
}

TEST_F(HeightFields, HeightsAndNormalsFollowTheTriangles)
{
    GCPtr<HeightField> field = MakeField(mySimulator.get());
    // A ramp rising one unit per unit of x.
    for (int i = 0; i < 21; i++)
        for (int j = 0; j < 21; j++)
            field->Set(i, j, static_cast<float>(i) * 0.5f);
    field->ComputeNormals();
    // The heights are i * 0.5, so x = 0.25 gives (0.25 + 10) * 0.5 = 5.125. The 99 passed as y
    // plays no part. The last column reaches exactly 10, the upper limit, so clamping does not
    // bend the ramp.
    EXPECT_NEAR(field->GetHeight(Vector(0.25f, 99, 3.7f)).y, 5.125f, 1e-4f);
    Vector n = field->GetNormal(Vector(0.25f, 0, 3.7f));
    // A slope of 0.5 along x has the normal (-0.5, 1, 0), whose length is the root of 1.25.
    EXPECT_NEAR(n.x, -0.5f / std::sqrt(1.25f), 1e-4f);
    EXPECT_NEAR(n.y, 1.0f / std::sqrt(1.25f), 1e-4f);
    // Outside the grid: the flat ground at zero.
    EXPECT_EQ(field->GetHeight(Vector(50, 3, 0)), Vector(50, 0, 0));
    EXPECT_EQ(field->GetNormal(Vector(50, 3, 0)), Vector(0, 1, 0));

    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 8, 0));
    Run(150);
    EXPECT_LT(ball->GetPosition().x, -0.1f);
    // The radius is measured along the normal, so straight up the centre lies 0.5 / n.y, about
    // 0.56, above the slope.
    EXPECT_NEAR(ball->GetPosition().y, field->GetHeight(ball->GetPosition()).y + 0.5f / n.y, 0.05f);
}

TEST_F(HeightFields, GridAccessIsBoundedAndHeightsClamped)
{
    GCPtr<HeightField> field = MakeField(mySimulator.get());
    struct Case
    {
        int i;
        int j;
        float set;
        bool inside;
        float stored;
    };
    // Heights are held between 0 and 10: -1 is stored as 0 and 25 as 10. An index of 21 or below 0
    // is refused by both Set and Get.
    const Case cases[] = {
        {0, 0, 3.0f, true, 3.0f},   {20, 20, -1.0f, true, 0.0f}, {5, 7, 25.0f, true, 10.0f},
        {21, 0, 1.0f, false, 0.0f}, {0, -1, 1.0f, false, 0.0f},  {-5, 30, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(field->Set(c.i, c.j, c.set), c.inside) << c.i << "," << c.j;
        // No case stores -7, so a Get that succeeds without writing is noticed.
        float height = -7.0f;
        EXPECT_EQ(field->Get(c.i, c.j, height), c.inside);
        if (c.inside)
        {
            EXPECT_EQ(height, c.stored) << c.i << "," << c.j;
        }
    }
    Vector at;
    ASSERT_TRUE(field->GetVector(5, 7, at));
    // The vector is in the field's own frame; in the world this point lies at (-5, 10, -3).
    EXPECT_EQ(at, Vector(5, 10, 7));

    int i = 0;
    int j = 0;
    // HitTest picks the nearest point: -4.4 + 10 = 5.6 gives 6, and -2.6 + 10 = 7.4 gives 7.
    EXPECT_TRUE(field->HitTest(Vector(-4.4f, 0, -2.6f), i, j));
    EXPECT_EQ(i, 6);
    EXPECT_EQ(j, 7);
    // 10.6 + 10 = 20.6 rounds to 21, one past the last point.
    EXPECT_FALSE(field->HitTest(Vector(10.6f, 0, 0), i, j));
    // An infinite coordinate has to be turned away before it becomes an index, since converting it
    // to int is undefined in C++.
    EXPECT_FALSE(field->HitTest(Vector(std::numeric_limits<float>::infinity(), 0, 0), i, j));
}

TEST_F(HeightFields, RestoreBringsBackTheMarkedHeights)
{
    GCPtr<HeightField> field = MakeField(mySimulator.get());
    field->Set(1, 1, 4.0f);
    // Nothing has been marked since the edit, and the 4 must survive this call.
    field->Restore();
    float height = 0.0f;
    field->Get(1, 1, height);
    EXPECT_EQ(height, 4.0f);
    field->Mark();
    field->Flatten(1.0f);
    field->Restore();
    field->Get(1, 1, height);
    EXPECT_EQ(height, 4.0f);
    field->Get(2, 2, height);
    // The mark holds the whole grid, so points that were never set also lose the 1 from Flatten.
    EXPECT_EQ(height, 0.0f);
}

TEST_F(HeightFields, ImpossibleGridsAreRefused)
{
    struct Case
    {
        int countX;
        int countZ;
        float spacingX;
        float spacingZ;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 100000 by 100000 is 10^10 points, more than a 32-bit int can count. NaN compares false with
    // every number, so a plain test for zero or less would miss it.
    const Case cases[] = {{0, 5, 1, 1}, {5, -1, 1, 1}, {100000, 100000, 1, 1}, {5, 5, 0, 1}, {5, 5, 1, nan}};
    for (const Case& c : cases)
    {
        EXPECT_THAT(Testing::MessageOf(
                        [&]
                        {
                            GCPtr<HeightField>(new HeightField(mySimulator.get(), c.countX, c.countZ, 0, 0, 0,
                                                               1, c.spacingX, c.spacingZ, "", 1, 1));
                        }),
                    HasSubstr("A height field needs"))
            << c.countX << " " << c.countZ;
    }
    EXPECT_TRUE(mySimulator->GetObjects().empty());
}

using Polysoups = SimulatorTest;

TEST_F(Polysoups, ABallRestsOnASoupAndTheSoupHearsOfIt)
{
    // A square of two triangles, lifted and turned a quarter about y; the last index is out of
    // range and names no triangle.
    struct Mesh
    {
        // The constructor accepts a type declared inside a test, so it is the member names
        // myVertices and myIndices that a mesh has to provide.
        std::vector<Vector> myVertices = {Vector(-5, 0, -5), Vector(-5, 0, 5), Vector(5, 0, 5),
                                          Vector(5, 0, -5)};
        std::vector<int> myIndices = {0, 1, 2, 0, 2, 3, 7};
    } mesh;
    const float half = std::sqrt(0.5f);
    GCPtr<Polysoup> soup(
        new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(0, 1, 0), Quatn(half, 0, half, 0), mesh));
    // Seven indices make two whole triangles, and the leftover one is dropped without an error.
    EXPECT_EQ(soup->myTriangles.size(), 2u);
    EXPECT_TRUE(soup->IsStatic());
    EXPECT_EQ(soup->GetPosition(), Vector(0, 1, 0));
    RecordingCallback onSoup;
    onSoup.SetObject(soup);
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(2, 4, -3));
    Run(300);
    EXPECT_NEAR(ball->GetPosition().y, 1.5f, 0.05f);
    EXPECT_GT(onSoup.myContacts, 0);
    // Off the soup it falls.
    GCPtr<Body> other = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(8, 4, 0));
    Run(100);
    EXPECT_LT(other->GetPosition().y, 0.0f);
    // Moving the soup carries its triangles along.
    soup->SetPlacement(Vector(0, -10, 0), Quatn());
    // Rebuilds the collision data at the new place; the ball that rested at 1.5 then loses its
    // support and falls.
    soup->BuildCollision();
    Run(100);
    EXPECT_LT(ball->GetPosition().y, 0.0f);
}

TEST_F(Polysoups, AMeshWithoutWholeTrianglesIsRefused)
{
    struct Mesh
    {
        std::vector<Vector> myVertices;
        std::vector<int> myIndices;
    };
    const std::vector<Vector> corners = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1)};
    // Unlike the leftover index in the test above, these lists hold no whole triangle at all, and
    // that is an error.
    const Mesh none{corners, {}};
    const Mesh partial{corners, {0, 1}};
    for (const Mesh* mesh : {&none, &partial})
    {
        EXPECT_NE(Testing::MessageOf(
                      [&] {
                          GCPtr<Polysoup>(
                              new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), *mesh));
                      }),
                  "(no exception)");
    }
    EXPECT_TRUE(mySimulator->GetObjects().empty());
}

// The triangles collide wherever the soup lies, also far from the world's origin.
TEST_F(Polysoups, ABallRestsOnASoupWhereverItLies)
{
    struct Mesh
    {
        std::vector<Vector> myVertices = {Vector(0, 0, 0), Vector(4, 0, 0), Vector(0, 0, 4), Vector(4, 0, 4)};
        std::vector<int> myIndices = {0, 2, 1, 1, 2, 3};
    } mesh;
    for (const Vector& place : {Vector(-2, 0, -2), Vector(20, 0, 0), Vector(-300, 7, 150)})
    {
        GCPtr<Polysoup> soup(new Polysoup(mySimulator.get(), Vector(1, 1, 1), place, Quatn(), mesh));
        // The point (2.5, 1.5) lies on the diagonal shared by the two triangles, so the seam
        // between them has to carry the ball.
        GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), place + Vector(2.5f, 3, 1.5f));
        Run(300);
        EXPECT_NEAR(ball->GetPosition().y, place.y + 0.5f, 0.05f) << place.x;
        // Both objects are removed so that the next place starts with an empty world.
        ball.DeleteObject();
        soup.DeleteObject();
    }
}
