// A simulator made current for one test, with helpers to make bodies and run world steps.
#pragma once

#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PhysicsTesting
{
// The corners of the box from (-halfX, low, -halfZ) to (halfX, high, halfZ), for hulls.
inline std::vector<Vector> BoxCorners(float halfX, float low, float high, float halfZ)
{
    std::vector<Vector> corners;
    for (float x : {-halfX, halfX})
        for (float y : {low, high})
            for (float z : {-halfZ, halfZ})
                corners.emplace_back(x, y, z);
    return corners;
}

// A test name's part for the masses of the tables: "mass0_1", "mass1", "mass10000".
inline std::string MassName(double mass)
{
    return "mass" + (mass < 1.0 ? std::string("0_1") : std::to_string(static_cast<int>(mass)));
}

class SimulatorTest : public ::testing::Test
{
protected:
    SimulatorTest() : mySimulator(std::make_unique<KarmaSimulator>())
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
    }
    ~SimulatorTest() override
    {
        KarmaSimulator::ourCurrent = nullptr;
        mySimulator.reset();
    }

    GCPtr<Body> MakeBody(bool dynamic, int shape, const Vector& dimensions, const Vector& position,
                         double density = 1.0)
    {
        return GCPtr<Body>(
            new Body(mySimulator.get(), dynamic, dimensions, position, Quatn(), shape, density));
    }

    // The floor: a fixed box whose top face is the plane y = 0.
    GCPtr<Body> MakeFloor() { return MakeBody(false, kGeometryBox, Vector(100, 2, 100), Vector(0, -1, 0)); }

    // World updates of dt seconds each, with the callbacks delivered after every one.
    void Run(int updates, double dt = 0.01)
    {
        for (int i = 0; i < updates; i++)
        {
            mySimulator->Step(dt);
            mySimulator->ProcessCallbacks();
        }
    }

    Testing::ScopedStore myStore;
    std::unique_ptr<KarmaSimulator> mySimulator;
};

// The step a world takes by default, and the gravity and constraint rates it sets.
inline constexpr double kWorldStep = 0.005;

// A simulator set as a world sets it, for bodies that must behave as they do in a world.
class WorldTest : public SimulatorTest
{
protected:
    WorldTest()
    {
        mySimulator->SetGravity(Vector(0, -150, 0));
        mySimulator->SetEpsilon(0.01f);
        mySimulator->SetGamma(0.5f);
    }

    // A flat soup of squares by squares squares of the spacing, centred on the origin in the
    // plane y = 0, each square two triangles facing up, as a user builds a grid.
    GCPtr<Polysoup> MakeGridSoup(int squares, float spacing)
    {
        const float half = 0.5f * squares * spacing;
        std::vector<Vector> vertices;
        std::vector<int> indices;
        for (int j = 0; j <= squares; j++)
            for (int i = 0; i <= squares; i++)
                vertices.emplace_back(-half + i * spacing, 0.0f, -half + j * spacing);
        for (int j = 0; j < squares; j++)
        {
            for (int i = 0; i < squares; i++)
            {
                int a = j * (squares + 1) + i;
                int c = a + squares + 1;
                indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
            }
        }
        return GCPtr<Polysoup>(
            new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), vertices, indices));
    }

    // The shapes a body can have, each resting with its centre 0.5 above a level ground: a
    // ball, a 2 by 1 by 2 box, a lying cylinder and capsule, the hull of a 2 by 1 by 2 box's
    // corners (as genome body solids are; it collides as a box), a hull of the same base whose
    // top is 1.8 by 1.8 (a hull that is no box), the box's hull with one top corner a thousandth
    // lower (no box either, so it collides as the hull of a box did before hulls of boxes were
    // boxes) and a composite of two unit boxes side by side.
    GCPtr<Body> MakeShape(const std::string& shape, const Vector& at, double density = 1.0)
    {
        if (shape == "hull" || shape == "frustum" || shape == "nudged")
        {
            std::vector<Vector> corners = BoxCorners(1.0f, -0.5f, 0.5f, 1.0f);
            // Corners 2, 3, 6 and 7 are the top ones.
            for (int top : {2, 3, 6, 7})
            {
                if (shape == "frustum")
                    corners[top] = Vector(corners[top].x * 0.9f, corners[top].y, corners[top].z * 0.9f);
            }
            if (shape == "nudged")
                corners[7].y -= 0.001f;
            return GCPtr<Body>(
                new Body(mySimulator.get(), true, Vector(1, 1, 1), at, Quatn(), corners, density));
        }
        if (shape == "composite")
        {
            std::vector<GCPtr<Geometry>> members;
            for (float x : {-0.5f, 0.5f})
                members.emplace_back(new Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(x, 0, 0),
                                                  Quatn(), kGeometryBox, ""));
            return GCPtr<Body>(new Body(mySimulator.get(), true, at, Quatn(), members, density));
        }
        if (shape == "sphere")
            return MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), at, density);
        if (shape == "cylinder")
            return MakeBody(true, kGeometryCylinder, Vector(1, 0, 1), at, density);
        if (shape == "capsule")
            return MakeBody(true, kGeometryCapsule, Vector(1, 0, 1), at, density);
        return MakeBody(true, kGeometryBox, Vector(2, 1, 2), at, density);
    }

    struct DropResult
    {
        Vector myRest;
        float mySpeed = 0.0f;
        float myHighest = 0.0f;
        bool myFinite = true;
    };

    // Drops the shape with its lowest point the height above y = 0 and lets it settle for three
    // seconds after it would have landed.
    DropResult Drop(const std::string& shape, float height, const Vector& at = Vector(0.3f, 0, 0.2f))
    {
        GCPtr<Body> body = MakeShape(shape, at + Vector(0, 0.5f + height, 0));
        DropResult result;
        result.myHighest = body->GetPosition().y;
        int steps = static_cast<int>((std::sqrt(2.0 * height / 150.0) + 3.0) / kWorldStep);
        for (int i = 0; i < steps; i++)
        {
            Run(1, kWorldStep);
            Vector p = body->GetPosition();
            result.myFinite =
                result.myFinite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            // The first step's own fall is not a rise.
            if (i > 0)
                result.myHighest = std::max(result.myHighest, p.y);
        }
        result.myRest = body->GetPosition();
        result.mySpeed = body->GetLinearVelocity().Length();
        body.DeleteObject();
        return result;
    }

    static void ExpectRested(const DropResult& r, const std::string& shape, float height,
                             float restHeight = 0.5f)
    {
        std::string what = shape + " from " + std::to_string(height);
        EXPECT_TRUE(r.myFinite) << what;
        EXPECT_NEAR(r.myRest.y, restHeight, 0.03f) << what;
        // A lying cylinder or capsule has nothing to stop it rolling but a little drag.
        EXPECT_LT(r.mySpeed, 0.1f) << what;
        EXPECT_LE(r.myHighest, restHeight + height + 1e-3f) << what;
        // Dropped level onto level ground, nothing pushes it sideways.
        EXPECT_LT(std::hypot(r.myRest.x - 0.3f, r.myRest.z - 0.2f), 0.5f) << what;
    }
};

inline const char* const kBodyShapes[] = {"sphere", "box",     "cylinder", "capsule",
                                          "hull",   "frustum", "composite"};

// Records every contact report and every delivery turn.
class RecordingCallback : public ContactObject::ContactCallback
{
public:
    explicit RecordingCallback(std::vector<std::pair<RecordingCallback*, ContactObject*>>* order = nullptr)
        : myOrder(order)
    {
    }
    void Release() override { myReleased++; }
    void NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact*, int count) override
    {
        myContacts++;
        myPoints += count;
        myLastOther = other.Get();
        if (myOrder)
            myOrder->push_back({this, other.Get()});
    }
    void DoCallback() override { myDeliveries++; }

    std::vector<std::pair<RecordingCallback*, ContactObject*>>* myOrder;
    int myReleased = 0;
    int myContacts = 0;
    int myPoints = 0;
    int myDeliveries = 0;
    ContactObject* myLastOther = nullptr;
};
} // namespace PhysicsTesting
