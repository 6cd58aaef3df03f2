/*
 * Runs bodies in a live simulator and checks where they end up, what they report and which
 * requests they refuse. The first group lets movable bodies fall, travel and turn; the second
 * covers fixed bodies, which are placed directly and do not respond to forces; the third covers
 * the shapes and masses bodies are built from. The three fixture names are aliases of one class
 * and serve to sort the tests into suites. Run advances the world in steps of 0.01 s and also
 * delivers pending callbacks, so outcomes are read after it returns.
 */
#include "PhysicsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using PhysicsTesting::SimulatorTest;
using ::testing::HasSubstr;

using BodyMotion = SimulatorTest;

// Looks at the box twice: after 0.1 s, when it must be falling, and after 4 s more, when it must
// lie still. Its centre then sits half its height, 0.5, above the floor's top at y = 0.
TEST_F(BodyMotion, FallsUnderGravityAndComesToRestOnTheFloor)
{
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 3, 0));
    Run(10);
    float early = box->GetPosition().y;
    EXPECT_LT(early, 3.0f);
    EXPECT_LT(box->GetLinearVelocity().y, -0.5f);

    Run(400);
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.05f);
    EXPECT_LT(box->GetLinearVelocity().Length(), 0.05f);
    EXPECT_NEAR(floor->GetPosition().y, -1.0f, 1e-6f);
}

TEST_F(BodyMotion, RestsOnAPlaneTurnedToFaceUp)
{
    // The plane's solid side is its local -z; a quarter turn about x makes that -y.
    const float half = std::numbers::sqrt2_v<float> / 2.0f;
    double density = 1.0;
    // With w first, this is a turn of -90 degrees about x, since the cosine and sine of 45 degrees
    // are both half. It takes local +z to +y, leaving the open side up.
    GCPtr<Body> plane(new Body(mySimulator.get(), false, Vector(), Vector(0, 0, 0), Quatn(half, -half, 0, 0),
                               kGeometryPlane, density));
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(3, 4, 0), Vector(0, 10, 0));
    Run(400);
    // The sphere's radius is the length of its dimensions.
    EXPECT_NEAR(ball->GetPosition().y, 5.0f, 0.05f);
}

TEST_F(BodyMotion, MoveToArrivesAndReportsAfterTheStep)
{
    mySimulator->SetGravity(Vector());
    // Counts the calls as well as keeping the target, so that a report made twice is noticed.
    struct Arrival : Body::ArrivedCallback
    {
        void Fire(const Vector& target) override
        {
            myCount++;
            myTarget = target;
        }
        int myCount = 0;
        Vector myTarget;
    } arrival;
    GCPtr<Body> body = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 0, 0));
    body->SetLinearVelocityDamping(2.0f);
    arrival.SetBody(body);
    body->MoveTo(Vector(2, 0, 0), Vector(200, 200, 200), 0.05f);
    // Steps by hand instead of through Run, which would deliver the callback in the same call.
    // That lets the loop show that Step never fires it and ProcessCallbacks does. The limit of
    // 2000 steps, 20 s, ends the test if the body never arrives.
    for (int i = 0; i < 2000 && arrival.myCount == 0; i++)
    {
        mySimulator->Step(0.01);
        EXPECT_EQ(arrival.myCount, 0);
        mySimulator->ProcessCallbacks();
    }
    EXPECT_EQ(arrival.myCount, 1);
    EXPECT_EQ(arrival.myTarget, Vector(2, 0, 0));
    // Leaves a little room beyond the 0.05 given to MoveTo, as the body may stop that far from the
    // target.
    EXPECT_NEAR(body->GetPosition().x, 2.0f, 0.06f);
    // Arrival must stop the body outright. With gravity off, any speed left over would carry it on
    // past the target.
    EXPECT_EQ(body->GetLinearVelocity(), Vector());
    Run(10);
    EXPECT_EQ(arrival.myCount, 1);
    // Unties the callback from the body while both locals are still in scope.
    arrival.Detach();
}

TEST_F(BodyMotion, RotateToTurnsAndReports)
{
    mySimulator->SetGravity(Vector());
    struct Turn : Body::TurnedCallback
    {
        void Fire(const Quatn&) override { myCount++; }
        int myCount = 0;
    } turn;
    GCPtr<Body> body = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    body->SetAngularVelocityDamping(4.0f);
    turn.SetBody(body);
    const float angle = 1.0f;
    // A turn of 1 radian about y: w is cos 0.5, about 0.878, and y is sin 0.5, about 0.479.
    Quatn target(std::cos(angle / 2), 0, std::sin(angle / 2), 0);
    body->RotateTo(target, 30.0f, 0.02f);
    Run(3000);
    EXPECT_EQ(turn.myCount, 1);
    Quatn q = body->GetRotation();
    // q and -q describe the same turn, hence the absolute value of the dot product. It equals the
    // cosine of half the angle between the two, so 0.999 still allows about 0.09 radians of error.
    EXPECT_NEAR(std::abs(q.w * target.w + q.y * target.y + q.x * target.x + q.z * target.z), 1.0f, 1e-3f);
    turn.Detach();
}

TEST_F(BodyMotion, ConstantVelocityHoldsAgainstGravity)
{
    GCPtr<Body> body = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 0, 0));
    body->SetConstantLinearVelocity(Vector(1, 0, 0));
    Run(100);
    // 100 steps of 0.01 s at speed 1 cover a distance of 1.
    EXPECT_NEAR(body->GetPosition().x, 1.0f, 0.05f);
    body->CancelConstantLinearVelocity();
    Run(10);
    EXPECT_LT(body->GetLinearVelocity().y, -0.5f);
}

using FixedBodies = SimulatorTest;

// The wall fills x from 9 to 11, so a move to its centre must be refused and leave the mover where
// it was. The ghost has the same size but is not solid, and the same kind of move succeeds.
TEST_F(FixedBodies, NeverMoveIntoASolidButIntoAnIntrusionObject)
{
    GCPtr<Body> wall = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(10, 0, 0));
    GCPtr<Body> ghost = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(-10, 0, 0));
    ghost->SetSolidity(false);
    GCPtr<Body> mover = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));

    EXPECT_FALSE(mover->SetPosition(Vector(10, 0, 0)));
    EXPECT_EQ(mover->GetPosition(), Vector(0, 0, 0));
    EXPECT_TRUE(mover->SetPosition(Vector(-10, 0, 0)));
    EXPECT_EQ(mover->GetPosition(), Vector(-10, 0, 0));
    EXPECT_TRUE(mover->SetPosition(Vector(0, 5, 0)));
    // Its model moved with it: the wall's old spot is free again and the new one is taken.
    EXPECT_DOUBLE_EQ(mySimulator->RayDistance(Vector(0, 10, 0), Vector(0, -10, 0)), 4.5);
}

TEST_F(FixedBodies, IgnoreMotionAndHaveNoMass)
{
    GCPtr<Body> body = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    body->SetLinearVelocity(Vector(1, 0, 0));
    body->AddForce(Vector(100, 0, 0));
    // On a fixed body this is ignored without an exception, and the mass still reads 0 below.
    body->SetMass(5.0f);
    Run(10);
    EXPECT_EQ(body->GetPosition(), Vector(0, 0, 0));
    EXPECT_EQ(body->GetLinearVelocity(), Vector());
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_TRUE(body->IsStatic());
    EXPECT_EQ(body->GetMaterial(), mySimulator->myStaticMaterial);
}

using BodyShapes = SimulatorTest;

TEST_F(BodyShapes, ShapeCodesGiveTheirKitShapes)
{
    struct Case
    {
        int code;
        Vector dimensions;
        Physics::Shape::Kind kind;
        // Only x and z are compared, and a negative z skips that comparison. The sphere needs
        // this: its x is the radius, 5 for (3, 4, 0). For the cylinder and capsule x is half of
        // the first dimension, 2 / 2 = 1, z is the length, and the 9 has no effect on either.
        Physics::Vec3 size;
    };
    const Case cases[] = {
        {kGeometryBox, Vector(1, 2, 3), Physics::Shape::Kind::Box, {1, 2, 3}},
        {kGeometrySphere, Vector(3, 4, 0), Physics::Shape::Kind::Sphere, {5, 0, -1}},
        {kGeometryCylinder, Vector(2, 9, 5), Physics::Shape::Kind::Cylinder, {1, 0, 5}},
        {kGeometryCapsule, Vector(2, 9, 5), Physics::Shape::Kind::Capsule, {1, 0, 5}},
        {kGeometryBoxHull, Vector(2, 2, 2), Physics::Shape::Kind::Convex, {0, 0, 0}},
        {kGeometryNone, Vector(2, 2, 2), Physics::Shape::Kind::Null, {0, 0, 0}},
        {8, Vector(2, 2, 2), Physics::Shape::Kind::Null, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        GCPtr<Geometry> geometry(
            new Geometry(mySimulator.get(), c.dimensions, Vector(), Quatn(), c.code, ""));
        // Kind Null in the table stands for no shape object at all, both for kGeometryNone and for
        // the unknown code 8. The loop has to move on here, as the checks below dereference the
        // pointer.
        if (c.kind == Physics::Shape::Kind::Null)
        {
            EXPECT_EQ(geometry->myGeometry, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(geometry->myGeometry, nullptr) << c.code;
        EXPECT_EQ(geometry->myGeometry->GetKind(), c.kind) << c.code;
        if (c.kind != Physics::Shape::Kind::Convex)
        {
            EXPECT_NEAR(geometry->myGeometry->GetSize().x, c.size.x, 1e-6) << c.code;
            if (c.size.z >= 0.0)
            {
                EXPECT_NEAR(geometry->myGeometry->GetSize().z, c.size.z, 1e-6) << c.code;
            }
        }
        else
        {
            // A hull is judged by its points instead of a size: a box has 8 corners.
            EXPECT_EQ(geometry->myGeometry->GetHullPoints().size(), 8u);
        }
    }
}

TEST_F(BodyShapes, MassFollowsDensityAndVolume)
{
    GCPtr<Body> box = MakeBody(true, kGeometryBox, Vector(1, 2, 3), Vector(), 2.0);
    // Volume 1 * 2 * 3 = 6 at density 2 gives 12. SetMass then replaces that figure, whatever the
    // density was.
    EXPECT_NEAR(box->GetMass(), 12.0f, 1e-4f);
    box->SetMass(3.0f);
    EXPECT_FLOAT_EQ(box->GetMass(), 3.0f);
}

TEST_F(BodyShapes, NonPositiveDensitiesAndMassesAreRefused)
{
    // NaN is listed because every ordering comparison with it is false: a guard that refuses
    // density <= 0 would let it through, while one that demands density > 0 stops it.
    for (double density : {0.0, -1.0, std::nan("")})
    {
        EXPECT_THAT(
            Testing::MessageOf([&] { MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(), density); }),
            HasSubstr("density"))
            << density;
    }
    // A refused body must not stay registered with the simulator half made.
    EXPECT_TRUE(mySimulator->GetObjects().empty());
    GCPtr<Body> body = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector());
    for (float mass : {0.0f, -2.0f})
        EXPECT_THAT(Testing::MessageOf([&] { body->SetMass(mass); }), HasSubstr("mass")) << mass;
    // The refused values leave the mass from construction in place: unit volume at the default
    // density, so 1.
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
}

TEST_F(BodyShapes, AnAggregateCollidesWithEachMember)
{
    std::vector<GCPtr<Geometry>> parts = {
        GCPtr<Geometry>(
            new Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(-2, 0, 0), Quatn(), kGeometryBox, "")),
        GCPtr<Geometry>(
            new Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(2, 0, 0), Quatn(), kGeometryBox, "")),
    };
    double density = 1.0;
    GCPtr<Body> body(new Body(mySimulator.get(), false, Vector(0, 0, 0), Quatn(), parts, density));
    // Each member is a unit cube, its top at 0.5, so a ray from y = 5 travels 4.5. The cubes span
    // x from -2.5 to -1.5 and from 1.5 to 2.5; the ray at x = 0 passes between them and gets -1,
    // the answer for no hit. One box around both members would have stopped it.
    EXPECT_NEAR(mySimulator->RayDistance(Vector(-2, 5, 0), Vector(-2, -5, 0)), 4.5, 1e-4);
    EXPECT_NEAR(mySimulator->RayDistance(Vector(2, 5, 0), Vector(2, -5, 0)), 4.5, 1e-4);
    EXPECT_DOUBLE_EQ(mySimulator->RayDistance(Vector(0, 5, 0), Vector(0, -5, 0)), -1.0);
    // A member of a body cannot join another aggregate.
    EXPECT_THAT(Testing::MessageOf(
                    [&] { GCPtr<Geometry>(new Geometry(mySimulator.get(), Vector(), Quatn(), {parts[0]})); }),
                HasSubstr("myInstance"));
}
