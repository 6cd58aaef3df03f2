// The Karma functions of connectors, driven by scripts in a world.
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>

using KarmaTesting::KarmaWorldTest;

namespace
{
// Gives each test two free unit boxes to connect, a at the origin and b at x = 2, with a gap of 1
// between them. The geometry g belongs to no body and serves as a part of the wrong type.
class KarmaConnectors : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        StartWorld();
        myTester = Make("Tester");
        // Gravity goes first, so that the boxes stay where they are made and only connectors and
        // drives move them.
        Run(myTester, "Karma.SetGravity(V(0, 0, 0))\n"
                      "a = Karma.CreateBody('a', 1, 1, V(0, 0, 0), Q(), V(1, 1, 1))\n"
                      "b = Karma.CreateBody('b', 1, 1, V(2, 0, 0), Q(), V(1, 1, 1))\n"
                      "g = Karma.CreateGeometry('g', 1, V(9, 9, 9), Q(), V(1, 1, 1))");
    }

    // The physics part of the segment the script global names.
    GCPtr<GCObject> PartOf(const std::string& global)
    {
        // The result stays an empty pointer when no segment has the id held by the global.
        GCPtr<Segment> segment;
        GCPtr<GCObject> part;
        if (GetSegmentById(myTester, static_cast<int>(Number(myTester, global)), segment))
            segment->GetPart(KarmaComponent::ourPartId, part);
        return part;
    }

    GCPtr<ContainerAgent> myTester;
};

// One creator call, the type of part it must make, and whether it joins a second body.
struct CreatorCase
{
    const char* myScript;
    std::function<bool(const GCPtr<GCObject>&)> myIsKind;
    // False where the script passes 0 as the second body; GetConnectorBodies must then give -1 for
    // the child.
    bool myHasChild;
};

// Wraps the cast to K in a plain function, so that a table row can hold the expected type as a
// value.
template <class K>
bool Is(const GCPtr<GCObject>& part)
{
    GCPtr<K> kind;
    return kind.DynamicCast(part);
}

TEST_F(KarmaConnectors, EveryCreatorMakesItsKindInTheNamedSegment)
{
    const CreatorCase cases[] = {
        {"Karma.CreateRod('c', a, b)", Is<Rod>, true},
        {"Karma.CreateRod('c', a, 0)", Is<Rod>, false},
        {"Karma.CreateHinge('c', a, b, V(1, 0, 0), V(0, 1, 0))", Is<Hinge>, true},
        {"Karma.CreatePrismatic('c', a, 0, V(1, 0, 0))", Is<Prismatic>, false},
        {"Karma.CreateBallAndSocket('c', a, b, V(-1, 0, 0))", Is<BallAndSocket>, true},
        {"Karma.CreateKeepOnLine('c', a, 0, V(0, 1, 0))", Is<KeepOnLine>, false},
        {"Karma.CreateKeepOnPlane('c', a, b, V(0, 0, 0))", Is<KeepOnPlane>, true},
        {"Karma.CreateNoRotate('c', a, b)", Is<NoRotate>, true},
        {"Karma.CreateRotateOneAxis('c', a, 0, V(0, 0, 1))", Is<RotateOneAxis>, false},
        {"Karma.CreateUniversal('c', a, b, V(-1, 0, 0), 7)", Is<Cardan>, true},
        {"Karma.CreateFixedPath('c', a, 0, 1, 0.5, 0, V(0, 3, 0))", Is<FixedPath>, false},
    };
    for (const CreatorCase& test : cases)
    {
        // The rows all use the name 'c', so each connector takes the place of the one before it in
        // the same segment.
        Run(myTester, std::string("c = ") + test.myScript);
        GCPtr<GCObject> part = PartOf("c");
        EXPECT_TRUE(test.myIsKind(part)) << test.myScript;
        // The id returned by the creator must be the one found under the name.
        EXPECT_EQ(Number(myTester, "Segment.GetId('c') - c"), 0.0) << test.myScript;
        // The connector's bodies: the parent's segment, and the child's or -1.
        EXPECT_EQ(Number(myTester, "Karma.GetConnectorBodies(c)"), Number(myTester, "a")) << test.myScript;
        // GetConnectorBodies returns two values. Used inside an expression it yields just the
        // first, the parent, so the child has to be assigned to a global of its own.
        Run(myTester, "p, q = Karma.GetConnectorBodies(c)");
        EXPECT_EQ(Number(myTester, "q"), test.myHasChild ? Number(myTester, "b") : -1.0) << test.myScript;
    }
}

// The message is matched as a substring, since many of them contain a segment id known only at run
// time.
struct ConnectorErrorCase
{
    const char* myScript;
    const char* myError;
};

TEST_F(KarmaConnectors, CreatorsAndSettersReportTheirErrors)
{
    // One connector of each kind, so that every setter can be tried on the wrong one.
    Run(myTester, "slider = Karma.CreatePrismatic('slider', a, 0, V(1, 0, 0))\n"
                  "hinge = Karma.CreateHinge('hinge', a, b, V(1, 0, 0), V(0, 1, 0))");
    // A second body of exactly 0 stands for none, but 0.5 is not taken for it, although the
    // message shows it cut down to 0. CreateUniversal refuses even 0, as it needs two bodies. In
    // the rows with 0/0 the expected text stops before the number, because a NaN may be printed
    // with or without a sign.
    const ConnectorErrorCase cases[] = {
        {"Karma.CreateRod(1, a, b)", "Invalid argument 1."},
        {"Karma.CreateRod('r', a)", "Invalid number of arguments, 3 expected, 2 got."},
        {"Karma.CreateRod('r', g, b)", "is of wrong type or part does not exist."},
        {"Karma.CreateRod('r', a, 0.5)", "Segment part 0 is of wrong type or part does not exist."},
        {"Karma.CreateUniversal('u', a, 0, V(0, 0, 0), 1)",
         "Segment part 0 is of wrong type or part does not exist."},
        {"Karma.CreateUniversal('u', a, b, V(0, 0, 0), 'spare')", "Invalid argument 5."},
        {"Karma.CreateHinge('h', a, b, V(0, 0, 0), 1)", "Invalid argument 5."},
        {"Karma.SetHingeLimits(slider, -45, 45)", "Attempt to set hinge limits on non-hinge part."},
        {"Karma.SetHingeLimits(a, -45, 45)", "is of wrong type or part does not exist."},
        {"Karma.SetPrismaticLimits(hinge, -1, 1)", "Attempt to set prismatic limits on non-prismatic part."},
        {"Karma.SetHingeMotor(slider, 1, 1)", "Attempt to set hinge motor on non-hinge part."},
        {"Karma.GetHingePosition(slider)", "Attempt to set hinge motor on non-hinge part."},
        {"Karma.SetFixedPathVelocity(hinge, V(1, 0, 0))",
         "Attempt to set fixed-path position on non-fixed-path part."},
        {"Karma.SetFixedPathPosition(hinge, V(1, 0, 0))",
         "Attempt to set fixed-path position on non-fixed-path part."},
        {"Karma.GetChildConnectors(hinge)", "is of wrong type or part does not exist."},
        {"Karma.GetConnectorBodies(a)", "is of wrong type or part does not exist."},
        {"Karma.CreateHinge('h', a, b, V(1, 0, 0), V(0, 0, 0))",
         "Karma.CreateHinge: the axis (0, 0, 0) has no direction"},
        {"Karma.CreateHinge('h', a, b, V(0/0, 0, 0), V(0, 1, 0))", "Karma.CreateHinge: the position ("},
        {"Karma.CreateHinge('h', a, b, V(1, 0, 0), V(0, 1/0, 0))",
         "Karma.CreateHinge: the axis (0, inf, 0) is not finite"},
        {"Karma.CreatePrismatic('p', a, 0, V(0, 0, 0))",
         "Karma.CreatePrismatic: the axis (0, 0, 0) has no direction"},
        {"Karma.CreateKeepOnLine('k', a, 0, V(0, 0, 0))",
         "Karma.CreateKeepOnLine: the direction (0, 0, 0) has no"},
        {"Karma.CreateRotateOneAxis('k', a, b, V(0, 0, 0))",
         "Karma.CreateRotateOneAxis: the axis (0, 0, 0) has no"},
        {"Karma.CreateBallAndSocket('k', a, b, V(0, 0/0, 0))", "Karma.CreateBallAndSocket: the anchor (0, "},
        {"Karma.CreateUniversal('k', a, b, V(0, 0, 1/0), 1)",
         "Karma.CreateUniversal: the anchor (0, 0, inf)"},
        {"Karma.CreateKeepOnPlane('k', a, 0, V(0/0, 0, 0))", "Karma.CreateKeepOnPlane: the point ("},
    };
    for (const ConnectorErrorCase& test : cases)
        EXPECT_THAT(ErrorOf(myTester, test.myScript), ::testing::HasSubstr(test.myError)) << test.myScript;
    // Failed creators make no segment.
    EXPECT_EQ(Number(myTester, "Segment.GetId('r') + Segment.GetId('u') + Segment.GetId('h')"), -3.0);
}

TEST_F(KarmaConnectors, LimitsMotorsAndQueriesActOnTheirConnectors)
{
    // The motor turns a about the y axis and the constant force pushes b along x, so each
    // connector is driven against its limit and has to hold there.
    Run(myTester, "hinge = Karma.CreateHinge('hinge', a, 0, V(0, 0, 0), V(0, 1, 0))\n"
                  "Karma.SetHingeLimits(hinge, -45, 45)\n"
                  "Karma.SetHingeMotor(hinge, 2, 20)\n"
                  "slider = Karma.CreatePrismatic('slider', b, 0, V(1, 0, 0))\n"
                  "Karma.SetPrismaticLimits(slider, -2, 2)\n"
                  "Karma.SetConstantForce(b, V(5, 0, 0))");
    Step(400);
    // The hinge stops at 45 degrees; the slider's stop is 2 times the degree factor.
    EXPECT_NEAR(std::fabs(Number(myTester, "Karma.GetHingePosition(hinge)")), 45.0, 1.5);
    // The box starts at x = 2. Its limit of 2 is multiplied by pi / 180, which leaves a travel of
    // about 0.0349.
    EXPECT_NEAR(Number(myTester, "X(Karma.GetPosition(b))") - 2.0, 0.03490659, 0.01);
    // A rod holds its two bodies together, so it joins them only now.
    Run(myTester, "rod = Karma.CreateRod('rod', a, b)");
    // The first body passed to a creator is the parent. Thus a has the hinge and the rod as child
    // connectors, while b is a child only in the rod, being the parent in the slider.
    Run(myTester, "children = Karma.GetChildConnectors(a)\n"
                  "parents = Karma.GetParentConnectors(b)\n"
                  "none = Karma.GetParentConnectors(a)");
    EXPECT_EQ(Number(myTester, "getn(children)"), 2.0);
    // The sum is 0 in whichever order the two connectors are listed.
    EXPECT_EQ(Number(myTester, "children[1] - hinge + children[2] - rod"), 0.0);
    EXPECT_EQ(Number(myTester, "getn(parents)"), 1.0);
    EXPECT_EQ(Number(myTester, "parents[1] - rod"), 0.0);
    EXPECT_EQ(Number(myTester, "getn(none)"), 0.0);

    // A body replaced in its segment leaves its connectors holding a dead body.
    Run(myTester, "Karma.CreateBody('b', 1, 1, V(2, 0, 0), Q(), V(1, 1, 1))\n"
                  "p, q = Karma.GetConnectorBodies(rod)");
    // The new body has the same name and segment, yet the rod does not pick it up. A connector
    // made without a child also gives -1, so a script cannot tell the two cases apart by this
    // value.
    EXPECT_EQ(Number(myTester, "q"), -1.0);
}

TEST_F(KarmaConnectors, AFixedPathMovesItsBodyAndTakesAPositionByHand)
{
    // With gravity off and no other drive on the body, a rise can come only from the path.
    Run(myTester, "path = Karma.CreateFixedPath('path', a, 0, 1, 0.5, 0, V(0, 4, 0))");
    Step(100);
    EXPECT_GT(Number(myTester, "Y(Karma.GetPosition(a))"), 1.0);
    // Both setters only have to run without a script error; the body's position is not read back
    // afterwards.
    Run(myTester, "Karma.SetFixedPathPosition(path, V(0, 0, 7))\n"
                  "Karma.SetFixedPathVelocity(path, V(0, 0, 0))");
    // The path is valid here, so it is the number in place of a Vector that is refused.
    EXPECT_EQ(ErrorOf(myTester, "Karma.SetFixedPathPosition(path, 1)"), "Invalid argument 2.");
}
} // namespace
