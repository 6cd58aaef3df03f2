// Joints and contacts under load, stepped as a world steps them: a body hung by every kind of
// connector stays where it hangs, stops hold against the strongest motors, and a ball leaves
// a ground at the speed its restitution gives.
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "Core/KarmaSimulator/Motors.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>

using PhysicsTesting::kWorldStep;
using PhysicsTesting::WorldTest;

namespace
{
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
const Vector kHungAt(0, 8, 0);

// How far the child's z axis has turned away from the parent's, in radians.
float TiltBetween(Body& parent, Body& child)
{
    Vector a(0, 0, 1);
    Vector b(0, 0, 1);
    a.Rotate(parent.GetRotation());
    b.Rotate(child.GetRotation());
    return std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f));
}
} // namespace

// A 1 by 1 by 1 box hangs 2 below a fixed body; each connector makes it hang there.
struct HungCase
{
    const char* myName;
    std::function<GCPtr<Connector>(KarmaSimulator*, GCPtr<Body>, GCPtr<Body>)> myMake;
};

class HungBodies : public WorldTest, public ::testing::WithParamInterface<HungCase>
{
};

TEST_P(HungBodies, StayWhereTheyHang)
{
    GCPtr<Body> anchor = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 10, 0));
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kHungAt);
    GCPtr<Connector> connector = GetParam().myMake(mySimulator.get(), anchor, box);
    double furthest = 0.0;
    for (int i = 0; i < 800; i++)
    {
        Run(1, kWorldStep);
        furthest = std::max(furthest, (box->GetPosition() - kHungAt).Length());
    }
    EXPECT_LT(furthest, 0.05) << GetParam().myName;
}

INSTANTIATE_TEST_SUITE_P(EveryHoldingConnector, HungBodies,
                         ::testing::Values(HungCase{"rod", [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b)
                                                    { return GCPtr<Connector>(new Rod(s, a, b)); }},
                                           HungCase{"hinge",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(new Hinge(
                                                            s, a, b, Vector(0, 10, 0), Vector(0, 0, 1)));
                                                    }},
                                           HungCase{"ballandsocket",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new BallAndSocket(s, a, b, 0, 2, 0));
                                                    }},
                                           HungCase{"cardan",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new Cardan(s, a, b, 0, 2, 0, false));
                                                    }},
                                           HungCase{"poweredcardan",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new Cardan(s, a, b, 0, 2, 0, true));
                                                    }},
                                           HungCase{"prismatic",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new Prismatic(s, b, a, Vector(1, 0, 0)));
                                                    }},
                                           HungCase{"keeponline",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new KeepOnLine(s, b, a, Vector(1, 0, 0)));
                                                    }},
                                           HungCase{"fixedpath",
                                                    [](KarmaSimulator* s, GCPtr<Body> a, GCPtr<Body> b) {
                                                        return GCPtr<Connector>(
                                                            new FixedPath(s, b, GCPtr<Body>(), 100.0f, 0.5f,
                                                                          0.0f, Vector(0.001f, 0, 0)));
                                                    }}),
                         [](const auto& info) { return std::string(info.param.myName); });

// A unit box of every mass users give a body, hung 2 below a fixed body by each connector that
// holds it by a point: the joint holds it within 1% of its length or 0.05, whichever is more.
class HungMasses : public WorldTest, public ::testing::WithParamInterface<std::tuple<const char*, double>>
{
};

TEST_P(HungMasses, HangWhereTheyHangAtEveryMass)
{
    auto [joint, mass] = GetParam();
    GCPtr<Body> anchor = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 10, 0));
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kHungAt, mass);
    box->DisableContactWith(GCPtr<ContactObject>(anchor));
    GCPtr<Connector> connector;
    if (std::string(joint) == "rod")
        connector = GCPtr<Connector>(new Rod(mySimulator.get(), anchor, box));
    else if (std::string(joint) == "hinge")
        connector =
            GCPtr<Connector>(new Hinge(mySimulator.get(), anchor, box, Vector(0, 10, 0), Vector(0, 0, 1)));
    else
        connector = GCPtr<Connector>(new BallAndSocket(mySimulator.get(), anchor, box, 0, 2, 0));
    double furthest = 0.0;
    for (int i = 0; i < 800; i++)
    {
        Run(1, kWorldStep);
        furthest = std::max(furthest, (box->GetPosition() - kHungAt).Length());
    }
    EXPECT_LT(furthest, 0.05) << joint << " holding " << mass;
}

INSTANTIATE_TEST_SUITE_P(EveryMassOnEveryJoint, HungMasses,
                         ::testing::Combine(::testing::Values("rod", "hinge", "ballandsocket"),
                                            ::testing::Values(0.1, 1.0, 100.0, 1000.0, 10000.0)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    PhysicsTesting::MassName(std::get<1>(info.param));
                         });

// A 3-unit bar hinged at one end to a fixed body, with stops at +-45 degrees, driven into a
// stop by motors up to a thousand times stronger than it takes to turn it.
class Stops : public WorldTest, public ::testing::WithParamInterface<float>
{
protected:
    Stops() { mySimulator->SetGravity(Vector()); }
};

TEST_P(Stops, AHingeStopHoldsAgainstItsMotor)
{
    GCPtr<Body> base = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 10, 0));
    GCPtr<Body> bar = MakeBody(true, kGeometryBox, Vector(3, 0.5f, 0.5f), Vector(2, 10, 0));
    // Jointed bodies never touch, as morphogenesis makes them.
    bar->DisableContactWith(GCPtr<ContactObject>(base));
    GCPtr<Hinge> hinge(new Hinge(mySimulator.get(), base, bar, Vector(0.5f, 10, 0), Vector(0, 0, 1)));
    hinge->SetLimits(-45 * kDegree, 45 * kDegree);
    for (float velocity : {10.0f, -10.0f})
    {
        hinge->SetMotor(velocity, GetParam());
        float furthest = 0.0f;
        for (int i = 0; i < 400; i++)
        {
            Run(1, kWorldStep);
            furthest = std::max(furthest, static_cast<float>(std::fabs(hinge->GetPosition())));
        }
        // It may pass the stop by the motor's turn in the step that reaches it, no more.
        EXPECT_LT(furthest, 45 * kDegree + std::fabs(velocity) * kWorldStep)
            << GetParam() << " at " << velocity;
        EXPECT_NEAR(std::fabs(hinge->GetPosition()), 45 * kDegree, 1 * kDegree) << GetParam();
    }
}

TEST_P(Stops, APrismaticStopHoldsAgainstAPush)
{
    GCPtr<Body> slider = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Prismatic> joint(new Prismatic(mySimulator.get(), slider, GCPtr<Body>(), Vector(1, 0, 0)));
    joint->SetLimits(-1.0f, 1.0f);
    for (int i = 0; i < 400; i++)
    {
        slider->AddForce(Vector(GetParam(), 0, 0));
        Run(1, kWorldStep);
    }
    EXPECT_NEAR(slider->GetPosition().x, 1.0f, 0.01f) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(MotorForces, Stops, ::testing::Values(100.0f, 1000.0f, 10000.0f));

// A limb on a powered cardan (as genomes make cardan and bend-twist joints) driven with the
// strongest input past its limit of 1 radian, gravity pulling it further: the hard drive holds
// it at the limit.
struct PoweredCase
{
    const char* myName;
    bool myAboutY; // the motor of the second drive angle
    double myInput;
};

class PoweredStops : public WorldTest, public ::testing::WithParamInterface<PoweredCase>
{
};

TEST_P(PoweredStops, HoldTheLimbAtItsLimit)
{
    const PoweredCase& c = GetParam();
    GCPtr<Body> hip = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 10, 0));
    GCPtr<Body> limb = MakeBody(true, kGeometryBox, Vector(0.4f, 0.4f, 2), Vector(0, 10, 1.5f), 5.0);
    limb->DisableContactWith(GCPtr<ContactObject>(hip));
    GCPtr<Cardan> cardan(new Cardan(mySimulator.get(), limb, hip, 0, 0, 0.5f, true));
    TransferFunctionPoweredCardanX aboutX(cardan, -1.0, 1.0);
    TransferFunctionPoweredCardanY aboutY(cardan, -1.0, 1.0);
    float furthest = 0.0f;
    for (int i = 0; i < 600; i++)
    {
        if (c.myAboutY)
            aboutY.Evaluate(c.myInput);
        else
            aboutX.Evaluate(c.myInput);
        Run(1, kWorldStep);
        furthest = std::max(furthest, TiltBetween(*hip, *limb));
    }
    EXPECT_LT(furthest, 1.05f) << c.myName;
    EXPECT_GT(TiltBetween(*hip, *limb), 0.9f) << c.myName;
    EXPECT_NEAR((limb->GetPosition() - Vector(0, 10, 0.5f)).Length(), 1.0, 0.03) << c.myName;
}

INSTANTIATE_TEST_SUITE_P(BothDriveAngles, PoweredStops,
                         ::testing::Values(PoweredCase{"up", false, 1.0}, PoweredCase{"down", false, -1.0},
                                           PoweredCase{"left", true, 1.0}, PoweredCase{"right", true, -1.0}),
                         [](const auto& info) { return std::string(info.param.myName); });

// A ball thrown at 10 units a second onto a fixed box, with no gravity, leaves it at the speed
// that its material's restitution gives; the box keeps the simulator's own material.
class Bounces : public WorldTest, public ::testing::WithParamInterface<float>
{
protected:
    Bounces() { mySimulator->SetGravity(Vector()); }

    // The speed at which the ball leaves, once its contact is over.
    float Throw(const GCPtr<Body>& ball)
    {
        ball->SetLinearVelocity(Vector(0, -10, 0));
        Run(200, kWorldStep);
        return ball->GetLinearVelocity().y;
    }
};

TEST_P(Bounces, ABallLeavesAtItsRestitution)
{
    float restitution = GetParam();
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 1.5f, 0));
    ball->SetFriction(200, 0.5, 0, 0, restitution, 0);
    float leaving = Throw(ball);
    // The push out of the ground is never faster than this, bouncing or not.
    EXPECT_NEAR(leaving, std::max(10.0f * restitution, 1.0f), restitution > 0.0f ? 0.5f : 1.0f)
        << restitution;
}

// Between two bodies of materials of their own, the pair takes the set of the material made
// last (each new material sets its pairs with all older ones).
TEST_P(Bounces, ThePairOfTwoMaterialsTakesTheNewerOnesRestitution)
{
    float restitution = GetParam();
    GCPtr<Body> floor = MakeFloor();
    floor->SetFriction(200, 0.5, 0, 0, 0.0, 0);
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 1.5f, 0));
    ball->SetFriction(200, 0.5, 0, 0, restitution, 0);
    EXPECT_NEAR(Throw(ball), std::max(10.0f * restitution, 1.0f), restitution > 0.0f ? 0.5f : 1.0f)
        << restitution;
}

INSTANTIATE_TEST_SUITE_P(Restitutions, Bounces, ::testing::Values(0.0f, 0.3f, 0.5f, 1.0f));

// Under gravity, dropped from 1.5 with restitution 1, a ball comes back up to nearly its height.
TEST_F(WorldTest, AFullyElasticBallBouncesBackToItsHeight)
{
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 2.0f, 0));
    ball->SetFriction(200, 0.5, 0, 0, 1.0, 0);
    float highest = 0.0f;
    bool landed = false;
    for (int i = 0; i < 250; i++)
    {
        Run(1, kWorldStep);
        landed = landed || ball->GetLinearVelocity().y > 0.0f;
        if (landed)
            highest = std::max(highest, ball->GetPosition().y);
    }
    EXPECT_TRUE(landed);
    EXPECT_GT(highest, 1.85f);
    EXPECT_LE(highest, 2.0f + 1e-3f);
}
