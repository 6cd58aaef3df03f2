// The Quatn script type: every function and operator with its result or its error, and the
// degree factor that every plain number it takes goes through.
#include "ValueTypesTestSupport.h"

namespace
{
// Evaluates script expressions and compares either the text they give or the error they raise. The
// fixture adds nothing to ScriptCaseTest: its name ties three case tables to one parameterised
// body, which leaves the work to Check(). A row fills its second field with the expected result or
// its third with the expected error, and the other stays nullptr. What a single expression cannot
// show, that Set changes a shared value in place while the other calls leave their operands alone,
// is left to the VMTest case at the end, which runs several statements in one VM.
class QuatnTest : public ScriptCaseTest
{
};

// Four plain numbers are stored as w, x, y, z without normalising, so New(2, 0, 0, 0) keeps its 2.
// For the axis (0, 0, 2) and 90 degrees the half angle gives w = 0.707107 and z = 2 * 0.707107 =
// 1.414214; dividing by the length 1.581139 leaves 0.447214 and 0.894427. Inverse flips the signs
// of x, y and z and does not divide by the squared length. Tolerates without a third argument
// draws its line between 0.000174 and 0.000175, which fits 0.01 degrees in radians.
const ScriptCase kQuatnCases[] = {
    {"tostring(Quatn.New())", "quatn 1.000000 0.000000 0.000000 0.000000", nullptr},
    {"type(Quatn.New())", "class Quatn", nullptr},
    {"tostring(Quatn.New(Vector.New(0, 0, 1), 90))", "quatn 0.707107 0.000000 0.000000 0.707107", nullptr},
    {"tostring(Quatn.New(0, 0, 90))", "quatn 0.707107 0.000000 0.000000 0.707107", nullptr},
    // The axis is not normalised before the half-angle sine scales it; the result is.
    {"Quat(Quatn.New(Vector.New(0, 0, 2), 90))", "0.447214 0 0 0.894427", nullptr},
    {"Quat(Quatn.New(Vector.New(), 90))", "1 0 0 0", nullptr},
    {"Quat(Quatn.New(90, 0, 0))", "0.707107 0.707107 0 0", nullptr},
    {"Quat(Quatn.New(Quatn.New(0, 90, 0)))", "0.707107 0 0.707107 0", nullptr},
    {"tostring(Quatn.New(2, 0, 0, 0))", "quatn 2.000000 0.000000 0.000000 0.000000", nullptr},
    {"Quat(Quatn.New(1, 2, 3, 4))", "1 2 3 4", nullptr},
    {"Quatn.New(1, 2, 3, 4, 5)", nullptr, "Invalid number of arguments, 0, 1, 2, 3, 4,  expected, 5 got"},
    {"Quatn.New(Vector.New())", nullptr, "Invalid argument 1."},
    {"Quatn.New(1, 90)", nullptr, "Invalid argument 1."},
    {"Quatn.New(Vector.New(0, 0, 1), '90')", nullptr, "Invalid argument 2."},
    {"Quatn.New(0, '0', 90)", nullptr, "Invalid argument 2."},
    {"Quatn.New(1, 0, 0, '0')", nullptr, "Invalid argument 4."},

    {"Quat(Quatn.Normalise(Quatn.New(2, 0, 0, 0)))", "1 0 0 0", nullptr},
    {"Quat(Quatn.Normalise(Quatn.New(0, 0, 0, 0)))", "0 0 0 0", nullptr},
    {"Quat(Quatn.Normalise(Quatn.New(1, 2, 2, 4)))", "0.2 0.4 0.4 0.8", nullptr},
    {"Quatn.Norm(Quatn.New(1, 2, 2, 4))", "5", nullptr},
    {"Quatn.NormSquared(Quatn.New(1, 2, 2, 4))", "25", nullptr},
    {"Quatn.NormSquared(Quatn.New(0.1, 0, 0, 0))", "0.010000000707805", nullptr},
    {"Quat(Quatn.Negate(Quatn.New(1, 2, 2, -4)))", "-1 -2 -2 4", nullptr},
    {"Quat(Quatn.Inverse(Quatn.New(1, 2, 2, -4)))", "1 -2 -2 4", nullptr},
    {"Quatn.Norm()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Quatn.Negate(Vector.New())", nullptr, "Invalid argument 1."},
    {"Quatn.GetW(Quatn.New(1, 2, 3, 4))", "1", nullptr},
    {"Quatn.GetX(Quatn.New(1, 2, 3, 4))", "2", nullptr},
    {"Quatn.GetY(Quatn.New(1, 2, 3, 4))", "3", nullptr},
    {"Quatn.GetZ(Quatn.New(1, 2, 3, 4))", "4", nullptr},
    {"Quatn.GetZ(5)", nullptr, "Invalid argument 1."},

    {"String.format('%.3f %.3f %.3f', Quatn.GetEuler(Quatn.New(10, 20, 30)))", "10.000 20.000 30.000",
     nullptr},
    {"String.format('%.3f %.3f %.3f', Quatn.GetEuler(Quatn.New(-40, 80, 170)))", "-40.000 80.000 170.000",
     nullptr},
    // At a quarter turn about y the x and z turns cannot be told apart: z is reported 0.
    {"Numbers(Quatn.GetEuler(Quatn.New(0, 90, 0)))", "0 90 0", nullptr},
    {"Numbers(Quatn.GetEuler(Quatn.New(30, 90, 0)))", "30 90 0", nullptr},
    {"Numbers(Quatn.GetEuler(Quatn.New(0, 0, 0, 0)))", "0 0 0", nullptr},
    {"Quatn.GetEuler(Vector.New())", nullptr, "Invalid argument 1."},

    {"Quat(Quatn.Interpolate(Quatn.New(), Quatn.New(0, 0, 90), 0))", "1 0 0 0", nullptr},
    {"Quat(Quatn.Interpolate(Quatn.New(), Quatn.New(0, 0, 90), 57.29578))", "0.707107 0 0 0.707107", nullptr},
    {"Quat(Quatn.Interpolate(Quatn.New(), Quatn.New(0, 0, 90), 28.64789))", "0.92388 0 0 0.382684", nullptr},
    // b on the other hemisphere: the short way runs through -b.
    {"Quat(Quatn.Interpolate(Quatn.New(), Quatn.Negate(Quatn.New(0, 0, 90)), 28.64789))",
     "0.92388 0 0 0.382684", nullptr},
    {"Quatn.Interpolate(Quatn.New(), Quatn.New())", nullptr,
     "Invalid number of arguments, 3 expected, 2 got."},
    {"Quatn.Interpolate(Quatn.New(), Vector.New(), 1)", nullptr, "Invalid argument 2."},
    {"Quatn.Interpolate(Quatn.New(), Quatn.New(), '1')", nullptr, "Invalid argument 3."},

    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1, 0.000174, 0, 0))", "1", nullptr},
    {"Quatn.Tolerates(Quatn.New(1, 0, 0, 0.000174), Quatn.New())", "1", nullptr},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1, 0, -0.000175, 0))", "false", nullptr},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1.0001, 0, 0, 0), 0)", "false", nullptr},
    {"Quatn.Tolerates(Quatn.New(1, 2, 3, 4), Quatn.New(1, 2, 3, 4), 0)", "1", nullptr},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1)) ", nullptr, "Invalid argument 1."},
    {"Quatn.Tolerates(Quatn.New(), 1)", nullptr, "Invalid argument 2."},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(), '1')", nullptr, "Invalid argument 3."},
    {"Quatn.Tolerates(Quatn.New())", nullptr, "Invalid number of arguments, 2, 3,  expected, 1 got"},

    {"Quatn.Set(Quatn.New())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Quatn.Set(Vector.New(), Vector.New())", nullptr, "Invalid argument 1."},
    {"Quatn.Set(Quatn.New(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Quatn.Set(Quatn.New(), Vector.New(0, 90, 0))", "nil", nullptr},
};

// Every plain number the library takes is read as degrees: angles, the tolerance, the fraction
// and the number operand of * and /. The factor is pi/180 rounded to a float, 0.017453294.
const ScriptCase kDegreeCases[] = {
    {"Quatn.GetW(Quatn.New() * 1)", "0.017453294247389", nullptr},
    {"Quatn.GetZ(1 * Quatn.New(0, 0, 0, 1))", "0.017453294247389", nullptr},
    {"Quatn.GetW(Quatn.New() / 1)", "57.29577255249", nullptr},
    {"Quatn.GetY(Quatn.New(0, 0, 1, 0) / 1)", "57.29577255249", nullptr},
    {"Quat(Quatn.New(1, 2, 3, 4) * 57.29578)", "1 2 3 4", nullptr},
    {"Quatn.GetZ(Quatn.New(Vector.New(0, 0, 1), 180))", "1", nullptr},
    {"Quat(Quatn.New(0, 0, 180))", "0 0 0 1", nullptr},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1, 0.0174, 0, 0), 1)", "1", nullptr},
    {"Quatn.Tolerates(Quatn.New(), Quatn.New(1, 0.0175, 0, 0), 1)", "false", nullptr},
    {"Quat(Quatn.Interpolate(Quatn.New(1, 0, 0, 0), Quatn.New(0.999, 0.01, 0, 0), 1))",
     "0.999983 0.000174533 0 0", nullptr},
};

// In Hamilton's notation the script's a * b is the product b a: for (1, 2, 3, 4) * (5, 6, 7, 8)
// the x part is 1 * 6 + 2 * 5 - (3 * 8 - 4 * 7) = 20, where the other order would give 12. a / b
// multiplies by b with x, y and z negated and does not divide by b's squared length, hence w = 5 +
// 12 + 21 + 32 = 70. The number in an error is the operand's side, 1 for left and 2 for right. A
// plain number is accepted beside * and / but refused beside + and -.
const ScriptCase kQuatnOperatorCases[] = {
    {"Quat(Quatn.New(1, 2, 3, 4) + Quatn.New(1, 1, 1, 1))", "2 3 4 5", nullptr},
    {"Quat(Quatn.New(1, 2, 3, 4) - Quatn.New(1, 1, 1, 1))", "0 1 2 3", nullptr},
    {"Quat(Quatn.New(0, 0, 90) * Quatn.New(0, 0, 90))", "0 0 0 1", nullptr},
    {"Quat(Quatn.New(1, 2, 3, 4) * Quatn.New(5, 6, 7, 8))", "-60 20 14 32", nullptr},
    {"Quat(Quatn.New(0, 0, 90) / Quatn.New(0, 0, 90))", "1 0 0 0", nullptr},
    {"Quat(Quatn.New(1, 2, 3, 4) / Quatn.New(5, 6, 7, 8))", "70 0 16 8", nullptr},
    // a * b turns by a first, then by b.
    {"Vec(Vector.New(0, 1, 0) * (Quatn.New(90, 0, 0) * Quatn.New(0, 0, 90)))", "0 0 1", nullptr},
    {"Vec(Vector.New(0, 1, 0) * (Quatn.New(0, 0, 90) * Quatn.New(90, 0, 0)))", "-1 0 0", nullptr},
    {"Vec(Vector.New(0, 1, 0) * Quatn.New(90, 0, 0) * Quatn.New(0, 0, 90))", "0 0 1", nullptr},

    {"Quatn.New() * Vector.New()", nullptr, "Invalid argument 2."},
    {"Quatn.New() * Matrix.New()", nullptr, "Invalid argument 2."},
    {"Quatn.New() * 'x'", nullptr, "Invalid argument 2."},
    {"'x' * Quatn.New()", nullptr, "Invalid argument 1."},
    {"Spot.New() * Quatn.New()", nullptr, "Invalid argument 1."},
    {"Quatn.New() / Vector.New()", nullptr, "Invalid argument 2."},
    {"{} / Quatn.New()", nullptr, "Invalid argument 1."},
    {"Quatn.New() + 1", nullptr, "Invalid argument 2."},
    {"1 + Quatn.New()", nullptr, "Invalid argument 1."},
    {"Quatn.New() - Vector.New()", nullptr, "Invalid argument 2."},
    {"Spot.New() - Quatn.New()", nullptr, "Invalid argument 1."},
};

// The three prefixes have to differ because they instantiate the same suite, and gtest counts the
// rows of each table from 0. A failure in the first row here is reported as
// Functions/QuatnTest.GivesItsResultOrItsError/0, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Functions, QuatnTest, ::testing::ValuesIn(kQuatnCases));
INSTANTIATE_TEST_SUITE_P(Degrees, QuatnTest, ::testing::ValuesIn(kDegreeCases));
INSTANTIATE_TEST_SUITE_P(Operators, QuatnTest, ::testing::ValuesIn(kQuatnOperatorCases));
} // namespace

TEST_P(QuatnTest, GivesItsResultOrItsError)
{
    Check();
}

// Assigning a Quatn to a second script variable shares the value, while New(q) and Normalise(q)
// make separate ones. The test tells the two apart by changing q and looking through the other
// names.
TEST_F(VMTest, QuatnSetWritesInPlaceAndOnlyThere)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // c and n are taken before Set runs, while q is still the identity. q is of unit length
    // already, so a Normalise that handed back its argument would show up as n changing with q.
    ASSERT_TRUE(vm->ExecuteString("q = Quatn.New() p = q c = Quatn.New(q) n = Quatn.Normalise(q)"
                                  "Quatn.Set(q, Vector.New(0, 90, 0))"));
    EXPECT_EQ(Eval(vm, "Quat(p)"), "0.707107 0 0.707107 0");
    EXPECT_EQ(Eval(vm, "Quat(c) .. ', ' .. Quat(n)"), "1 0 0 0, 1 0 0 0");
    // A refused call writes nothing.
    EXPECT_FALSE(vm->ExecuteString("Quatn.Set(q, 5)"));
    // Still the value from the successful Set above, so the number 5 was refused before a
    // component was touched.
    EXPECT_EQ(Eval(vm, "Quat(p)"), "0.707107 0 0.707107 0");
    // c is overwritten again and again because its value does not matter here; the point is that a
    // and b go through each operator and function as operands.
    ASSERT_TRUE(
        vm->ExecuteString("a = Quatn.New(1, 2, 3, 4) b = Quatn.New(5, 6, 7, 8) "
                          "c = a + b c = a - b c = a * b c = a / b c = a * 2 c = 2 / a "
                          "c = Quatn.Negate(a) c = Quatn.Inverse(a) c = Quatn.Interpolate(a, b, 10)"));
    // Neither value is of unit length, so an operand normalised, negated or scaled in place would
    // no longer print as these whole numbers.
    EXPECT_EQ(Eval(vm, "Quat(a) .. ', ' .. Quat(b)"), "1 2 3 4, 5 6 7 8");
}
