/*
 * Checks who hears of a contact and when a callback lets go of its object. Each test builds bodies
 * in the fixture's simulator, attaches recording callbacks with SetObject, steps with Run and then
 * reads the counts and last partner the callbacks kept. Both suites are aliases of one fixture, so
 * they share its helpers and differ in name alone. Attachment has to come before Run for a
 * callback to hear of those steps.
 */
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using PhysicsTesting::RecordingCallback;
using PhysicsTesting::SimulatorTest;

using ContactReports = SimulatorTest;

TEST_F(ContactReports, BothSolidObjectsAreToldInAttachmentOrder)
{
    GCPtr<Body> floor = MakeFloor();
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 2, 0));
    // Declared before the callbacks that keep its address, so it outlives them.
    std::vector<std::pair<RecordingCallback*, ContactObject*>> order;
    RecordingCallback first(&order);
    RecordingCallback second(&order);
    RecordingCallback onFloor;
    first.SetObject(ball);
    second.SetObject(ball);
    onFloor.SetObject(floor);

    // The ball's lowest point starts 1.5 above the floor, so 30 steps are too few to land.
    Run(30);
    EXPECT_EQ(first.myContacts, 0);
    Run(200);
    ASSERT_GT(first.myContacts, 0);
    EXPECT_EQ(first.myContacts, second.myContacts);
    EXPECT_GT(first.myPoints, 0);
    EXPECT_EQ(first.myLastOther, floor.Get());
    EXPECT_EQ(onFloor.myLastOther, ball.Get());
    EXPECT_EQ(onFloor.myContacts, first.myContacts);
    // Two callbacks on one ball should log in turn: first, second, first, second. Writing i + 1 <
    // size() instead of i < size() - 1 avoids unsigned wrap-around on an empty log.
    for (std::size_t i = 0; i + 1 < order.size(); i += 2)
    {
        EXPECT_EQ(order[i].first, &first);
        EXPECT_EQ(order[i + 1].first, &second);
    }
    // Deliveries count steps, not contacts: 30 + 200 = 230, including the steps in which nothing
    // touched.
    EXPECT_EQ(first.myDeliveries, 230);
    EXPECT_EQ(onFloor.myDeliveries, 230);
}

TEST_F(ContactReports, AnIntrusionObjectIsToldAloneAndLetsBodiesThrough)
{
    GCPtr<Body> ghost = MakeBody(false, kGeometryBox, Vector(4, 1, 4), Vector(0, 0, 0));
    ghost->SetSolidity(false);
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 2, 0));
    RecordingCallback onGhost;
    RecordingCallback onBall;
    onGhost.SetObject(ghost);
    onBall.SetObject(ball);
    Run(150);
    EXPECT_GT(onGhost.myContacts, 0);
    EXPECT_EQ(onGhost.myLastOther, ball.Get());
    EXPECT_EQ(onBall.myContacts, 0);
    // The ghost's underside is at y = -0.5, so a centre below -2 means the ball passed right
    // through.
    EXPECT_LT(ball->GetPosition().y, -2.0f);
}

TEST_F(ContactReports, StaticAndIntrusionPairsAmongThemselvesNeverReport)
{
    GCPtr<Body> a = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(0, 0, 0));
    GCPtr<Body> b = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(1, 0, 0));
    // Without gravity c and d stay where they overlap each other and the static boxes: d spans 0
    // to 2 in y and z, a spans -1 to 1.
    mySimulator->SetGravity(Vector());
    GCPtr<Body> c = MakeBody(true, kGeometryBox, Vector(2, 2, 2), Vector(0, 0, 1));
    GCPtr<Body> d = MakeBody(true, kGeometryBox, Vector(2, 2, 2), Vector(0, 1, 1));
    c->SetSolidity(false);
    d->SetSolidity(false);
    RecordingCallback ra, rb, rc, rd;
    ra.SetObject(a);
    rb.SetObject(b);
    rc.SetObject(c);
    rd.SetObject(d);
    Run(5);
    EXPECT_EQ(ra.myContacts + rb.myContacts, 0);
    // The intrusion objects hear of the static ones only, never of each other.
    EXPECT_GT(rc.myContacts, 0);
    EXPECT_NE(rc.myLastOther, d.Get());
    EXPECT_NE(rd.myLastOther, c.Get());
}

TEST_F(ContactReports, DisabledContactStopsTheReports)
{
    GCPtr<Body> floor = MakeFloor();
    // A radius of 0.5 at height 0.4 overlaps the floor from the start, so an enabled pair would
    // report at once.
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 0.4f, 0));
    ball->DisableContactWith(floor);
    GCPtr<Body> dead = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(9, 0, 0));
    // Copied before the deletion, to give DisableContactWith a handle whose object is gone.
    GCPtr<ContactObject> deadObject = dead;
    dead.DeleteObject();
    ball->DisableContactWith(deadObject);
    RecordingCallback onBall;
    onBall.SetObject(ball);
    Run(100);
    EXPECT_EQ(onBall.myContacts, 0);
    EXPECT_LT(ball->GetPosition().y, -1.0f);
}

using ContactCallbacks = SimulatorTest;

TEST_F(ContactCallbacks, MaterialFollowsSolidityAndStaticFlags)
{
    GCPtr<Body> body = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector());
    EXPECT_TRUE(body->IsSolid());
    EXPECT_FALSE(body->IsStatic());
    EXPECT_EQ(body->GetMaterial(), 0);
    body->SetSolidity(false);
    EXPECT_EQ(body->GetMaterial(), mySimulator->myIntrusionMaterial);
    // Intrusion outranks static: the material changes only once the body is solid again.
    body->SetStatic(true);
    EXPECT_EQ(body->GetMaterial(), mySimulator->myIntrusionMaterial);
    body->SetSolidity(true);
    EXPECT_EQ(body->GetMaterial(), mySimulator->myStaticMaterial);
    body->SetStatic(false);
    EXPECT_EQ(body->GetMaterial(), 0);
}

TEST_F(ContactCallbacks, SetObjectMovesTheCallbackAndDeletionReleasesItOnce)
{
    GCPtr<Body> a = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Body> b = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(5, 0, 0));
    struct Checking : RecordingCallback
    {
        void Release() override
        {
            RecordingCallback::Release();
            // Looked up after the base call, to record whether the list had already dropped this
            // callback when Release ran.
            const auto& list = myWatched->myContactCallbacks;
            myStillListed = std::find(list.begin(), list.end(), this) != list.end();
        }
        ContactObject* myWatched = nullptr;
        bool myStillListed = true;
    } callback;
    callback.SetObject(a);
    callback.SetObject(b);
    // Release reads through this pointer without a null check, so it must be set before b is
    // deleted.
    callback.myWatched = b.Get();
    EXPECT_TRUE(a->myContactCallbacks.empty());
    ASSERT_EQ(b->myContactCallbacks.size(), 1u);

    b.DeleteObject();
    // The count also covers the move from a to b, which must not add a release.
    EXPECT_EQ(callback.myReleased, 1);
    EXPECT_FALSE(callback.myStillListed);
    EXPECT_FALSE(callback.myObject.IsValid());
    // Attaching to an object that has gone fails.
    EXPECT_EQ(Testing::MessageOf([&] { callback.SetObject(b); }), "Bad GCPtr dereference");
    callback.Detach();
}
