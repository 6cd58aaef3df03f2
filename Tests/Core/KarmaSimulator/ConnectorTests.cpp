#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "Core/KarmaSimulator/Motors.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using PhysicsTesting::SimulatorTest;

namespace
{
// The angle of a unit quaternion's turn.
float TurnAngle(const Quatn& q)
{
    return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w)));
}
} // namespace

class Connectors : public SimulatorTest
{
protected:
    Connectors() { mySimulator->SetGravity(Vector()); }
};

TEST_F(Connectors, HingeMotorTurnsAtItsVelocityAboutItsAxis)
{
    GCPtr<Body> wheel = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Hinge> hinge(new Hinge(mySimulator.get(), wheel, GCPtr<Body>(), Vector(0, 0, 0), Vector(0, 1, 0)));
    hinge->SetMotor(1.0f, 1000.0f);
    Run(50);
    EXPECT_NEAR(std::fabs(hinge->GetPosition()), 0.5, 0.03);
    Vector spin = wheel->GetAngularVelocity();
    EXPECT_NEAR(std::fabs(spin.y), 1.0f, 0.02f);
    EXPECT_NEAR(spin.x, 0.0f, 1e-3f);
    EXPECT_NEAR(wheel->GetPosition().Length(), 0.0f, 1e-3f);
}

TEST_F(Connectors, HingeLimitsStopTheMotor)
{
    GCPtr<Body> door = MakeBody(true, kGeometryBox, Vector(1, 1, 0.1f), Vector(0.5f, 0, 0));
    GCPtr<Hinge> hinge(new Hinge(mySimulator.get(), door, GCPtr<Body>(), Vector(0, 0, 0), Vector(0, 1, 0)));
    hinge->SetLimits(-0.3f, 0.3f);
    hinge->SetMotor(2.0f, 1000.0f);
    Run(100);
    EXPECT_NEAR(std::fabs(hinge->GetPosition()), 0.3, 0.03);
    hinge->SetMotor(-2.0f, 1000.0f);
    Run(100);
    EXPECT_NEAR(std::fabs(hinge->GetPosition()), 0.3, 0.03);
}

TEST_F(Connectors, PrismaticLimitsHoldASlidingBody)
{
    mySimulator->SetGravity(Vector(0, -9.81f, 0));
    GCPtr<Body> slider = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Prismatic> joint(new Prismatic(mySimulator.get(), slider, GCPtr<Body>(), Vector(0, 1, 0)));
    joint->SetLimits(-1.0f, 1.0f);
    Run(200);
    Vector at = slider->GetPosition();
    EXPECT_NEAR(std::fabs(at.y), 1.0f, 0.05f);
    EXPECT_NEAR(at.x, 0.0f, 1e-3f);
    EXPECT_NEAR(at.z, 0.0f, 1e-3f);
}

TEST_F(Connectors, BallAndSocketKeepsThePendulumLength)
{
    mySimulator->SetGravity(Vector(0, -9.81f, 0));
    GCPtr<Body> anchor = MakeBody(false, kGeometryBox, Vector(0.2f, 0.2f, 0.2f), Vector(0, 0, 0));
    GCPtr<Body> bob = MakeBody(true, kGeometrySphere, Vector(0.2f, 0, 0), Vector(2, 0, 0));
    GCPtr<BallAndSocket> joint(new BallAndSocket(mySimulator.get(), bob, anchor, 0, 0, 0));
    for (int i = 0; i < 10; i++)
    {
        Run(20);
        EXPECT_NEAR(bob->GetPosition().Length(), 2.0f, 0.03f);
    }
    EXPECT_LT(bob->GetPosition().y, -0.5f);
}

namespace
{
const char* const kSoftLimitSettings[6] = {
    "Skeletal_SoftLimitRadialStiffness", "Skeletal_SoftLimitTwistStiffness",
    "Skeletal_SoftLimitSwingStiffness",  "Skeletal_SoftLimitRadialDamping",
    "Skeletal_SoftLimitTwistDamping",    "Skeletal_SoftLimitSwingDamping"};

// Every soft limit of the rods made from now on stiff, but the one named soft (its stiffness
// and damping back at the default 1).
void SetStiffRods(const std::string& soft = "")
{
    for (int i = 0; i < 6; i++)
    {
        std::string name = kSoftLimitSettings[i];
        bool isSoft = !soft.empty() && name.find(soft) != std::string::npos;
        Config::SetValue<double>(name, isSoft ? 1.0 : (i < 3 ? 1e5 : 1e3));
    }
}
} // namespace

TEST_F(Connectors, RodCarriesTheParentWithTheChild)
{
    SetStiffRods();
    GCPtr<Body> parent = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(2, 0, 0));
    GCPtr<Body> child = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Rod> rod(new Rod(mySimulator.get(), parent, child));
    child->SetLinearVelocity(Vector(0, 0, 1));
    Run(100);
    // The pair turns as one: the parent stays where it was in the child's frame.
    Vector offset = parent->GetPosition() - child->GetPosition();
    Quatn q = child->GetRotation();
    offset.Rotate(Quatn(q.w, -q.x, -q.y, -q.z));
    EXPECT_NEAR(offset.x, 2.0f, 0.02f);
    EXPECT_NEAR(offset.y, 0.0f, 0.02f);
    EXPECT_NEAR(offset.z, 0.0f, 0.02f);
    EXPECT_GT(TurnAngle(child->GetRotation()), 0.1f);
    EXPECT_GT(child->GetPosition().z, 0.3f);
}

// A fixed parent at the origin holds a box by a rod at (2, 0, 0), spun about the rod and
// pushed sideways: each soft limit lets the box go its own way, and only that one; none lets
// it leave its distance from the parent.
struct SoftRodCase
{
    const char* mySoft;
    float myDrop;  // how far below y = 0 the box's centre ends, at least (-1: not at all)
    float mySway;  // how far along z, at least (-1: not at all)
    float myTwist; // the turn about the rod's x axis, radians, at least (-1: not at all)
};

class SoftRods : public Connectors, public ::testing::WithParamInterface<SoftRodCase>
{
};

TEST_P(SoftRods, OnlyTheSoftLimitGives)
{
    const SoftRodCase& c = GetParam();
    SetStiffRods(c.mySoft);
    mySimulator->SetGravity(Vector(0, -9.81f, 0));
    GCPtr<Body> parent = MakeBody(false, kGeometryBox, Vector(0.2f, 0.2f, 0.2f), Vector(0, 0, 0));
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(2, 0, 0));
    parent->DisableContactWith(GCPtr<ContactObject>(box));
    GCPtr<Rod> rod(new Rod(mySimulator.get(), parent, box));
    box->SetAngularVelocity(Vector(10, 0, 0));
    box->SetLinearVelocity(Vector(0, 0, 5));
    Run(100);
    Vector at = box->GetPosition();
    float drop = -at.y;
    float sway = std::fabs(at.z);
    EXPECT_NEAR(at.Length(), 2.0f, 0.05f) << "the rod's length with " << c.mySoft;
    Quatn q = box->GetRotation();
    float twist = 2.0f * std::atan2(std::fabs(q.x), std::fabs(q.w));
    auto expect = [&](float measured, float least, const char* what)
    {
        if (least < 0.0f)
            EXPECT_LT(measured, 0.15f) << what << " with " << c.mySoft;
        else
            EXPECT_GT(measured, least) << what << " with " << c.mySoft;
    };
    expect(drop, c.myDrop, "drop");
    expect(sway, c.mySway, "sway");
    expect(twist, c.myTwist, "twist");
}

INSTANTIATE_TEST_SUITE_P(Connectors, SoftRods,
                         ::testing::Values(SoftRodCase{"None", -1.0f, -1.0f, -1.0f},
                                           SoftRodCase{"Radial", -1.0f, 0.5f, -1.0f},
                                           SoftRodCase{"Swing", 1.0f, -1.0f, -1.0f},
                                           SoftRodCase{"Twist", -1.0f, -1.0f, 0.5f}));

TEST_F(Connectors, KeepOnLineAndNoRotateConstrainTheParent)
{
    mySimulator->SetGravity(Vector(0, -9.81f, 0));
    GCPtr<Body> bead = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<KeepOnLine> line(new KeepOnLine(mySimulator.get(), bead, GCPtr<Body>(), Vector(1, 1, 0)));
    GCPtr<NoRotate> still(new NoRotate(mySimulator.get(), bead, GCPtr<Body>()));
    bead->SetAngularVelocity(Vector(0, 0, 3));
    Run(100);
    Vector at = bead->GetPosition();
    EXPECT_LT(at.y, -0.5f);
    EXPECT_NEAR(at.x, at.y, 0.03f);
    EXPECT_NEAR(at.z, 0.0f, 0.01f);
    EXPECT_LT(TurnAngle(bead->GetRotation()), 0.02f);
}

TEST_F(Connectors, AConnectorToAParentThatHasGoneIsRefused)
{
    GCPtr<Body> parent = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    parent.DeleteObject();
    EXPECT_EQ(Testing::MessageOf([&] { GCPtr<Rod>(new Rod(mySimulator.get(), parent, GCPtr<Body>())); }),
              "Bad GCPtr dereference");
    EXPECT_TRUE(mySimulator->GetObjects().empty());
}

TEST_F(Connectors, FixedPathCarriesTheBodyThereAndBack)
{
    GCPtr<Body> lift = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<FixedPath> path(
        new FixedPath(mySimulator.get(), lift, GCPtr<Body>(), 1.0f, 0.5f, 0.0f, Vector(0, 4, 0)));
    EXPECT_TRUE(lift->IsStatic());
    Run(50);
    float halfway = lift->GetPosition().y;
    EXPECT_GT(halfway, 1.0f);
    EXPECT_LT(halfway, 3.0f);
    Run(50);
    EXPECT_NEAR(lift->GetPosition().y, 4.0f, 0.1f);
    Run(100);
    EXPECT_NEAR(lift->GetPosition().y, 0.0f, 0.1f);
    EXPECT_NEAR(lift->GetPosition().x, 0.0f, 1e-3f);

    EXPECT_NE(Testing::MessageOf(
                  [&]
                  {
                      GCPtr<FixedPath>(new FixedPath(mySimulator.get(), lift, GCPtr<Body>(), 0.0f, 0.5f, 0.0f,
                                                     Vector(1, 0, 0)));
                  }),
              "(no exception)");
    path.DeleteObject();
    Run(5);
}

using Motors = Connectors;

TEST_F(Motors, PoweredHingeDrivesTheChildToTheTargetAngle)
{
    GCPtr<Body> base = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0), 1000.0);
    GCPtr<Body> arm = MakeBody(true, kGeometryBox, Vector(1, 0.2f, 0.2f), Vector(0, 0, 1));
    GCPtr<Hinge> hinge(new Hinge(mySimulator.get(), base, arm, Vector(0, 0, 0.5f), Vector(1, 0, 0)));
    TransferFunctionPoweredHinge motor(hinge, -1.0, 1.0);
    // Inputs of 0.75 and 0.25 ask for half a radian one way and then the other.
    double reached[2];
    for (int k = 0; k < 2; k++)
    {
        for (int i = 0; i < 200; i++)
        {
            motor.Evaluate(k == 0 ? 0.75 : 0.25);
            Run(1);
        }
        reached[k] = hinge->GetPosition();
        EXPECT_GT(std::fabs(reached[k]), 0.3) << k;
        EXPECT_LT(std::fabs(reached[k]), 0.55) << k;
    }
    EXPECT_LT(reached[0] * reached[1], 0.0);
    hinge.DeleteObject();
    EXPECT_EQ(Testing::MessageOf([&] { motor.Evaluate(0.5); }), "Bad GCPtr dereference");
}

TEST_F(Motors, PoweredCardanTurnsTheParentWithinItsRate)
{
    myStore.SetVariable("MaxAngularVelocity", VariantMap::NonVariant<double>(5.0));
    GCPtr<Body> child = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Body> limb = MakeBody(true, kGeometryBox, Vector(0.2f, 0.2f, 1), Vector(0, 0, 1));
    limb->DisableContactWith(GCPtr<ContactObject>(child));
    GCPtr<Cardan> cardan(new Cardan(mySimulator.get(), limb, child, 0, 0, 0.5f, true));
    TransferFunctionPoweredCardanX motor(cardan, -0.5, 0.5);
    float previous = 0.0f;
    for (int i = 0; i < 300; i++)
    {
        motor.Evaluate(1.0);
        Run(1);
        float angle = TurnAngle(limb->GetRotation());
        // 5 degrees per evaluation at most, with some slack for the spring.
        EXPECT_LT(angle - previous, 0.12f) << i;
        previous = angle;
    }
    EXPECT_NEAR(TurnAngle(limb->GetRotation()), 0.5f, 0.05f);
    EXPECT_NEAR((limb->GetPosition() - Vector(0, 0, 0.5f)).Length(), 0.5f, 0.02f);
}

TEST_F(Motors, IntrusionSensorReadsItsBodysContactCallbacks)
{
    struct Holding : ContactObject::ContactCallback
    {
        bool HasContacts() override { return myHolding; }
        bool myHolding = false;
    } callback;
    GCPtr<Body> sensor = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    AccumulatorFunctionIntrusionSensor accumulator(sensor);
    EXPECT_EQ(accumulator.Update(), 0.0);
    callback.SetObject(sensor);
    EXPECT_EQ(accumulator.Update(), 0.0);
    callback.myHolding = true;
    EXPECT_EQ(accumulator.Update(), 1.0);
    sensor.DeleteObject();
    EXPECT_EQ(Testing::MessageOf([&] { accumulator.Update(); }), "Bad GCPtr dereference");
}

// The world's clock is a sum of steps, so a world step of one sub-step arrives as, say,
// 0.010000000000000009 s. The rounding must not reach the kit as a step of its own: the joint
// corrections, divided by a step of 1e-17 s, would fling the limb away.
TEST_F(Motors, RoundingOfTheWorldClockDoesNotFlingAHeldLimb)
{
    GCPtr<Body> hip = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Body> limb = MakeBody(true, kGeometryBox, Vector(0.2f, 0.2f, 1), Vector(0, 0, 1));
    GCPtr<Cardan> cardan(new Cardan(mySimulator.get(), limb, hip, 0, 0, 0.5f, true));
    cardan->SetXAngle(0.3f);
    Run(50);
    for (double rounded : {0.010000000000000009, 0.010000000000000002, 0.0099999999999999985, 0.025})
    {
        Run(3, rounded);
        // The drive holds the limb to a few radians per second of jitter; a flung one spins at
        // 1e11 and more.
        EXPECT_LT(limb->GetAngularVelocity().Length(), 50.0f) << rounded;
        EXPECT_LT((limb->GetPosition() - Vector(0, 0, 0.5f)).Length(), 0.6f) << rounded;
    }
}
