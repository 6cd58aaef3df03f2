// The Karma functions of bodies and their properties, and of motion, driven by scripts in a
// world.
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>

using KarmaTesting::KarmaWorldTest;

namespace
{
// Runs each test in a started world with one Tester agent. Bodies are made and read through
// scripts in that agent, and the C++ side looks only at script globals, error texts and traces.
class KarmaBodies : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        // The script classes are defined before the world starts, and the agent is made last, from
        // a class that is already known.
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        Define("Ground", KarmaTesting::kGround);
        WritePlain("Agents/World/Test/tetra.ipf", "");
        StartWorld();
        myTester = Make("Tester");
    }

    // Script globals live in this agent, so an id stored by one Run can be used by later scripts
    // of the same test.
    GCPtr<ContainerAgent> myTester;
};

// One script that must fail. The message is matched as a substring, so a row can leave out parts
// known only at run time, such as the id of a segment.
struct ErrorCase
{
    const char* myScript;
    const char* myError;
};

TEST_F(KarmaBodies, CreatorsAndPropertiesReportTheirErrors)
{
    // These globals set up the failures below. Building 'whole' uses up member, so a second
    // aggregate with it is refused, and so is one with box, which is a body already. The rod is a
    // connector, which makes it the wrong type for GetPosition.
    Run(myTester, "box = Karma.CreateBody('box', 1, 1, V(0, 5, 0), Q(), V(1, 1, 1))\n"
                  "fixed = Karma.CreateBody('fixed', 1, false, V(5, 0, 0), Q(), V(1, 1, 1))\n"
                  "member = Karma.CreateGeometry('member', 1, V(0, 0, 0), Q(), V(1, 1, 1))\n"
                  "whole = Karma.CreateBody('whole', {member}, 1, V(0, 9, 0), Q(), V(1, 1, 1))\n"
                  "rod = Karma.CreateRod('rod', box, 0)");
    // Division by zero in a script gives a value, not an error: 1/0 is inf and 0/0 is nan. The
    // size 1e30 has the volume 1e90, beyond the largest single-precision number of about 3.4e38,
    // so its mass is reported as inf. The hull rows fail for different reasons: four equal points,
    // only three points, four points with z = 0, and a proper tetrahedron flattened by the scale x
    // = 0. Positions in vertices count from 1, so the string in the last place is vertices[4].
    const ErrorCase cases[] = {
        {"Karma.CreateBody('b', 1.5, 1, V(0, 0, 0), Q(), V(1, 1, 1))",
         "In correct physics type. 0 = shere, 1 = box, 2 = plane, 3 = cylinder, 4 = capsule or physics "
         "filename"},
        {"Karma.CreateBody('b', nil, 1, V(0, 0, 0), Q(), V(1, 1, 1))", "Could not create part: b(Body)"},
        {"Karma.CreateBody('b', 1, nil, V(0, 0, 0), Q(), V(1, 1, 1))", "Invalid argument 3."},
        {"Karma.CreateBody(1, 1, 1, V(0, 0, 0), Q(), V(1, 1, 1))", "Invalid argument 1."},
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q())",
         "Invalid number of arguments, 6, 7,  expected, 5 got"},
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(1, 1, 1), 'dense')", "Invalid argument 7."},
        {"Karma.CreateGeometry('g', 2, V(0, 0, 0), Q(), V(1, 1, 1))",
         "In correct physics type. 0 = shere, 1 = box or physics filename"},
        {"Karma.CreateBody('again', {member}, 1, V(0, 0, 0), Q(), V(1, 1, 1))",
         "geometries[g]->myInstance == NULL"},
        {"Karma.CreateBody('b', {box}, 1, V(0, 0, 0), Q(), V(1, 1, 1))", "geometries[g]->myInstance == NULL"},
        {"Karma.CreateBody('b', 'nowhere', 1, V(0, 0, 0), Q(), V(1, 1, 1))", "Can't find file"},
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(1, -2, 1))",
         "Karma.CreateBody: a box needs three sizes greater than 0, got (1, -2, 1)"},
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(0, 0, 0))",
         "Karma.CreateBody: a box needs three sizes greater than 0, got (0, 0, 0)"},
        {"Karma.CreateBody('b', 0, 1, V(0, 0, 0), Q(), V(0, 0, 0))",
         "Karma.CreateBody: a sphere needs a size of length greater than 0, got (0, 0, 0)"},
        {"Karma.CreateBody('b', 3, 1, V(0, 0, 0), Q(), V(1, 1, 0))",
         "Karma.CreateBody: a cylinder needs a diameter (x) and a height (z) greater than 0, got (1, 1, 0)"},
        {"Karma.CreateBody('b', 4, 1, V(0, 0, 0), Q(), V(-1, 1, 1))",
         "Karma.CreateBody: a capsule needs a diameter (x) greater than 0 and a length (z) of 0 or more, got "
         "(-1, "
         "1, 1)"},
        {"Karma.CreateGeometry('g', 1, V(0, 0, 0), Q(), V(1, 0, 1))",
         "Karma.CreateGeometry: a box needs three sizes greater than 0, got (1, 0, 1)"},
        {"Karma.GetPosition(rod)", "is of wrong type or part does not exist."},
        {"Karma.GetPosition(999)", "Segment part 999 is of wrong type or part does not exist."},
        {"Karma.SetMass(box, -1)", "Invalid mass -1: a mass must be a positive number."},
        {"Karma.SetMass(member, 1)", "is of wrong type or part does not exist."},
        {"Karma.SetFriction(box, 1, 2, 3, 4, 5)", "Invalid number of arguments, 7 expected, 6 got."},
        {"Karma.SetSolidity(box, nil)", "Invalid argument 2."},
        {"Karma.ConstrainAxis(box, V(1, 1, 0), 10)", "axis == Vector(1, 0, 0)"},
        // Degenerate and non-finite arguments name the call and the value.
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(1e30, 1e30, 1e30))",
         "Karma.CreateBody: the size (1e+30, 1e+30, 1e+30) at density 1 gives the mass inf"},
        {"Karma.CreateBody('b', 0, 1, V(0, 0, 0), Q(), V(1, 0, 0), 0)",
         "Karma.CreateBody: the density 0 is not"},
        {"Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(1, 1, 1), 0/0)", "nan is not a positive number"},
        {"Karma.CreateBody('b', {vertices = {V(1, 1, 1), V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)}}, 1, V(0, 0, "
         "0), Q(),"
         " V(1, 1, 1))",
         "Karma.CreateBody: a hull needs four points not in one plane; the 4 points of vertices, scaled by "
         "(1, 1, "
         "1), span none"},
        {"Karma.CreateBody('b', {vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}}, 1, V(0, 0, 0), Q(), V(1, "
         "1, 1))",
         "the 3 points of vertices"},
        {"Karma.CreateBody('b', {vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}}, 1, V(0, 0, "
         "0), Q(),"
         " V(1, 1, 1))",
         "span none"},
        {"Karma.CreateBody('b', {vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}}, 1, V(0, 0, "
         "0), Q(),"
         " V(0, 1, 1))",
         "scaled by (0, 1, 1), span none"},
        {"Karma.CreateBody('b', {vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 'V(0, 0, 1)'}}, 1, V(0, 0, "
         "0), Q(),"
         " V(1, 1, 1))",
         "Karma.CreateBody: vertices[4] is a string, not a Vector"},
        {"Karma.CreateBody('b', {vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}}, 1, V(0, 0, "
         "0), Q(),"
         " V(1, 1/0, 1))",
         "Karma.CreateBody: the hull's size (1, inf, 1) is not finite"},
        {"Karma.SetFriction(box, -1, 0.5, 0, 0, 0.3, 0)",
         "Karma.SetFriction: the friction -1 is outside [0, a finite"},
        {"Karma.SetFriction(box, 200, -1, 0, 0, 0.3, 0)", "the friction coefficient -1 is outside"},
        {"Karma.SetFriction(box, 200, 0.5, 0, 0, 5, 0)",
         "Karma.SetFriction: the restitution 5 is outside [0, 1]"},
        {"Karma.SetFriction(box, 200, 0.5, 0/0, 0, 0.3, 0)", "Karma.SetFriction: the primary slip"},
        {"Karma.SetFriction(box, 200, 0.5, 0, 0, 0.3, 1/0)", "the maximum adhesive force inf is outside"},
        {"Karma.SetGravity(V(0, 0/0, 0))", "nan, 0) is not finite"},
        {"Karma.SetGravity(V(1/0, 0, 0))", "Karma.SetGravity: the gravity (inf, 0, 0) is not finite"},
    };
    // All rows run in the same agent and share the globals made above, so a row must not change
    // box or member in a way that a later row would notice.
    for (const ErrorCase& test : cases)
        EXPECT_THAT(ErrorOf(myTester, test.myScript), ::testing::HasSubstr(test.myError)) << test.myScript;
    // A failed creation leaves the segments as they were.
    EXPECT_EQ(Number(myTester, "Segment.GetId('b')"), -1.0);
}

// Engine failures inside a Karma call (a shape file that cannot be read, an aggregate member
// used twice) are script errors: a protected call catches them and the script goes on.
TEST_F(KarmaBodies, EngineFailuresAreScriptErrorsAScriptCanCatch)
{
    // The global caught is copied straight after each Try, since the next failure replaces it. The
    // last assignment is reached only if neither failure ended the script.
    Run(myTester, "member = Karma.CreateGeometry('member', 0, V(0, 0, 0), Q(), V(1, 1, 1))\n"
                  "first = Karma.CreateBody('first', {member}, 1, V(0, 9, 0), Q(), V(1, 1, 1))\n"
                  "missing = Try(Karma.CreateBody, {'b', 'nowhere', 1, V(0, 0, 0), Q(), V(1, 1, 1)})\n"
                  "missingMessage = caught\n"
                  "reused = Try(Karma.CreateBody, {'c', {member}, 1, V(0, 0, 0), Q(), V(1, 1, 1)})\n"
                  "reusedMessage = caught\n"
                  "after = 1");
    EXPECT_EQ(String(myTester, "missing"), "nil");
    EXPECT_EQ(String(myTester, "reused"), "nil");
    EXPECT_EQ(Number(myTester, "after"), 1.0);
    EXPECT_THAT(String(myTester, "missingMessage"), ::testing::HasSubstr("Can't find file"));
    // The bare name 'nowhere' is reported as a path with a folder and the .ipf ending, so a script
    // author can see which file was looked for.
    EXPECT_THAT(String(myTester, "missingMessage"), ::testing::HasSubstr("Test/nowhere.ipf"));
    EXPECT_THAT(String(myTester, "reusedMessage"), ::testing::HasSubstr("geometries[g]->myInstance == NULL"));
}

// A body made by a script in a world falls to the ground and rests there; making it traces
// nothing on the error channel, and the set-up after the call finds its agent.
TEST_F(KarmaBodies, ABodyFallsToTheGroundWithoutAnErrorOnTheTrace)
{
    GCPtr<ContainerAgent> ground = Make("Ground");
    // Cleared after the agents are made, so that the checks at the end cover only the two
    // creations and the fall.
    myTraces.Clear();
    // The mass argument false makes the floor immovable. It is 2 high and centred at y = -1, so
    // its top lies at y = 0.
    Run(ground, "floor = Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(20, 2, 20))");
    Run(myTester, "box = Karma.CreateBody('box', 1, 1, V(0, 3, 0), Q(), V(1, 1, 1))");
    Step(400);
    // A unit box resting on y = 0 has its centre at 0.5. The small allowance leaves room for the
    // contact to settle.
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(box))"), 0.5, 0.03);
    EXPECT_NEAR(Number(myTester, "Vector.GetLength(Karma.GetLinearVelocity(box))"), 0.0, 0.05);
    EXPECT_EQ(myTraces.Errors(), "");
    EXPECT_EQ(myDialogs.Boxes().size(), 0u);
}

// One script and a numeric expression evaluated after it. Expressions that yield a truth value are
// turned into numbers with "and 1 or 0" or a similar choice.
struct PropertyCase
{
    const char* myScript;
    const char* myExpression;
    // Compared with an allowance of 0.001 plus 1.5 percent of its size: 0.091 for a mass of 6, but
    // only 0.001 for an expected 0.
    double myExpected;
};

TEST_F(KarmaBodies, PropertiesReadBackAsSet)
{
    const double pi = 3.14159265358979;
    // The masses follow from size and density, which is 1 unless given. The box is 2 * 1 * 1 * 3 =
    // 6. The sphere's radius is the length of its size vector, 5 for (3, 4, 0), giving 4/3 * pi *
    // 125, about 523.6. The cylinder takes its diameter 2 from x and its height 5 from z, giving
    // pi * 1 * 5, about 15.7; the y of 9 plays no part. Creating 'b' twice gives the same segment
    // id, hence a - b = 0.
    const PropertyCase cases[] = {
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(2, 1, 1), 3)", "Karma.GetMass(b)", 6.0},
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1)) Karma.SetMass(b, 2.5)",
         "Karma.GetMass(b)", 2.5},
        {"b = Karma.CreateBody('b', 1, false, V(0, 9, 0), Q(), V(1, 1, 1))", "Karma.GetMass(b)", 0.0},
        // The number 0 counts as true: a dynamic box.
        {"b = Karma.CreateBody('b', 1, 0, V(0, 9, 0), Q(), V(1, 1, 1))", "Karma.GetMass(b)", 1.0},
        {"b = Karma.CreateBody('b', 0, 1, V(0, 9, 0), Q(), V(3, 4, 0))", "Karma.GetMass(b)",
         4.0 / 3.0 * pi * 125.0},
        {"b = Karma.CreateBody('b', 3, 1, V(0, 9, 0), Q(), V(2, 9, 5))", "Karma.GetMass(b)", pi * 5.0},
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1))", "Karma.GetSolidity(b)", 1.0},
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1)) Karma.SetSolidity(b, false)",
         "Karma.GetSolidity(b) and 1 or 0", 0.0},
        {"a = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1)) b = Karma.CreateBody('b', 0, 1, V(0, "
         "9, 0), "
         "Q(), V(1, 0, 0))",
         "a - b", 0.0},
        {"g = Karma.CreateGeometry('g', 1, V(1, 2, 3), Q(), V(1, 1, 1))", "Z(Karma.GetPosition(g))", 3.0},
        {"b = Karma.CreateBody('b', 1, false, V(0, 9, 0), Q(), V(1, 1, 1))",
         "Karma.SetPosition(b, V(0, 7, 0))", 1.0},
        {"b = Karma.CreateBody('b', 1, false, V(0, 9, 0), Q(), V(1, 1, 1)) c = Karma.CreateBody('c', 1, "
         "false, "
         "V(0, 0, 0), Q(), V(2, 2, 2))",
         "Karma.SetPosition(b, V(0, 0.5, 0)) and 1 or Y(Karma.GetPosition(b))", 9.0},
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1)) Karma.FreezeBody(b)",
         "Vector.GetLength(Karma.GetLinearVelocity(b))", 0.0},
        {"b = Karma.CreateBody('b', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1)) Karma.SetGravity(V(0, -2, 0.5))",
         "Z(Karma.GetGravity())", 0.5},
    };
    // A refused SetPosition gives a false value. In the row with 'c', the box moved to y = 0.5
    // would overlap a cube reaching from -1 to 1, so the expression falls through to the unchanged
    // height 9; a move that went through would give 1 instead. The gravity row comes last because
    // gravity belongs to no single body and would carry over into later rows.
    for (const PropertyCase& test : cases)
    {
        // Removes the bodies of the row before, which could otherwise stand in the way of the new
        // ones. On the first row neither name exists, so Destroy is given -1.
        Run(myTester,
            std::string("Segment.Destroy(Segment.GetId('b')) Segment.Destroy(Segment.GetId('c')) ") +
                test.myScript);
        // The cylinder is a hull of many sides: a little less than the round volume.
        EXPECT_NEAR(Number(myTester, test.myExpression), test.myExpected,
                    1e-3 + 0.015 * std::fabs(test.myExpected))
            << test.myScript << "\n"
            << test.myExpression;
    }
}

// Two bodies of the agent dropped one above the other pass through each other while the agent's
// collidability is off, and stack again once it is on; the ground holds them either way.
TEST_F(KarmaBodies, AgentCollidabilityLetsItsOwnBodiesPassThroughEachOther)
{
    GCPtr<ContainerAgent> ground = Make("Ground");
    // The floor belongs to another agent, so switching off the Tester's collidability among its
    // own bodies does not let them fall through it.
    Run(ground, "Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(20, 2, 20))");
    // The low box starts at rest on the floor, with its centre at 0.5. The fifth value after the
    // body in SetFriction is the restitution; 0 keeps the high box from bouncing.
    Run(myTester, "low = Karma.CreateBody('low', 1, 1, V(0, 0.5, 0), Q(), V(1, 1, 1))\n"
                  "high = Karma.CreateBody('high', 1, 1, V(0, 2, 0), Q(), V(1, 1, 1))\n"
                  "Karma.SetFriction(high, 1, 1, 0, 0, 0, 0)\n"
                  "Karma.SetAgentCollidabilityOff()");
    Step(400);
    // Both centres at 0.5 means that the two boxes occupy the same place, which is possible only
    // while they ignore each other.
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(high))"), 0.5, 0.05);
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(low))"), 0.5, 0.05);
    // The high box is lifted out in the same script that turns collisions on. With a step in
    // between, the solver would meet two fully overlapping boxes and push them apart.
    Run(myTester, "Karma.SetAgentCollidabilityOn()\n"
                  "Karma.SetPosition(high, V(0, 2, 0))");
    Step(400);
    // The low box reaches up to y = 1, and half the height of the high box adds 0.5.
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(high))"), 1.5, 0.05);
}

TEST_F(KarmaBodies, ConstantsAndDrivesMoveTheBodyAndReportArrivalAndTurning)
{
    // Without gravity, any movement of the body comes from the drives under test.
    Run(myTester, "Karma.SetGravity(V(0, 0, 0))\n"
                  "b = Karma.CreateBody('b', 1, 1, V(0, 0, 0), Q(), V(1, 1, 1))\n"
                  "Karma.SetConstantLinearVelocity(b, V(1, 0, 0))");
    // A speed of 1 for 200 steps covers a distance of 1, so one step lasts 0.005 time units; the
    // 400 steps used in the other tests are 2 units.
    Step(200);
    EXPECT_NEAR(Number(myTester, "X(Karma.GetPosition(b))"), 1.0, 0.02);
    Run(myTester, "Karma.CancelConstantLinearVelocity(b)");
    // Cancelling takes away the drive, not the speed: the body coasts for another 200 steps, from
    // x = 1 to x = 2.
    Step(200);
    EXPECT_NEAR(Number(myTester, "X(Karma.GetPosition(b))"), 2.0, 0.02) << "it keeps its velocity";
    Run(myTester, "Karma.SetConstantLinearVelocity(b, V(0, 0, 0))");
    // Read without a step in between: setting a constant velocity takes effect at once. It also
    // halts the body at x = 2, where the move below begins.
    EXPECT_NEAR(Number(myTester, "Vector.GetLength(Karma.GetLinearVelocity(b))"), 0.0, 1e-6);

    Run(myTester, "Karma.MoveTo(b, V(2, 3, 0), V(5, 5, 5), 0.1)");
    Step(1000);
    // The count must still be 1 after all 1000 steps, so an arrival is reported once and not again
    // on each step at the target.
    EXPECT_EQ(Number(myTester, "arrivals"), 1.0);
    // The allowance of 1e-6 is far tighter than the 0.1 passed to MoveTo, so the reported position
    // has to be practically the target itself.
    EXPECT_NEAR(Number(myTester, "Y(arrivedAt)"), 3.0, 1e-6);

    // 0, 90, 0: 90 degrees about the body's own x axis.
    Run(myTester, "Karma.RotateBy(b, 0, 90, 0, 20, 1)");
    Step(1000);
    EXPECT_EQ(Number(myTester, "turns"), 1.0);
    // The x part of a quaternion for a turn about x is the sine of half the angle: 90 degrees
    // gives sin(45), about 0.7071. The reported target is checked closely, the body's actual
    // rotation more loosely.
    EXPECT_NEAR(Number(myTester, "Quatn.GetX(turnedTo)"), std::sin(3.14159265 / 4), 1e-4);
    EXPECT_NEAR(Number(myTester, "Quatn.GetX(Karma.GetRotation(b))"), std::sin(3.14159265 / 4), 0.02);

    // With a base rotation the base itself becomes the target.
    Run(myTester, "base = Q()\n"
                  "Karma.RotateBy(b, 30, 0, 0, 20, 1, base)");
    // The first angle turns about z: 30 degrees gives sin(15), about 0.2588. RotateBy writes into
    // the quaternion passed as base, so the result can be read before any step. The body's own
    // quarter turn about x does not enter it.
    EXPECT_NEAR(Number(myTester, "Quatn.GetZ(base)"), std::sin(3.14159265 / 12), 1e-4);
}

// Here the message must match as a whole, unlike in ErrorCase, so a row has to give the complete
// text.
struct MotionErrorCase
{
    const char* myScript;
    const char* myError;
};

TEST_F(KarmaBodies, MotionFunctionsCheckTheirArgumentsAndFixedBodiesStayPut)
{
    // None of these calls raises an error on a fixed body; they simply have no effect on it.
    Run(myTester, "fixed = Karma.CreateBody('fixed', 1, false, V(0, 0, 0), Q(), V(1, 1, 1))\n"
                  "Karma.SetLinearVelocity(fixed, V(1, 0, 0))\n"
                  "Karma.AddImpulse(fixed, V(10, 0, 0), V(0, 0, 0))\n"
                  "Karma.MoveTo(fixed, V(5, 0, 0), V(1, 1, 1), 0.1)");
    Step(50);
    // Compared exactly, without an allowance, so that even the slightest drift of a fixed body is
    // caught.
    EXPECT_EQ(Number(myTester, "X(Karma.GetPosition(fixed))"), 0.0);
    EXPECT_EQ(Number(myTester, "Vector.GetLength(Karma.GetLinearVelocity(fixed))"), 0.0);
    // RotateBy takes 6 or 7 arguments and RotateTo 4 or 5, the last one being the optional base. A
    // body is named by its segment id, so passing the name 'fixed' is an invalid argument, while
    // an unknown number gets as far as the segment lookup.
    const MotionErrorCase cases[] = {
        {"Karma.RotateBy(fixed, 0, 90, 0, 1)", "Invalid number of arguments, 6, 7,  expected, 5 got"},
        {"Karma.RotateBy(fixed, 0, 90, 0, 1, 1, V(0, 0, 0))", "Invalid argument 7."},
        {"Karma.RotateTo(fixed, Q(), 1)", "Invalid number of arguments, 4, 5,  expected, 3 got"},
        {"Karma.AddImpulse(fixed, V(0, 0, 0), 1)", "Invalid argument 3."},
        {"Karma.MoveTo('fixed', V(0, 0, 0), V(0, 0, 0), 1)", "Invalid argument 1."},
        {"Karma.SetLinearVelocity(12345, V(0, 0, 0))",
         "Segment part 12345 is of wrong type or part does not exist."},
    };
    // The fixed body is a valid part, so a row that uses it can fail only because of its other
    // arguments.
    for (const MotionErrorCase& test : cases)
        EXPECT_EQ(ErrorOf(myTester, test.myScript), test.myError) << test.myScript;
}
} // namespace
