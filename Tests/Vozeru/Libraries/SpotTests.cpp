// The Spot script type: every function with its result or its error, the composition of a
// local placement inside a parent, and the setters writing in place.
#include "ValueTypesTestSupport.h"

namespace
{
// Adds nothing to its base; the type of its own gives the spot cases a suite name and lets
// kSpotCases be bound to that suite alone.
class SpotTest : public ScriptCaseTest
{
};

// Quaternions read as w x y z. Quatn.New takes three angles in degrees or four components, which
// are kept unscaled. Spot.New takes nothing, one spot to copy, or position, rotation and scale;
// with one, two or four wrong arguments it blames argument 1, not the count. The 1e30 row shows
// single precision, and its text is cut after 139 characters. RotateTowards by 0.5 towards 90
// degrees gives 45, so cos 22.5 = 0.92388 and sin 22.5 = 0.382683. The factor is not limited to 1:
// by 2 it reaches 180 degrees, "0 0 0 1".
const ScriptCase kSpotCases[] = {
    {"tostring(Spot.New())",
     "spot pos = (0.000000, 0.000000, 0.000000), rot=(1.000000, 0.000000, 0.000000, 0.000000),scale "
     "=(1.000000, "
     "1.000000, 1.000000)",
     nullptr},
    {"tostring(Spot.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(2, 2, 2)))",
     "spot pos = (1.000000, 2.000000, 3.000000), rot=(1.000000, 0.000000, 0.000000, 0.000000),scale "
     "=(2.000000, "
     "2.000000, 2.000000)",
     nullptr},
    {"tostring(Spot.New(Vector.New(1e30, 0, 0), Quatn.New(), Vector.New(1e30, 1, 1)))",
     "spot pos = (1000000015047466219876688855040.000000, 0.000000, 0.000000), rot=(1.000000, 0.000000, "
     "0.000000, "
     "0.000000),scale =(1000000015047",
     nullptr},
    {"type(Spot.New())", "class Spot", nullptr},
    {"Quat(Spot.GetRotation(Spot.New(Vector.New(), Quatn.New(1, 2, 3, 4), Vector.New())))", "1 2 3 4",
     nullptr},
    {"Vec(Spot.GetPosition(Spot.New(Spot.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6)))))",
     "1 2 3", nullptr},
    {"Spot.New(Vector.New())", nullptr, "Invalid argument 1."},
    {"Spot.New(Vector.New(), Quatn.New())", nullptr, "Invalid argument 1."},
    {"Spot.New(Spot.New(), Spot.New(), Spot.New(), Spot.New())", nullptr, "Invalid argument 1."},
    {"Spot.New(Quatn.New(), Quatn.New(), Vector.New())", nullptr, "Invalid argument 1."},
    {"Spot.New(Vector.New(), Vector.New(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Spot.New(Vector.New(), Quatn.New(), Quatn.New())", nullptr, "Invalid argument 3."},

    {"Vec(Spot.GetPosition(Spot.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6))))", "1 2 3",
     nullptr},
    {"Vec(Spot.GetScale(Spot.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6))))", "4 5 6", nullptr},
    {"Quat(Spot.GetRotation(Spot.New(Vector.New(), Quatn.New(0, 0, 90), Vector.New())))",
     "0.707107 0 0 0.707107", nullptr},
    {"Spot.GetPosition()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Spot.GetScale(Vector.New())", nullptr, "Invalid argument 1."},
    {"Spot.SetPosition(Spot.New())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Spot.SetPosition(Vector.New(), Vector.New())", nullptr, "Invalid argument 1."},
    {"Spot.SetPosition(Spot.New(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Spot.SetRotation(Spot.New(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Spot.SetScale(Spot.New(), 2)", nullptr, "Invalid argument 2."},
    {"Spot.SetScale(Spot.New(), Vector.New())", "nil", nullptr},

    // The worked example: the parent at (10, 0, 0), scaled by 2 and turned a quarter about z,
    // carries the local point (1, 0, 0) to (10, 2, 0); the result's scale is always 1.
    {"tostring(Spot.GetRelativeSpot(Spot.New(Vector.New(10, 0, 0), Quatn.New(0, 0, 90), Vector.New(2, 2, "
     "2)), "
     "Spot.New(Vector.New(1, 0, 0), Quatn.New(), Vector.New(3, 3, 3))))",
     "spot pos = (10.000000, 2.000000, 0.000000), rot=(0.707107, 0.000000, 0.000000, 0.707107),scale "
     "=(1.000000, "
     "1.000000, 1.000000)",
     nullptr},
    // The local rotation comes first, then the parent's: a quarter about x, then a quarter about
    // z, is a third of a turn about (1, 1, 1).
    {"Quat(Spot.GetRotation(Spot.GetRelativeSpot(Spot.New(Vector.New(), Quatn.New(0, 0, 90), Vector.New(1, "
     "1, 1)),"
     "Spot.New(Vector.New(), Quatn.New(90, 0, 0), Vector.New(1, 1, 1)))))",
     "0.5 0.5 0.5 0.5", nullptr},
    {"Spot.GetRelativeSpot(Spot.New())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Spot.GetRelativeSpot(Spot.New(), Matrix.New())", nullptr, "Invalid argument 2."},

    {"Quat(Spot.GetRotation(Spot.RotateTowards(Spot.New(), Quatn.New(0, 0, 90), 0.5)))",
     "0.92388 0 0 0.382683", nullptr},
    {"Quat(Spot.GetRotation(Spot.RotateTowards(Spot.New(), Quatn.New(0, 0, 90), 0)))", "1 0 0 0", nullptr},
    {"Quat(Spot.GetRotation(Spot.RotateTowards(Spot.New(), Quatn.New(0, 0, 90), 1)))",
     "0.707107 0 0 0.707107", nullptr},
    {"Quat(Spot.GetRotation(Spot.RotateTowards(Spot.New(), Quatn.New(0, 0, 90), 2)))", "0 0 0 1", nullptr},
    {"Vec(Spot.GetScale(Spot.RotateTowards(Spot.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6)), "
     "Quatn.New(0, 0, 90), 0.5))) .. ', ' .. Vec(Spot.GetPosition(Spot.RotateTowards(Spot.New(Vector.New(1, "
     "2, 3), "
     "Quatn.New(), Vector.New(4, 5, 6)), Quatn.New(0, 0, 90), 0.5)))",
     "4 5 6, 1 2 3", nullptr},
    {"Spot.RotateTowards(Spot.New())", nullptr, "Invalid argument 2."},
    {"Spot.RotateTowards(Spot.New(), Quatn.New())", nullptr, "Invalid argument 3."},
    {"Spot.RotateTowards(Spot.New(), Quatn.New(), '1')", nullptr, "Invalid argument 3."},
    {"Spot.RotateTowards(Quatn.New(), Quatn.New(), 1)", nullptr, "Invalid argument 1."},
    {"Spot.RotateTowards(Spot.New(), Quatn.New(), 1, 2)", nullptr,
     "Invalid number of arguments, 1, 2, 3,  expected, 4 got"},

    {"Spot.Test(Spot.New())", "nil", nullptr},
    {"Spot.Test(5)", nullptr, "Invalid argument 1."},
    {"Spot.Test()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
};

// Makes one test of each row, so a failing expression is reported by itself and does not stop the
// others.
INSTANTIATE_TEST_SUITE_P(Functions, SpotTest, ::testing::ValuesIn(kSpotCases));
} // namespace

// The row comes in as the test's parameter, and the inherited Check runs it. New behaviour of a
// function is covered by adding a row to kSpotCases, not by changing this body.
TEST_P(SpotTest, GivesItsResultOrItsError)
{
    Check();
}

// Follows one spot through a chain of scripts in a single VM. The globals s and t live on between
// the calls, so each step starts from what the one before left behind and the order of the blocks
// matters.
TEST_F(VMTest, SpotSettersWriteInPlaceAndGettersGiveCopies)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // The assignment t = s makes a second name for the same spot, not a copy. All three setters go
    // through s, and the check below reads through t.
    ASSERT_TRUE(vm->ExecuteString("s = Spot.New() t = s p = Vector.New(1, 2, 3) "
                                  "Spot.SetPosition(s, p) Spot.SetScale(s, Vector.New(4, 5, 6)) "
                                  "Spot.SetRotation(s, Quatn.New(0, 0, 90))"));
    // If a setter put a new spot in place of the old one, t would still show the default position,
    // scale and rotation here.
    EXPECT_EQ(Eval(vm, "Vec(Spot.GetPosition(t)) .. ', ' .. Vec(Spot.GetScale(t)) .. ', ' .. "
                       "Quat(Spot.GetRotation(t))"),
              "1 2 3, 4 5 6, 0.707107 0 0 0.707107");

    // The spot holds its own copy of what it was given, and gives copies out.
    ASSERT_TRUE(
        vm->ExecuteString("Quatn.Set(Spot.GetRotation(s), Vector.New(90, 0, 0)) "
                          "r = Spot.GetRotation(s) Quatn.Set(r, Vector.New(0, 90, 0))"
                          "q = Quatn.New() Spot.SetRotation(s, q) Quatn.Set(q, Vector.New(0, 90, 0))"));
    // The last rotation written to s is that of q while q was still the identity. Turning q by 90
    // degrees afterwards must not reach the spot, so it still reads 1 0 0 0 and no longer the
    // quarter turn about z from the first script.
    EXPECT_EQ(Eval(vm, "Quat(Spot.GetRotation(s))"), "1 0 0 0");

    // A refused setter writes nothing; RotateTowards and GetRelativeSpot leave their spots.
    EXPECT_FALSE(vm->ExecuteString("Spot.SetPosition(s, Quatn.New())"));
    // Both results go into u and are not looked at; what counts is that s is an argument.
    // GetRelativeSpot even gets it as parent and as local spot at once, so a function that worked
    // in place would change it.
    ASSERT_TRUE(vm->ExecuteString("u = Spot.RotateTowards(s, Quatn.New(0, 0, 90), 0.5) "
                                  "u = Spot.GetRelativeSpot(s, s)"));
    // One text covers all three parts: the position 1 2 3 that the refused setter left, the
    // identity taken from q, and the scale 4 5 6 from the first script. It is read through t, so t
    // and s are still the same spot after all the calls.
    EXPECT_EQ(Eval(vm, "tostring(t)"), "spot pos = (1.000000, 2.000000, 3.000000), rot=(1.000000, 0.000000, "
                                       "0.000000, 0.000000),scale =(4.000000, 5.000000, 6.000000)");
}
