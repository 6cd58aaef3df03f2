// Every body shape dropped from 1, 10 and 30 units onto every kind of level ground, stepped as
// a world steps it: it must come to rest at its height with no speed left, never rise above
// where it was dropped from, stay where it landed and never become not-a-number.
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using PhysicsTesting::kBodyShapes;
using PhysicsTesting::kWorldStep;
using PhysicsTesting::WorldTest;

namespace
{
// A quarter turn about x: the plane's own z axis, its normal, becomes the world's y.
const Quatn kPlaneUp(std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f, 0.0f);

struct SquareMesh
{
    // Counter-clockwise seen from above, so that the solid side is below.
    std::vector<Vector> myVertices = {Vector(-50, 0, -50), Vector(50, 0, -50), Vector(50, 0, 50),
                                      Vector(-50, 0, 50)};
    std::vector<int> myIndices = {0, 2, 1, 0, 3, 2};
};
// "hull" is the hull of a box's corners, which collides as a box; "frustum" a hull whose base is
// wider than its top, which does not.
const char* const kGroundKinds[] = {"box", "hull", "frustum", "plane", "heightfield", "soup"};
} // namespace

class Grounds : public WorldTest,
                public ::testing::WithParamInterface<std::tuple<const char*, const char*, float>>
{
protected:
    // A ground whose top is the plane y = 0 around the origin.
    void MakeGround(const std::string& kind)
    {
        if (kind == "box")
            myGround = GCPtr<GCObject>(MakeFloor());
        else if (kind == "plane")
        {
            double density = 1.0;
            myGround = GCPtr<GCObject>(new Body(mySimulator.get(), false, Vector(1, 1, 1), Vector(), kPlaneUp,
                                                kGeometryPlane, density));
        }
        else if (kind == "hull" || kind == "frustum")
        {
            std::vector<Vector> corners = PhysicsTesting::BoxCorners(50.0f, -2.0f, 0.0f, 50.0f);
            // Corners 0, 1, 4 and 5 are the bottom ones.
            for (int bottom : {0, 1, 4, 5})
            {
                if (kind == "frustum")
                    corners[bottom] =
                        Vector(corners[bottom].x * 1.1f, corners[bottom].y, corners[bottom].z * 1.1f);
            }
            double density = 1.0;
            myGround = GCPtr<GCObject>(
                new Body(mySimulator.get(), false, Vector(1, 1, 1), Vector(), Quatn(), corners, density));
        }
        else if (kind == "heightfield")
            myGround =
                GCPtr<GCObject>(new HeightField(mySimulator.get(), 5, 5, -10, 0, -10, 10, 5, 5, "", 1, 1));
        else if (kind == "soup")
            myGround = GCPtr<GCObject>(
                new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), SquareMesh()));
    }

    GCPtr<GCObject> myGround;
};

TEST_P(Grounds, ADroppedBodyComesToRestOnIt)
{
    auto [ground, shape, height] = GetParam();
    MakeGround(ground);
    ExpectRested(Drop(shape, height), shape, height);
}

INSTANTIATE_TEST_SUITE_P(EveryShapeOnEveryGround, Grounds,
                         ::testing::Combine(::testing::ValuesIn(kGroundKinds),
                                            ::testing::ValuesIn(kBodyShapes),
                                            ::testing::Values(1.0f, 10.0f, 30.0f)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param) +
                                    "_" + std::to_string(static_cast<int>(std::get<2>(info.param)));
                         });

// A hull of a box's corners collides as a box; the same hull with a corner a thousandth off,
// which is no box, collides as such hulls did before. Set down or dropped on every ground, both
// come to rest at the same place.
class BoxHullOnGrounds : public Grounds
{
};

TEST_P(BoxHullOnGrounds, RestsWhereTheHullThatIsNoBoxRests)
{
    auto [ground, unused, height] = GetParam();
    MakeGround(ground);
    DropResult box = Drop("hull", height);
    DropResult hull = Drop("nudged", height);
    std::string what = std::string(ground) + " from " + std::to_string(height);
    ExpectRested(box, "hull", height);
    ExpectRested(hull, "nudged", height);
    EXPECT_NEAR(box.myRest.y, hull.myRest.y, 0.01f) << what;
    EXPECT_LT(std::hypot(box.myRest.x - hull.myRest.x, box.myRest.z - hull.myRest.z), 0.05f) << what;
}

INSTANTIATE_TEST_SUITE_P(EveryGround, BoxHullOnGrounds,
                         ::testing::Combine(::testing::ValuesIn(kGroundKinds), ::testing::Values("hull"),
                                            ::testing::Values(0.0f, 1.0f, 10.0f)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<2>(info.param)));
                         });

// A 2 by 1 by 2 box of every mass users give a body, set down on every kind of ground: it
// stays on top, however heavy, and comes to rest there.
class HeavyOnGrounds : public Grounds
{
};

TEST_P(HeavyOnGrounds, ABodyOfEveryMassRestsOnTop)
{
    auto [ground, mass] = std::tuple<const char*, double>(std::get<0>(GetParam()), std::get<2>(GetParam()));
    MakeGround(ground);
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(2, 1, 2), Vector(0.3f, 0.55f, 0.2f), mass / 4.0);
    Run(600, kWorldStep);
    std::string what = std::string(ground) + " under " + std::to_string(mass);
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.03f) << what;
    EXPECT_LT(box->GetLinearVelocity().Length(), 0.01f) << what;
}

INSTANTIATE_TEST_SUITE_P(EveryMassOnEveryGround, HeavyOnGrounds,
                         ::testing::Combine(::testing::ValuesIn(kGroundKinds), ::testing::Values("box"),
                                            ::testing::Values(0.1f, 1.0f, 100.0f, 1000.0f, 10000.0f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    PhysicsTesting::MassName(std::get<2>(info.param));
                         });

// Balls of radius 20 and 40 (masses of about 33,500 and 268,000) and a box of mass 100,000
// dropped onto a fixed box: none of them sinks into it.
TEST_F(WorldTest, TheHeaviestBodiesStayOnAFixedBox)
{
    GCPtr<Body> floor = MakeBody(false, kGeometryBox, Vector(200, 2, 200), Vector(0, -1, 0));
    struct Heavy
    {
        int myShape;
        Vector mySize;
        double myDensity;
        float myRest;
    };
    for (const Heavy& h : {Heavy{kGeometrySphere, Vector(20, 0, 0), 1.0, 20.0f},
                           Heavy{kGeometrySphere, Vector(40, 0, 0), 1.0, 40.0f},
                           Heavy{kGeometryBox, Vector(10, 10, 10), 100.0, 5.0f}})
    {
        GCPtr<Body> body = MakeBody(true, h.myShape, h.mySize, Vector(0, h.myRest + 1.0f, 0), h.myDensity);
        Run(600, kWorldStep);
        EXPECT_NEAR(body->GetPosition().y, h.myRest, 0.05f) << h.mySize.x;
        EXPECT_LT(body->GetLinearVelocity().Length(), 0.01f) << h.mySize.x;
        body.DeleteObject();
    }
}

// The field's triangles follow its heights: a box comes to rest on a raised, sloped cell where
// the field says the surface is, and the slope is too gentle for it to slide.
TEST_F(WorldTest, ABoxRestsOnARaisedHeightFieldWhereItsHeightsSay)
{
    GCPtr<HeightField> field(new HeightField(mySimulator.get(), 3, 3, -2, 0, -2, 10, 2, 2, "", 1, 1));
    // One corner raised: the cell's two triangles slope differently, a quarter each at most.
    field->Flatten(1.0f);
    field->Set(2, 2, 1.5f);
    field->ComputeNormals();
    // Each dropped from just above, so that it does not bounce off the slope.
    for (const Vector& at : {Vector(-1.5f, 1.6f, -1.5f), Vector(1.3f, 1.6f, 0.5f), Vector(0.5f, 1.6f, 1.3f)})
    {
        GCPtr<Body> box = MakeBody(true, kGeometryBoxHull, Vector(0.4f, 0.4f, 0.4f), at);
        Run(400, kWorldStep);
        Vector rest = box->GetPosition();
        Vector surface = field->GetHeight(rest);
        Vector normal = field->GetNormal(rest);
        // The centre sits half the box off the surface along its normal, near where it landed.
        EXPECT_NEAR((rest.y - surface.y) * normal.y, 0.2f, 0.02f) << at.x << " " << at.z;
        EXPECT_NEAR(rest.x, at.x, 0.5f) << at.x << " " << at.z;
        EXPECT_NEAR(rest.z, at.z, 0.5f) << at.x << " " << at.z;
        EXPECT_LT(box->GetLinearVelocity().Length(), 0.05) << at.x << " " << at.z;
        box.DeleteObject();
    }
}

// One body on another that itself rests on the floor, as the parts of a creature lie on each other:
// a 2 by 1 by 2 hull or box below, a hull, box or ball on its flat top, set down or dropped from a
// unit above. Neither may drift once settled.
class Stacks : public WorldTest,
               public ::testing::WithParamInterface<std::tuple<const char*, const char*, float>>
{
};

TEST_P(Stacks, TheUpperBodyRestsOnTheLowerOne)
{
    auto [below, above, height] = GetParam();
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> lower = MakeShape(below, Vector(0.3f, 0.5f, 0.2f));
    // Off the lower body's centre, as a part seldom lies right over another's.
    GCPtr<Body> upper = MakeShape(above, Vector(0.5f, 1.5f + height, 0.1f));
    std::string what = std::string(above) + " on " + below + " from " + std::to_string(height);
    Run(static_cast<int>(2.0 / kWorldStep), kWorldStep);
    Vector settledLower = lower->GetPosition();
    Vector settledUpper = upper->GetPosition();
    Run(static_cast<int>(1.0 / kWorldStep), kWorldStep);
    // Over the last second: under 0.01 units moved, under 0.01 units/s at the end.
    EXPECT_LT((upper->GetPosition() - settledUpper).Length(), 0.01f) << what;
    EXPECT_LT((lower->GetPosition() - settledLower).Length(), 0.01f) << what;
    EXPECT_LT(upper->GetLinearVelocity().Length(), 0.01f) << what;
    EXPECT_NEAR(upper->GetPosition().y, 1.5f, 0.03f) << what << ": still on top";
    EXPECT_NEAR(lower->GetPosition().y, 0.5f, 0.03f) << what;
}

INSTANTIATE_TEST_SUITE_P(OnAHullOrABox, Stacks,
                         ::testing::Combine(::testing::Values("hull", "box", "frustum"),
                                            ::testing::Values("hull", "box", "sphere", "frustum"),
                                            ::testing::Values(0.0f, 1.0f)),
                         [](const auto& info)
                         {
                             return std::string(std::get<1>(info.param)) + "_on_" + std::get<0>(info.param) +
                                    (std::get<2>(info.param) > 0.0f ? "_dropped" : "_set_down");
                         });

// A capsule lying across the flat top of a body shorter than it, its ends hanging past the top's
// edges, as a creature's limb lies over a block: it stays on the top and does not rock from edge
// to edge and walk off along its axis, laid over the middle, off it, or turned across the top, on
// a body as heavy as it or some 150 times as heavy. Rolling about its own axis is left out: a
// round body rolls down the least slope, and a composite resting on the floor leans a few
// ten-thousandths.
class CapsulesAcross : public WorldTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, const char*, double>>
{
};

TEST_P(CapsulesAcross, ACapsuleLongerThanTheTopRestsOnIt)
{
    auto [below, placing, density] = GetParam();
    std::string place = placing;
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> lower = MakeShape(below, Vector(0.3f, 0.5f, 0.2f), density);
    // Radius 0.5 and an axis of 3 along z, turned about y: its ends' balls lie past every top's
    // edge. Off the lower body's centre across the axis, clear of the composite's seam.
    const float angle = place == "turned" ? 0.5f : 0.0f;
    const Vector axis(std::sin(angle), 0, std::cos(angle));
    const Vector laid(0.55f, 1.5f, place == "off_centre" ? 0.45f : 0.2f);
    double capsuleDensity = 1.0;
    GCPtr<Body> capsule(new Body(mySimulator.get(), true, Vector(1, 0, 3), laid,
                                 Quatn(std::cos(angle / 2), 0, std::sin(angle / 2), 0), kGeometryCapsule,
                                 capsuleDensity));
    std::string what = place + " on " + below + " of density " + std::to_string(density);
    Run(static_cast<int>(2.0 / kWorldStep), kWorldStep);
    Vector settled = capsule->GetPosition();
    Run(static_cast<int>(1.0 / kWorldStep), kWorldStep);
    Vector rest = capsule->GetPosition();
    EXPECT_NEAR(rest.y, laid.y, 0.01f) << what << ": still on top";
    EXPECT_LT(std::fabs((rest - laid).Dot(axis)), 0.02f) << what;
    EXPECT_LT(std::fabs((rest - settled).Dot(axis)), 0.005f) << what;
    Vector spin = capsule->GetAngularVelocity();
    EXPECT_LT((spin - axis * spin.Dot(axis)).Length(), 0.01f) << what << ": rocking";
}

INSTANTIATE_TEST_SUITE_P(OnFlatTops, CapsulesAcross,
                         ::testing::Combine(::testing::Values("box", "hull", "composite"),
                                            ::testing::Values("centred", "off_centre", "turned"),
                                            ::testing::Values(1.0, 150.0)),
                         [](const auto& info)
                         {
                             return std::string(std::get<1>(info.param)) + "_on_" + std::get<0>(info.param) +
                                    (std::get<2>(info.param) > 1.0 ? "_heavy" : "_alike");
                         });

// A body laid at rest on a soup of fine squares lies over dozens of triangles, each of which
// meets it at several points: it stays where it was laid, as on a coarse soup, and does not
// rock from side to side.
class FineSoups : public WorldTest, public ::testing::WithParamInterface<std::tuple<const char*, float>>
{
};

TEST_P(FineSoups, ABodyLaidOnOneStaysStill)
{
    auto [shape, spacing] = GetParam();
    const int n = static_cast<int>(std::ceil(12.0f / spacing));
    GCPtr<Polysoup> soup = MakeGridSoup(n, spacing);
    const Vector laid(0.3f, 0.5f, 0.2f);
    GCPtr<Body> body = MakeShape(shape, laid);
    std::string what = std::string(shape) + " on squares of " + std::to_string(spacing);
    Run(static_cast<int>(2.0 / kWorldStep), kWorldStep);
    EXPECT_LT((body->GetPosition() - laid).Length(), 0.01f) << what;
    EXPECT_LT(body->GetLinearVelocity().Length(), 0.01f) << what;
    EXPECT_LT(body->GetAngularVelocity().Length(), 0.01f) << what;
}

INSTANTIATE_TEST_SUITE_P(FlatShapesOnFineSquares, FineSoups,
                         ::testing::Combine(::testing::Values("box", "hull", "frustum", "composite",
                                                              "cylinder"),
                                            ::testing::Values(0.3f, 0.45f)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param) * 100));
                         });

// A short cylinder or capsule (0.77 across, 0.39 long) laid along a grid line of a soup has the
// ends of its line of support on that line, where two triangles meet; held at one end only, it
// turns onto its end. Laid over vertices of a soup of 51 squares, whose vertices lie at odd
// multiples of half the spacing, along the grid or across it, each stays where it was laid, as on
// a box. Each place is worked out as a user works it out, apart from the soup's own lists, and so
// may lie a rounding off the grid line, where the line's two triangles can both be missed.
class GridLines : public WorldTest, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

TEST_P(GridLines, AShortBodyLaidAlongOneStaysStill)
{
    auto [shape, across] = GetParam();
    const float spacing = 0.797977f;
    const int n = 51;
    GCPtr<Polysoup> soup = MakeGridSoup(n, spacing);
    const float radius = 0.385f;
    // A quarter turn about y lays the body's length along x.
    const Quatn turn = across ? Quatn(std::sqrt(0.5f), 0, std::sqrt(0.5f), 0) : Quatn();
    std::vector<GCPtr<Body>> bodies;
    // Every fourth grid line, and every other vertex along it.
    for (int line = -21; line <= 21; line += 4)
    {
        for (int along = -21; along <= 21; along += 2)
        {
            float x = static_cast<float>(across ? along : line) * spacing + 0.5f * spacing;
            float z = static_cast<float>(across ? line : along) * spacing + 0.5f * spacing;
            double density = 7.1;
            bodies.emplace_back(new Body(mySimulator.get(), true, Vector(2 * radius, 0, 0.39f),
                                         Vector(x, radius, z), turn, shape, density));
        }
    }
    std::vector<Vector> laid;
    for (const GCPtr<Body>& body : bodies)
        laid.push_back(body->GetPosition());
    Run(static_cast<int>(1.0 / kWorldStep), kWorldStep);
    for (std::size_t k = 0; k < bodies.size(); k++)
    {
        Vector p = bodies[k]->GetPosition();
        EXPECT_LT((p - laid[k]).Length(), 0.05f)
            << (shape == kGeometryCylinder ? "cylinder" : "capsule") << (across ? " across" : " along")
            << " laid at (" << laid[k].x << ", " << laid[k].z << ") moved to (" << p.x << ", " << p.y << ", "
            << p.z << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(ShortCylindersAndCapsules, GridLines,
                         ::testing::Combine(::testing::Values(kGeometryCylinder, kGeometryCapsule),
                                            ::testing::Bool()),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param) == kGeometryCylinder ? "cylinder"
                                                                                             : "capsule") +
                                    (std::get<1>(info.param) ? "_across" : "_along");
                         });
