// Friction as its coefficient gives it: a 2 by 1 by 2 box set down on a ramp slides when the
// ramp is steeper than atan(coefficient) and stays put on a gentler one, for every ground a
// ramp can be made of.
#include "Core/KarmaSimulator/Polysoup.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

using PhysicsTesting::kWorldStep;
using PhysicsTesting::WorldTest;

namespace
{
constexpr double kDegree = std::numbers::pi / 180.0;
} // namespace

class Slopes : public WorldTest, public ::testing::WithParamInterface<std::tuple<const char*, int, double>>
{
protected:
    // A ramp whose top passes through the origin, tilted about z by the rotation.
    GCPtr<GCObject> MakeRamp(const std::string& kind, const Quatn& tilt)
    {
        double density = 1.0;
        if (kind == "hull")
        {
            std::vector<Vector> corners = PhysicsTesting::BoxCorners(30.0f, -2.0f, 0.0f, 30.0f);
            return GCPtr<GCObject>(
                new Body(mySimulator.get(), false, Vector(1, 1, 1), Vector(), tilt, corners, density));
        }
        if (kind == "plane")
        {
            // A plane is the wall z = 0 facing +z until a quarter turn about x makes it a floor.
            Quatn up(std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f, 0.0f);
            Quatn rotation = up * tilt;
            return GCPtr<GCObject>(new Body(mySimulator.get(), false, Vector(1, 1, 1), Vector(), rotation,
                                            kGeometryPlane, density));
        }
        if (kind == "soup")
        {
            struct Square
            {
                std::vector<Vector> myVertices = {Vector(-30, 0, -30), Vector(30, 0, -30), Vector(30, 0, 30),
                                                  Vector(-30, 0, 30)};
                std::vector<int> myIndices = {0, 2, 1, 0, 3, 2};
            };
            return GCPtr<GCObject>(
                new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), tilt, Square()));
        }
        Vector below(0, -1, 0);
        below.Rotate(tilt);
        return GCPtr<GCObject>(
            new Body(mySimulator.get(), false, Vector(60, 2, 60), below, tilt, kGeometryBox, density));
    }

    // The speed down the ramp of a box set on it, over the two seconds after its first.
    double SlideSpeed(const std::string& ground, int degrees, double coefficient)
    {
        double angle = degrees * kDegree;
        Quatn tilt(static_cast<float>(std::cos(angle / 2)), 0, 0, static_cast<float>(std::sin(angle / 2)));
        // The ramp's top faces this way; down the ramp is +x.
        Vector normal(static_cast<float>(-std::sin(angle)), static_cast<float>(std::cos(angle)), 0);
        double density = 1.0;
        GCPtr<GCObject> ramp = MakeRamp(ground, tilt);
        GCPtr<Body> box(
            new Body(mySimulator.get(), true, Vector(2, 1, 2), normal * 0.505f, tilt, kGeometryBox, density));
        const double values[6] = {200.0, coefficient, 0.0, 0.0, 0.0, 0.0};
        box->SetMaterial(mySimulator->CreateMaterial(true, false, values));
        Run(static_cast<int>(1.0 / kWorldStep), kWorldStep);
        Vector from = box->GetPosition();
        Run(static_cast<int>(2.0 / kWorldStep), kWorldStep);
        return (box->GetPosition() - from).Length() / 2.0;
    }
};

TEST_P(Slopes, ABoxSlidesOnlyWhereTheSlopeBeatsItsFriction)
{
    auto [ground, degrees, coefficient] = GetParam();
    double speed = SlideSpeed(ground, degrees, coefficient);
    if (std::tan(degrees * kDegree) > coefficient)
        EXPECT_GT(speed, 0.5) << ground << ", " << degrees << " degrees, friction " << coefficient;
    else
        EXPECT_LT(speed, 0.01) << ground << ", " << degrees << " degrees, friction " << coefficient;
}

INSTANTIATE_TEST_SUITE_P(EverySlopeAndFriction, Slopes,
                         ::testing::Combine(::testing::Values("box", "hull", "plane", "soup"),
                                            ::testing::Values(0, 8, 14, 30),
                                            ::testing::Values(0.1, 0.5, 1.0, 2.0)),
                         [](const auto& info)
                         {
                             double mu = std::get<2>(info.param);
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "degrees_friction" +
                                    std::to_string(static_cast<int>(mu * 10)) + "tenths";
                         });
