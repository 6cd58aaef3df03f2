// Hulls that are boxes collide as boxes: which point sets count as boxes, where their boxes lie,
// and that a model of one stands where its hull does.
#include "Platform/Physics/Physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Physics::Pose;
using Physics::Quat;
using Physics::Shape;
using Physics::Vec3;

Vec3 Rotate(const Quat& q, const Vec3& v)
{
    // q v q*, written out.
    double tx = 2.0 * (q.y * v.z - q.z * v.y);
    double ty = 2.0 * (q.z * v.x - q.x * v.z);
    double tz = 2.0 * (q.x * v.y - q.y * v.x);
    return Vec3{v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

Vec3 Place(const Pose& pose, const Vec3& v)
{
    Vec3 r = Rotate(pose.rotation, v);
    return Vec3{r.x + pose.position.x, r.y + pose.position.y, r.z + pose.position.z};
}

double Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The corners of a box of the edges placed at the pose, rounded to floats as a script's are.
std::vector<Vec3> Corners(const Vec3& edges, const Pose& pose = Pose{})
{
    std::vector<Vec3> corners;
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5})
            for (double z : {-0.5, 0.5})
            {
                Vec3 p = Place(pose, Vec3{x * edges.x, y * edges.y, z * edges.z});
                corners.push_back(
                    Vec3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
            }
    return corners;
}

Quat Turn(double degrees, Vec3 axis)
{
    double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    double half = degrees * 3.14159265358979323846 / 360.0;
    double s = std::sin(half) / length;
    return Quat{std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

// Every corner of the shape's box lies on a point of its hull, within the distance.
void ExpectBoxOnHull(const Shape& shape, double within, const std::string& what)
{
    ASSERT_TRUE(shape.IsBox()) << what;
    for (const Vec3& corner : Corners(shape.GetBoxEdges(), shape.GetBoxPlacement()))
    {
        double nearest = 1e300;
        for (const Vec3& p : shape.GetHullPoints())
            nearest = std::min(nearest, Distance(corner, p));
        EXPECT_LT(nearest, within) << what;
    }
}

struct PointSet
{
    const char* myName;
    std::vector<Vec3> myPoints;
    bool myBox;
};

std::vector<PointSet> PointSets()
{
    std::vector<Vec3> nudged = Corners(Vec3{2, 1, 2});
    nudged[7].x += 0.002;
    std::vector<Vec3> frustum = Corners(Vec3{2, 1, 2});
    for (Vec3& p : frustum)
        if (p.y > 0.0)
        {
            p.x *= 0.9;
            p.z *= 0.9;
        }
    std::vector<Vec3> sheared = Corners(Vec3{2, 1, 2});
    for (Vec3& p : sheared)
        p.x += 0.3 * p.y;
    std::vector<Vec3> wedge = Corners(Vec3{2, 1, 2});
    wedge.erase(wedge.begin() + 7);
    wedge.erase(wedge.begin() + 3);
    std::vector<Vec3> withInner = Corners(Vec3{1, 1, 1});
    withInner.push_back(Vec3{0.1, -0.2, 0.05});
    return {
        {"LinedUp", Corners(Vec3{1.6, 0.4, 0.9}), true},
        {"Offset", Corners(Vec3{1, 2, 3}, Pose{Vec3{0.5, 1, 1.5}, {}}), true},
        {"Turned", Corners(Vec3{0.25, 0.9, 0.25}, Pose{Vec3{3, -1, 2}, Turn(30, Vec3{1, 1, 0})}), true},
        {"TurnedAQuarter", Corners(Vec3{4, 1, 2}, Pose{Vec3{}, Turn(90, Vec3{0, 0, 1})}), true},
        {"PointInside", withInner, true},
        {"OneCornerNudged", nudged, false},
        {"Frustum", frustum, false},
        {"Sheared", sheared, false},
        {"Wedge", wedge, false},
    };
}
} // namespace

class BoxHulls : public ::testing::TestWithParam<PointSet>
{
};

TEST_P(BoxHulls, OnlyTheCornersOfABoxCollideAsABox)
{
    const PointSet& set = GetParam();
    std::unique_ptr<Shape> shape = Shape::MakeConvex(set.myPoints);
    EXPECT_EQ(shape->GetKind(), Shape::Kind::Convex);
    EXPECT_EQ(shape->IsBox(), set.myBox) << set.myName;
    if (set.myBox)
        ExpectBoxOnHull(*shape, 1e-5, set.myName);
}

INSTANTIATE_TEST_SUITE_P(PointSets, BoxHulls, ::testing::ValuesIn(PointSets()),
                         [](const auto& info) { return std::string(info.param.myName); });

// The corners of a box lined up with its frame and centred on it, as body solids are made, give a
// box with their edges and no placement of its own: its geom rides on the body's frame.
TEST(BoxHull, LinedUpCornersGiveTheirEdgesAndNoPlacement)
{
    std::unique_ptr<Shape> shape = Shape::MakeConvex(Corners(Vec3{1.6f, 0.4f, 0.9f}));
    ASSERT_TRUE(shape->IsBox());
    EXPECT_EQ(shape->GetBoxEdges().x, static_cast<double>(1.6f));
    EXPECT_EQ(shape->GetBoxEdges().y, static_cast<double>(0.4f));
    EXPECT_EQ(shape->GetBoxEdges().z, static_cast<double>(0.9f));
    const Pose& placement = shape->GetBoxPlacement();
    EXPECT_EQ(placement.position.x, 0.0);
    EXPECT_EQ(placement.position.y, 0.0);
    EXPECT_EQ(placement.position.z, 0.0);
    EXPECT_EQ(placement.rotation.w, 1.0);
    EXPECT_EQ(placement.rotation.x, 0.0);
    EXPECT_EQ(placement.rotation.y, 0.0);
    EXPECT_EQ(placement.rotation.z, 0.0);
}

// Boxes of every size, turn and place users give: each is found, its box lies on its hull, and
// its mass stays the hull's; with one corner moved by a thousandth of its size (and of a unit)
// it is a hull.
TEST(BoxHull, EveryBoxIsFoundAndNoBoxWithACornerMoved)
{
    std::mt19937 random(52);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> scale(-2.0, 2.0);
    for (int round = 0; round < 300; round++)
    {
        Vec3 edges{std::pow(10.0, scale(random)), std::pow(10.0, scale(random)),
                   std::pow(10.0, scale(random))};
        Quat q{unit(random), unit(random), unit(random), unit(random)};
        double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        q = Quat{q.w / length, q.x / length, q.y / length, q.z / length};
        Pose pose{Vec3{50 * unit(random), 50 * unit(random), 50 * unit(random)}, q};
        std::vector<Vec3> corners = Corners(edges, pose);
        std::string what = "round " + std::to_string(round);
        double longest = std::max({edges.x, edges.y, edges.z});
        // Floats of a box 50 units off keep some 4e-6 of their place.
        double within = 1e-5 * longest + 2e-4;
        std::unique_ptr<Shape> shape = Shape::MakeConvex(corners);
        ExpectBoxOnHull(*shape, within, what);
        EXPECT_NEAR(shape->GetMassProperties().volume, edges.x * edges.y * edges.z,
                    1e-4 * edges.x * edges.y * edges.z + 1e-4)
            << what;

        Vec3 away = {unit(random), unit(random), unit(random)};
        double awayLength = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
        Vec3& moved = corners[random() % 8];
        double nudge = 1e-3 * (longest + 1.0);
        moved.x += nudge * away.x / awayLength;
        moved.y += nudge * away.y / awayLength;
        moved.z += nudge * away.z / awayLength;
        EXPECT_FALSE(Shape::MakeConvex(corners)->IsBox()) << what;
    }
}

// A box hull off its frame's centre, alone and as a member of an aggregate: its bounds are its
// hull's, and the member's placement the model reports is the member's own frame, not its box's.
TEST(BoxHull, ABoxOffItsFrameStandsWhereItsHullDoes)
{
    Physics::Universe universe;
    std::unique_ptr<Shape> hull = Shape::MakeConvex(Corners(Vec3{1, 2, 3}, Pose{Vec3{0.5, 1, 1.5}, {}}));
    ASSERT_TRUE(hull->IsBox());
    Pose member{Vec3{1, 0, 0}, Turn(90, Vec3{0, 1, 0})};
    std::unique_ptr<Shape> aggregate = Shape::MakeAggregate({{hull.get(), member}});
    Pose at{Vec3{10, 20, 30}, {}};
    for (bool dynamic : {false, true})
    {
        Physics::Model* model = dynamic ? universe.CreateDynamicModel(*aggregate, at, 1.0)
                                        : universe.CreateFixedModel(*aggregate, at);
        Vec3 low;
        Vec3 high;
        model->GetBounds(low, high);
        // The member turns the hull's x onto -z: it spans x 11 to 14, y 20 to 22, z 29 to 30.
        const double expected[6] = {11, 20, 29, 14, 22, 30};
        const double found[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(found[i], expected[i], 1e-6) << (dynamic ? "dynamic " : "fixed ") << i;
        Pose reported = model->GetMemberPose(0);
        EXPECT_NEAR(Distance(reported.position, Vec3{11, 20, 30}), 0.0, 1e-9);
        double alike =
            std::fabs(reported.rotation.w * member.rotation.w + reported.rotation.x * member.rotation.x +
                      reported.rotation.y * member.rotation.y + reported.rotation.z * member.rotation.z);
        EXPECT_NEAR(alike, 1.0, 1e-9);
        universe.DestroyModel(model);
    }
}
