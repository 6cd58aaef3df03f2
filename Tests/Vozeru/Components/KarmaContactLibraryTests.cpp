// Contacts reaching scripts: the contact functions of the Karma library, the four system
// events, intersection tests and visuals placed by the physics.
#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/RWVisual/DxVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "Vozeru/Components/KarmaCallbacks.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <string>

using KarmaTesting::KarmaWorldTest;

namespace
{
class KarmaContacts : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        Define("Ground", KarmaTesting::kGround);
        StartWorld();
        myTester = Make("Tester");
        myGround = Make("Ground");
        Run(myGround, "floor = Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(20, 2, 20))");
    }

    // A box of the tester resting on the floor, made anew, with the counts cleared.
    void FreshBox()
    {
        Run(myTester, "box = Karma.CreateBody('box', 1, 1, V(0, 0.49, 0), Q(), V(1, 1, 1))\n"
                      "collisions = 0 intrusions = 0");
    }

    // A box visual that the tester's script puts into the named segment.
    GCPtr<Visual> PutVisual(const std::string& segmentName)
    {
        Run(myTester, "Visual.Create('" + segmentName + "', 1, V(0, 0, 0), Q(), V(1, 1, 1), 0)");
        GCPtr<Visual> visual;
        RWVisualComponent::GetVisualPart(myTester, GetSegmentId(myTester, segmentName), visual);
        EXPECT_TRUE(visual.IsValid()) << segmentName;
        return visual;
    }

    GCPtr<ContainerAgent> myTester;
    GCPtr<ContainerAgent> myGround;
};

// Places a visual of its own at every report of the body it follows, as it is made: what a
// visual that follows its body only when it is looked at must show at every look.
class ToldFollower : public Locatable::LocationCallback
{
public:
    explicit ToldFollower(const GCPtr<Visual>& visual) : myVisual(visual) {}
    // The test keeps it; the body lets go of it when it goes.
    void Release() override { myLocatable.Reset(); }
    void LocationChanged(const Vector& position, const Quatn& rotation) override
    {
        myVisual->SetLocation(position, rotation);
    }

    GCPtr<Visual> myVisual;
};

struct FilterCase
{
    const char* mySetUp;
    bool myReported;
};

// Which contacts of the box with the ground reach "SystemCollision": none until the box has a
// contact callback, then those that its attributes select.
TEST_F(KarmaContacts, ContactAttributesSelectWhichCollisionsAreReported)
{
    const FilterCase cases[] = {
        {"", false},
        {"Karma.AllowContactWithSelf(box, false)", true},
        {"Karma.AddContactAttribute(box, 'Ground')", true},
        {"Karma.AddContactAttribute(box, 'Nobody')", false},
        {"Karma.AddContactAttribute(box, 'Nobody') Karma.AddContactAttribute(box, 'Nobody') "
         "Karma.RemoveContactAttribute(box, 'Nobody')",
         true},
        {"Karma.RemoveContactAttribute(box, 'Ground')", false},
        {"Karma.AllowContactWithSelf(box, false) Karma.ClearContactAttributes(box)", false},
        {"Karma.AddContactAttributeToAll('Ground', 2)", false},
        {"Karma.AddContactAttributeToAll('Ground', 3)", false},
        {"Karma.AddContactAttributeToAll('Ground', 1)", true},
        {"Karma.AddContactAttributeToAll('Ground', 0) Karma.ClearContactAttributesFromAll(0)", false},
        {"Karma.AddContactAttributeToAll('Ground', 0) Karma.RemoveContactAttributeFromAll('Ground', 1) "
         "Karma.AddContactAttribute(box, 'Nobody')",
         false},
    };
    for (const FilterCase& test : cases)
    {
        FreshBox();
        Run(myTester, test.mySetUp);
        Step(4);
        EXPECT_EQ(Number(myTester, "collisions") > 0, test.myReported) << test.mySetUp;
    }
    // An attribute of the other segment matches as well as a classifier of its agent.
    FreshBox();
    Run(myTester, "Karma.AddContactAttribute(box, 'Stone')");
    Run(myGround, "Segment.AddAttribute(floor, 'Stone')");
    Step(4);
    EXPECT_GT(Number(myTester, "collisions"), 0.0);
}

TEST_F(KarmaContacts, ACollisionReachesItsHandlerWithTheOtherAgentSegmentsAndContacts)
{
    FreshBox();
    Run(myTester, "Karma.AllowContactWithSelf(box, false)");
    Step(4);
    EXPECT_GT(Number(myTester, "collisions"), 0.0);
    EXPECT_EQ(Number(myTester, "ownSegment - box"), 0.0);
    EXPECT_EQ(Number(myTester, "colliderSegment"), Number(myGround, "floor"));
    EXPECT_EQ(String(myTester, "Agent.GetClass(collider)"), "Ground");
    // Contacts are keyed from 0, each with its position, normal and separation.
    EXPECT_NEAR(Number(myTester, "Y(lastContacts[0].position)"), 0.0, 0.05);
    EXPECT_NEAR(std::fabs(Number(myTester, "Y(lastContacts[0].normal)")), 1.0, 1e-3);
    EXPECT_LE(Number(myTester, "lastContacts[0].separation"), 0.01);
    EXPECT_EQ(Number(myTester, "intrusions"), 0.0);
    EXPECT_EQ(myTraces.Errors(), "");
}

TEST_F(KarmaContacts, ANonSolidPartReportsIntrusionsAndOwnPartsOnlyWhenAllowed)
{
    FreshBox();
    Run(myTester, "Karma.SetSolidity(box, false)\n"
                  "Karma.AllowContactWithSelf(box, false)");
    Step(40);
    EXPECT_GT(Number(myTester, "intrusions"), 0.0);
    EXPECT_EQ(Number(myTester, "collisions"), 0.0);
    EXPECT_LT(Number(myTester, "Y(Karma.GetPosition(box))"), 0.3) << "it sinks through the floor";

    // Two of the agent's own bodies touching: reported only with contact with self allowed.
    Run(myTester, "Karma.SetGravity(V(0, 0, 0))\n"
                  "box = Karma.CreateBody('box', 1, 1, V(0, 5, 0), Q(), V(1, 1, 1))\n"
                  "other = Karma.CreateBody('other', 1, 1, V(0.99, 5, 0), Q(), V(1, 1, 1))\n"
                  "Karma.AllowContactWithSelf(box, false)\n"
                  "collisions = 0");
    Step(2);
    EXPECT_EQ(Number(myTester, "collisions"), 0.0);
    Run(myTester, "Karma.AllowContactWithSelf(box, 1)\n"
                  "Karma.SetPosition(other, V(0.99, 5, 0))");
    Step(2);
    EXPECT_GT(Number(myTester, "collisions"), 0.0);
    EXPECT_EQ(Number(myTester, "colliderSegment - other"), 0.0);
}

TEST_F(KarmaContacts, FlushingInAHandlerEndsTheDeliveryOfThatUpdate)
{
    Run(myGround, "Karma.CreateBody('slab', 1, false, V(0.5, 0.49, 0), Q(), V(0.2, 0.2, 0.2))");
    FreshBox();
    Run(myTester, "Karma.AllowContactWithSelf(box, false)");
    Step(1);
    EXPECT_GT(Number(myTester, "collisions"), 1.0) << "the floor and the slab";
    Run(myTester, "flushOnCollision = 1 collisions = 0");
    Step(1);
    EXPECT_EQ(Number(myTester, "collisions"), 1.0);
}

struct IntersectCase
{
    const char* mySetUp;
    const char* myTest;
    double myExpected;
};

TEST_F(KarmaContacts, TestIntersectTellsSolidTouchingFromIntrusionAndNothing)
{
    const IntersectCase cases[] = {
        {"", "Karma.TestIntersect({}, {}, 1, false)", 1},
        {"Karma.SetSolidity(box, false)", "Karma.TestIntersect({}, {}, 1, false)", -1},
        {"Karma.SetSolidity(box, false)", "Karma.TestIntersect({}, {}, 1, 1)", 0},
        {"Karma.SetPosition(box, V(0, 9, 0))", "Karma.TestIntersect({}, {}, 1, false)", 0},
        {"Karma.SetPosition(box, V(0, 9, 0)) Karma.CreateBody('other', 1, 1, V(0.5, 9, 0), Q(), V(1, 1, 1))",
         "Karma.TestIntersect({}, {}, false, false)", 1},
        {"Karma.SetPosition(box, V(0, 9, 0)) Karma.CreateBody('other', 1, 1, V(0.5, 9, 0), Q(), V(1, 1, 1))",
         "Karma.TestIntersect({}, {}, 1, false)", 0},
        {"", "Karma.TestIntersect({}, {ground}, 1, false)", 0},
        {"", "Karma.TestIntersect({ground, 'not an agent'}, {}, 1, false)", 1},
    };
    Run(myTester, "Karma.SetGravity(V(0, 0, 0))");
    for (const IntersectCase& test : cases)
    {
        Run(myTester, "Segment.Destroy(Segment.GetId('other'))");
        FreshBox();
        Run(myTester, test.mySetUp);
        Run(myTester, "ground = Agent.GetAgentsOfClass('Ground')[1]");
        EXPECT_EQ(Number(myTester, test.myTest), test.myExpected) << test.mySetUp << "\n" << test.myTest;
    }
    EXPECT_EQ(ErrorOf(myTester, "Karma.TestIntersect(1, {}, 1, false)"), "Invalid argument 1.");
    EXPECT_EQ(ErrorOf(myTester, "Karma.TestIntersect({}, {}, nil, false)"), "Invalid argument 3.");
}

TEST_F(KarmaContacts, VisualsFollowTheBodiesOfTheirSegmentsAndRelativeConnectorsKeepAnOffset)
{
    FreshBox();
    GCPtr<Visual> follower = PutVisual("box");
    GCPtr<Visual> marker = PutVisual("marker");
    // The set-up after the next creating call links the box's visual once and places it.
    Run(myTester, "Karma.CreateGeometry('spare', 0, V(0, 0, 0), Q(), V(1, 1, 1))");
    Run(myTester, "Karma.CreateGeometry('spare', 0, V(0, 0, 0), Q(), V(1, 1, 1))");
    GCPtr<Body> box;
    GCPtr<Segment> segment;
    ASSERT_TRUE(GetSegmentById(myTester, static_cast<int>(Number(myTester, "box")), segment));
    ASSERT_TRUE(segment->GetPart(KarmaComponent::ourPartId, box));
    int links = 0;
    for (Locatable::LocationCallback* callback : box->myLocationCallbacks)
        links += dynamic_cast<Karma::LocationCallback*>(callback) ? 1 : 0;
    EXPECT_EQ(links, 1);
    EXPECT_NEAR(follower->GetPosition().y, 0.49f, 0.02f);

    EXPECT_EQ(Number(myTester, "Karma.CreateRelative(Segment.GetId('marker'), box, V(0, 1, 0))"),
              KarmaComponent::ourPartId);
    EXPECT_NEAR(marker->GetPosition().y, 1.49f, 0.02f);
    Run(myTester, "Karma.SetGravity(V(0, 0, 0)) Karma.SetLinearVelocity(box, V(0, 0, 2))");
    Step(100);
    float z = static_cast<float>(Number(myTester, "Z(Karma.GetPosition(box))"));
    EXPECT_GT(z, 0.5f);
    EXPECT_NEAR(follower->GetPosition().z, z, 0.02f);
    EXPECT_NEAR(marker->GetPosition().z, z, 0.02f);
    EXPECT_NEAR(marker->GetPosition().y - follower->GetPosition().y, 1.0f, 0.02f);

    EXPECT_EQ(ErrorOf(myTester, "Karma.CreateRelative(box, box, V(0, 1, 0))"),
              "Segment " + std::to_string(static_cast<int>(Number(myTester, "box"))) +
                  " dynamic object already exists, visual is auto located to this");
    EXPECT_THAT(ErrorOf(myTester, "Karma.CreateRelative(Segment.GetId('spare'), box, V(0, 1, 0))"),
                ::testing::HasSubstr("is of wrong type or part does not exist."));
}

// A visual made again in a body's segment replaces the old one there: the old one's link goes
// with it, and the set-up pass links the new one, which then follows the body.
TEST_F(KarmaContacts, AReplacedVisualFollowsItsBody)
{
    Run(myTester, "ball = Karma.CreateBody('ball', 0, 1, V(0, 6, 0), Q(), V(0.5, 0, 0))");
    GCPtr<Visual> first = PutVisual("ball");
    Step(20);
    GCPtr<Body> ball;
    GCPtr<Segment> segment;
    ASSERT_TRUE(GetSegmentByName(myTester, "ball", segment));
    ASSERT_TRUE(segment->GetPart(KarmaComponent::ourPartId, ball));
    EXPECT_LT((first->GetPosition() - ball->GetPosition()).Length(), 1e-4);
    GCPtr<Visual> second = PutVisual("ball");
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second->GetLinks().size(), 1u);
    EXPECT_EQ(ball->myLocationCallbacks.size(), 1u);
    float before = ball->GetPosition().y;
    Step(20);
    EXPECT_LT(ball->GetPosition().y, before - 0.1f) << "the ball falls";
    EXPECT_LT((second->GetPosition() - ball->GetPosition()).Length(), 1e-4);
    EXPECT_EQ(myTraces.Errors(), "");
}
// Steps, moves of the body and of the visual, readings and picks in random order: the box's
// visual, which follows its body only when it is read, changed or drawn, shows at every look
// what a visual told of every report of the body shows.
TEST_F(KarmaContacts, AVisualFollowingItsBodyShowsAtEveryLookWhatOneToldOfEveryReportShows)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        // The kit's visuals and the Direct3D 9 renderer's, in turn.
        const bool dx = seed % 2 == 0;
        SetConfigBool("use_dx9", dx);
        FreshBox();
        Run(myTester, "Karma.SetGravity(V(0, -9.81, 0))");
        GCPtr<Visual> follower = PutVisual("box");
        GCPtr<Visual> told = PutVisual("told");
        told->SetVisible(false);
        ASSERT_EQ(dynamic_cast<DXVisual*>(follower.Get()) != nullptr, dx);
        Step(2);
        GCPtr<Body> box;
        GCPtr<Segment> segment;
        ASSERT_TRUE(GetSegmentById(myTester, static_cast<int>(Number(myTester, "box")), segment));
        ASSERT_TRUE(segment->GetPart(KarmaComponent::ourPartId, box));
        ASSERT_EQ(follower->GetLinks().size(), 1u);
        ToldFollower reference(told);
        GCPtr<Locatable> locatable(box);
        reference.SetLocatable(locatable);

        std::mt19937 random(seed);
        auto coordinate = [&] { return static_cast<float>(random() % 33) * 0.25f - 4.0f; };
        for (int op = 0; op < 80; op++)
        {
            std::string context = std::string(dx ? "dx" : "kit") + ", seed " + std::to_string(seed) +
                                  ", operation " + std::to_string(op);
            switch (random() % 7)
            {
            case 0:
                Step(1 + static_cast<int>(random() % 3));
                break;
            case 1:
            {
                // The body moves at once; its visual follows at the body's next report.
                Vector to(coordinate(), 1.0f + std::fabs(coordinate()), coordinate());
                Run(myTester, "Karma.SetPosition(box, V(" + std::to_string(to.x) + ", " +
                                  std::to_string(to.y) + ", " + std::to_string(to.z) + "))");
                break;
            }
            case 2:
            {
                // A script moves the visual; it stays there until the body next reports.
                Vector to(coordinate(), coordinate(), coordinate());
                Run(myTester, "Visual.MoveTo(box, V(" + std::to_string(to.x) + ", " + std::to_string(to.y) +
                                  ", " + std::to_string(to.z) + "))");
                told->MoveTo(to);
                break;
            }
            case 3:
            {
                Quatn turn(0.5f, 0.5f, 0.5f, 0.5f);
                follower->RotateTo(turn);
                told->RotateTo(turn);
                break;
            }
            case 4:
            {
                // Picking reads the kit's objects as they stand.
                Vector at = told->GetPosition();
                Vector hit;
                myWorld->ActivateWorld();
                Visual* picked = Scene::GetActive()->CastRay(at + Vector(0.0f, 10.0f, 0.0f),
                                                             at - Vector(0.0f, 10.0f, 0.0f), hit, nullptr);
                myWorld->Deactivate();
                EXPECT_EQ(picked, follower.Get()) << context;
                EXPECT_NEAR(hit.y, at.y, 0.9f) << context;
                break;
            }
            default:
                ASSERT_TRUE(follower.IsValid()) << context;
                EXPECT_TRUE(follower->GetPosition() == told->GetPosition()) << context;
                EXPECT_TRUE(follower->GetRotation() == told->GetRotation()) << context;
                break;
            }
        }
        // Script readings see the same.
        Run(myTester, "p = Visual.GetPosition(box)");
        EXPECT_EQ(static_cast<float>(Number(myTester, "X(p)")), told->GetPosition().x);
        EXPECT_EQ(static_cast<float>(Number(myTester, "Y(p)")), told->GetPosition().y);
        reference.Detach();
    }
    SetConfigBool("use_dx9", false);
    EXPECT_EQ(myTraces.Errors(), "");
}

// A body that goes leaves its visual where the body last reported itself, looked at or not.
TEST_F(KarmaContacts, AVisualStaysWhereItsBodyLastWasWhenTheBodyGoes)
{
    FreshBox();
    Run(myTester, "Karma.SetGravity(V(0, 0, 0)) Karma.SetPosition(box, V(0, 3, 0))\n"
                  "Karma.SetLinearVelocity(box, V(0, 0, 2))");
    GCPtr<Visual> follower = PutVisual("box");
    Step(2);
    GCPtr<Body> box;
    GCPtr<Segment> segment;
    ASSERT_TRUE(GetSegmentById(myTester, static_cast<int>(Number(myTester, "box")), segment));
    ASSERT_TRUE(segment->GetPart(KarmaComponent::ourPartId, box));
    ASSERT_EQ(follower->GetLinks().size(), 1u);
    Step(10);
    Vector last = box->GetPosition();
    segment->RemovePart(KarmaComponent::ourPartId);
    box.DeleteObject();
    EXPECT_TRUE(follower->GetLinks().empty());
    EXPECT_TRUE(follower->GetPosition() == last);
    EXPECT_GT(last.z, 0.05f);
}
} // namespace
