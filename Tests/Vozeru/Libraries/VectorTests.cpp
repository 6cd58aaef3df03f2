// The Vector script type: every function and operator with its result or its error.
#include "ValueTypesTestSupport.h"

namespace
{
// Adds nothing to ScriptCaseTest; its own name forms the suite to which the TEST_P below and both
// tables are attached.
class VectorTest : public ScriptCaseTest
{
};

// Components are floats: 0.1 reads 0.10000000149012 at 14 digits, and its square is rounded to
// float too. The tostring text ends after 49 characters, which cuts the second 1e30 short.
// Normalise leaves a zero vector at zero instead of dividing by its length. Interpolate doesn't
// clamp its factor: 2 gives 1 + 2 * (2 - 1) = 3 in x, and -1 gives 0. Tolerates compares per
// component and includes the limit, 0.01 by default, so (0.4, -0.5, 0.5) passes at 0.5 although
// its length is about 0.81; NaN components fail. True reads "1", false reads "false".
const ScriptCase kVectorCases[] = {
    {"tostring(Vector.New())", "vec 0.000000 0.000000 0.000000", nullptr},
    {"tostring(Vector.New(1, 2, 3))", "vec 1.000000 2.000000 3.000000", nullptr},
    {"tostring(Vector.New(1e30, 1e30, 1e30))", "vec 1000000015047466219876688855040.000000 100000", nullptr},
    {"type(Vector.New())", "class Vector", nullptr},
    {"Vec(Vector.New(Vector.New(1, 2, 3)))", "1 2 3", nullptr},
    {"Vector.GetX(Vector.New(0.1, 0, 0))", "0.10000000149012", nullptr},
    {"Vector.New(1, 2)", nullptr, "Invalid number of arguments, 0, 1, 3,  expected, 2 got"},
    {"Vector.New('1', 2, 3)", nullptr, "Invalid argument 1."},
    {"Vector.New(1, 2, '3')", nullptr, "Invalid argument 3."},
    {"Vector.New(5)", nullptr, "Invalid argument 1."},
    {"Vector.New(Quatn.New())", nullptr, "Invalid argument 1."},

    {"Vector.GetLength(Vector.New(3, 0, 4))", "5", nullptr},
    {"Vector.GetLength()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Vector.GetLength(Vector.New(), Vector.New())", nullptr,
     "Invalid number of arguments, 1 expected, 2 got."},
    {"Vector.GetLength(1)", nullptr, "Invalid argument 1."},
    {"Vector.GetLengthSquared(Vector.New(1, 2, 3))", "14", nullptr},
    {"Vector.GetLengthSquared(Vector.New(0.1, 0, 0))", "0.010000000707805", nullptr},
    {"Vec(Vector.Normalise(Vector.New(3, 0, 4)))", "0.6 0 0.8", nullptr},
    {"tostring(Vector.Normalise(Vector.New()))", "vec 0.000000 0.000000 0.000000", nullptr},
    {"Vec(Vector.Inverse(Vector.New(1, -2, 3)))", "-1 2 -3", nullptr},
    {"Vector.Inverse(Spot.New())", nullptr, "Invalid argument 1."},

    {"Vector.Dot(Vector.New(1, 2, 3), Vector.New(4, 5, 6))", "32", nullptr},
    {"Vector.Dot(Vector.New())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Vector.Dot(5, Vector.New())", nullptr, "Invalid argument 1."},
    {"Vector.Dot(Vector.New(), 5)", nullptr, "Invalid argument 2."},
    {"Vec(Vector.Cross(Vector.New(1, 0, 0), Vector.New(0, 1, 0)))", "0 0 1", nullptr},
    {"Vec(Vector.Cross(Vector.New(1, 2, 3), Vector.New(4, 5, 6)))", "-3 6 -3", nullptr},
    {"Vector.Cross(Vector.New(), Quatn.New())", nullptr, "Invalid argument 2."},

    {"Vec(Vector.Interpolate(Vector.New(), Vector.New(2, 4, 6), 0.5))", "1 2 3", nullptr},
    {"Vec(Vector.Interpolate(Vector.New(1, 1, 1), Vector.New(2, 3, 4), 0))", "1 1 1", nullptr},
    {"Vec(Vector.Interpolate(Vector.New(1, 1, 1), Vector.New(2, 3, 4), 1))", "2 3 4", nullptr},
    {"Vec(Vector.Interpolate(Vector.New(1, 1, 1), Vector.New(2, 3, 4), 2))", "3 5 7", nullptr},
    {"Vec(Vector.Interpolate(Vector.New(1, 1, 1), Vector.New(2, 3, 4), -1))", "0 -1 -2", nullptr},
    {"Vector.Interpolate(Vector.New(), Vector.New())", nullptr,
     "Invalid number of arguments, 3 expected, 2 got."},
    {"Vector.Interpolate(Vector.New(), 1, 1)", nullptr, "Invalid argument 2."},
    {"Vector.Interpolate(Vector.New(), Vector.New(), '1')", nullptr, "Invalid argument 3."},

    {"Vector.Tolerates(Vector.New(), Vector.New(0.01, 0, 0))", "1", nullptr},
    {"Vector.Tolerates(Vector.New(), Vector.New(0, -0.01, 0))", "1", nullptr},
    {"Vector.Tolerates(Vector.New(), Vector.New(0.0101, 0, 0))", "false", nullptr},
    {"Vector.Tolerates(Vector.New(), Vector.New(0, 0, -0.0101))", "false", nullptr},
    {"Vector.Tolerates(Vector.New(1, 2, 3), Vector.New(1, 2, 3), 0)", "1", nullptr},
    {"Vector.Tolerates(Vector.New(1, 2, 3), Vector.New(1, 2, 3.0001), 0)", "false", nullptr},
    {"Vector.Tolerates(Vector.New(), Vector.New(0.4, -0.5, 0.5), 0.5)", "1", nullptr},
    {"Vector.Tolerates(Vector.New(), Vector.New(0, 0, 0) / 0)", "false", nullptr},
    {"Vector.Tolerates(Vector.New())", nullptr, "Invalid number of arguments, 2, 3,  expected, 1 got"},
    {"Vector.Tolerates(Vector.New(), Vector.New(), 'x')", nullptr, "Invalid argument 3."},

    {"Vector.GetX(Vector.New(1, 2, 3))", "1", nullptr},
    {"Vector.GetY(Vector.New(1, 2, 3))", "2", nullptr},
    {"Vector.GetZ(Vector.New(1, 2, 3))", "3", nullptr},
    {"Numbers(Vector.GetXYZ(Vector.New(1, 2, 3)))", "1 2 3", nullptr},
    {"Vector.GetZ(Matrix.New())", nullptr, "Invalid argument 1."},
    {"Vector.GetXYZ()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
};

// The operators: which operand combinations give which result, and which are refused.
const ScriptCase kVectorOperatorCases[] = {
    {"Vec(Vector.New(1, 2, 3) + Vector.New(4, 5, 6))", "5 7 9", nullptr},
    {"Vec(Vector.New(1, 2, 3) - Vector.New(4, 6, 8))", "-3 -4 -5", nullptr},
    {"Vec(Vector.New(1, 2, 3) * 2)", "2 4 6", nullptr},
    {"Vec(2 * Vector.New(1, 2, 3))", "2 4 6", nullptr},
    {"Vec(Vector.New(1, 2, 3) * Vector.New(2, 3, 4))", "2 6 12", nullptr},
    {"Vec(Vector.New(1, 2, 3) * Quatn.New(Vector.New(0, 0, 1), 90))", "-2 1 3", nullptr},
    {"Vec(Vector.New(1, 2, 3) * Quatn.New(Vector.New(1, 0, 0), 90))", "1 -3 2", nullptr},
    {"Vec(Vector.New(1, 2, 3) * Matrix.New(Vector.New(2, 2, 2), Quatn.New(), Vector.New(10, 20, 30)))",
     "12 24 36", nullptr},
    {"Vec(Vector.New(1, 0, 0) * Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 0, 90), Vector.New()))", "0 1 0",
     nullptr},
    {"Vec(Vector.New(1, 2, 3) / 2)", "0.5 1 1.5", nullptr},
    {"Vector.GetX(Vector.New(1, 0, 0) / 0)", "inf", nullptr},

    {"Vector.New() + 1", nullptr, "Invalid argument 2."},
    {"1 + Vector.New()", nullptr, "Invalid argument 1."},
    {"Vector.New() - Quatn.New()", nullptr, "Invalid argument 2."},
    {"Vector.New() - 1", nullptr, "Invalid argument 2."},
    {"Spot.New() + Vector.New()", nullptr, "Invalid argument 1."},
    {"Vector.New() * '2'", nullptr, "Invalid argument 2."},
    // The language core turns a numeric string on the left into a number before it looks for
    // an operator.
    {"Vec('2' * Vector.New(1, 2, 3))", "2 4 6", nullptr},
    {"'x' * Vector.New()", nullptr, "Invalid argument 1."},
    {"Vector.New() * {}", nullptr, "Invalid argument 2."},
    {"Vector.New() * Spot.New()", nullptr, "Invalid argument 2."},
    {"Spot.New() * Vector.New()", nullptr, "Invalid argument 1."},
    {"2 / Vector.New(1, 1, 1)", nullptr, "Invalid combination of argument."},
    {"Vector.New() / Vector.New(1, 1, 1)", nullptr, "Invalid combination of argument."},
    {"Vector.New() / '2'", nullptr, "Invalid argument 2."},
    {"Vector.New() / Quatn.New()", nullptr, "Invalid argument 2."},
    {"Spot.New() / Vector.New()", nullptr, "Invalid argument 1."},
};

// ValuesIn turns each row into a test of its own, numbered by its place in the table, so a row
// added in the middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Functions, VectorTest, ::testing::ValuesIn(kVectorCases));
// The prefix keeps these rows apart from the function rows of the same suite. Vector times vector
// works per component, (1*2, 2*3, 3*4). A quarter turn about z takes (1, 2, 3) to (-2, 1, 3). A
// matrix scales, turns and then moves: 1 * 2 + 10 = 12 in x. Division by 0 gives inf, not an
// error. A number or a vector divided by a vector reports a bad combination, while the other
// refused operands are reported by their position.
INSTANTIATE_TEST_SUITE_P(Operators, VectorTest, ::testing::ValuesIn(kVectorOperatorCases));
} // namespace

// One body serves both tables; what a row checks depends on whether its result is null.
TEST_P(VectorTest, GivesItsResultOrItsError)
{
    Check();
}

// Uses VMTest directly, because the body takes no table row and VectorTest is a parameterised
// fixture.
TEST_F(VMTest, VectorFunctionsAndOperatorsLeaveTheirOperandsUnchanged)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Results are dropped or overwritten in c on purpose: a function that worked in place would
    // show in the operands afterwards, Normalise for instance by turning a into (0.6, 0, 0.8). The
    // string pieces join without blanks, which the script syntax accepts after a closing bracket.
    // ASSERT stops the test here, since the checks below need these globals.
    ASSERT_TRUE(
        vm->ExecuteString("a = Vector.New(3, 0, 4) b = Vector.New(1, 2, 3) q = Quatn.New(0, 0, 90)"
                          "m = Matrix.New(Vector.New(2, 2, 2), q, Vector.New(1, 1, 1))"
                          "Vector.Normalise(a) Vector.Inverse(a) Vector.Cross(a, b) "
                          "Vector.Interpolate(a, b, 2) c = a + b c = a - b c = a * b c = a * 2 c = 2 * a "
                          "c = a / 2 c = a * q c = a * m"));
    EXPECT_EQ(Eval(vm, "Vec(a) .. ', ' .. Vec(b)"), "3 0 4, 1 2 3");
    // Half of 90 degrees is 45, whose cosine and sine are both 0.707107: w comes first, z last.
    EXPECT_EQ(Eval(vm, "Quat(q)"), "0.707107 0 0 0.707107");
    // Scale 2 on a quarter turn about z gives the first three rows; the translation (1, 1, 1)
    // stands in the fourth.
    EXPECT_EQ(Eval(vm, "Rows(m)"), "0 2 0 0, -2 0 0 0, 0 0 2 0, 1 1 1 1");
    // The last assignment left c = a * m, which is (1, 7, 9): x and z of a give (0, 6, 8), and the
    // translation adds 1 to each component.
    EXPECT_EQ(Eval(vm, "a == c"), "false");
}
