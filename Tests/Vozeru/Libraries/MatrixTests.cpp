// The Matrix script type: every function and the operator with its result or its error, the
// turns about the axes, the two inverses, and the rotation read back from a rotation.
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "ValueTypesTestSupport.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
// GoogleTest binds tables to a suite by class name, so the four tables below run for this class
// and not for other users of ScriptCaseTest.
class MatrixTest : public ScriptCaseTest
{
};

// Six decimals per element, 177 characters in all. That is below the 199 characters at which the
// expected text of the 1e30 matrix in the next table stops, partway through a number of row 3.
const char* const kIdentityText =
    "matrix row1: 1.000000 0.000000 0.000000 0.000000, row2: 0.000000 1.000000 "
    "0.000000 0.000000, row3: 0.000000 0.000000 1.000000 0.000000, row4: 0.000000 "
    "0.000000 0.000000 1.000000";

// In each row one of result and error is null. GetElement counts from 1 and checks the range
// before dropping a fraction: 2.7 reads row 2, but 4.01 and 4.5 are refused, as is the NaN from 0
// / 0. The row is checked first, so (9, 9) reports the row. A number given to SetScale or Scale
// changes only element 4,4: 2 becomes 3, or 2 * 2 = 4. RotateTranslate turns (5, 6, 7) into (5,
// -7, 6), then adds (1, 2, 3) for (6, -5, 9); TranslateRotate adds first, giving (6, 8, 10), and
// turns that into (6, -10, 8).
const ScriptCase kMatrixCases[] = {
    {"tostring(Matrix.New())", kIdentityText, nullptr},
    {"tostring(Matrix.New(Vector.New(1e30, 1e30, 1e30), Quatn.New(), Vector.New()))",
     "matrix row1: 1000000015047466219876688855040.000000 0.000000 0.000000 0.000000, row2: 0.000000 "
     "1000000015047466219876688855040.000000 0.000000 0.000000, row3: 0.000000 0.000000 "
     "1000000015047466219876",
     nullptr},
    {"type(Matrix.New())", "class Matrix", nullptr},
    {"Rows(Sample())", "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2", nullptr},
    {"Rows(Matrix.New(Sample()))", "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2", nullptr},
    {"Rows(Matrix.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6)))",
     "1 0 0 0, 0 2 0 0, 0 0 3 0, 4 5 6 1", nullptr},
    // The scale multiplies the rotation's rows, while GetScale reads column lengths.
    {"Rows(Matrix.New(Vector.New(1, 2, 1), Quatn.New(0, 0, 90), Vector.New()))",
     "0 1 0 0, -2 0 0 0, 0 0 1 0, 0 0 0 1", nullptr},
    {"Vec(Matrix.GetScale(Matrix.New(Vector.New(1, 2, 1), Quatn.New(0, 0, 90), Vector.New())))", "2 1 1",
     nullptr},
    {"Matrix.New(1, 2)", nullptr, "Invalid number of arguments, 0, 1, 3,  expected, 2 got"},
    {"Matrix.New(Quatn.New())", nullptr, "Invalid argument 1."},
    {"Matrix.New(Quatn.New(), Quatn.New(), Vector.New())", nullptr, "Invalid argument 1."},
    {"Matrix.New(Vector.New(), Vector.New(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Matrix.New(Vector.New(), Quatn.New(), 1)", nullptr, "Invalid argument 3."},

    {"Matrix.GetElement(Numbered(), 1, 1)", "1", nullptr},
    {"Matrix.GetElement(Numbered(), 2, 4)", "8", nullptr},
    {"Matrix.GetElement(Numbered(), 4, 1)", "4", nullptr},
    {"Matrix.GetElement(Numbered(), 4, 4)", "1", nullptr},
    {"Matrix.GetElement(Numbered(), 2.7, 4)", "8", nullptr},
    {"Matrix.GetElement(Numbered(), 3, 3.99)", "3", nullptr},
    {"Matrix.GetElement(Sample(), 2, 4.01)", nullptr, "Invalid column index."},
    {"Matrix.GetElement(Sample(), 0, 1)", nullptr, "Invalid row index."},
    {"Matrix.GetElement(Sample(), 4.5, 1)", nullptr, "Invalid row index."},
    {"Matrix.GetElement(Sample(), 0 / 0, 1)", nullptr, "Invalid row index."},
    {"Matrix.GetElement(Sample(), 1, 5)", nullptr, "Invalid column index."},
    {"Matrix.GetElement(Sample(), 1, 0.5)", nullptr, "Invalid column index."},
    {"Matrix.GetElement(Sample(), 9, 9)", nullptr, "Invalid row index."},
    {"Matrix.GetElement(Sample(), '1', 1)", nullptr, "Invalid argument 2."},
    {"Matrix.GetElement(Sample(), 1, '1')", nullptr, "Invalid argument 3."},
    {"Matrix.GetElement(Vector.New(), 1, 1)", nullptr, "Invalid argument 1."},
    {"Matrix.GetElement(Sample(), 1)", nullptr, "Invalid number of arguments, 3 expected, 2 got."},

    {"Vec(Matrix.GetScale(Matrix.New(Vector.New(2, 3, 4), Quatn.New(), Vector.New(1, 1, 1))))", "2 3 4",
     nullptr},
    {"Vec(Matrix.GetTranslation(Sample()))", "5 6 7", nullptr},
    {"Vec(Matrix.GetRight(Sample()))", "0 1 0", nullptr},
    {"Vec(Matrix.GetUp(Sample()))", "-1 0 0", nullptr},
    {"Vec(Matrix.GetAt(Sample()))", "0 0 1", nullptr},
    {"Vec(Matrix.GetPerspective(Sample()))", "0.5 0.25 0.125", nullptr},
    {"Quat(Matrix.GetRotation(Matrix.New(Vector.New(2, 2, 2), Quatn.New(0, 0, 90), Vector.New(1, 2, 3))))",
     "0.707107 0 0 0.707107", nullptr},
    {"tostring(Matrix.GetSpot(Matrix.New(Vector.New(2, 2, 2), Quatn.New(0, 0, 90), Vector.New(1, 2, 3))))",
     "spot pos = (1.000000, 2.000000, 3.000000), rot=(0.707107, 0.000000, 0.000000, 0.707107),scale "
     "=(1.000000, "
     "1.000000, 1.000000)",
     nullptr},
    {"Matrix.GetScale()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Matrix.GetSpot(Spot.New())", nullptr, "Invalid argument 1."},

    {"Rows(After0(Matrix.RemoveScale, Matrix.New(Vector.New(2, 3, 4), Quatn.New(0, 0, 90), Vector.New(1, 1, "
     "1))))",
     "0 1 0 0, -1 0 0 0, 0 0 1 0, 1 1 1 1", nullptr},
    {"Rows(After0(Matrix.RemoveScale, After0(Matrix.Zero, Sample())))", "0 0 0 0, 0 0 0 0, 0 0 0 0, 0 0 0 0",
     nullptr},
    {"Rows(After0(Matrix.Identity, Sample()))", "1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1", nullptr},
    {"Rows(After(Matrix.SetScale, Sample(), 3))", "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 3", nullptr},
    {"Rows(After(Matrix.SetScale, Sample(), Vector.New(2, 3, 4)))",
     "2 1 0 0.5, -1 3 0 0.25, 0 0 4 0.125, 5 6 7 2", nullptr},
    {"Matrix.SetScale(Sample(), '2')", nullptr, "Invalid argument 2."},
    {"Matrix.SetScale(Sample(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Matrix.SetScale(Quatn.New(), 2)", nullptr, "Invalid argument 1."},
    {"Rows(After(Matrix.SetTranslation, Sample(), Vector.New(1, 2, 3)))",
     "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 1 2 3 2", nullptr},
    {"Rows(After(Matrix.SetRight, Sample(), Vector.New(1, 2, 3)))",
     "1 2 3 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2", nullptr},
    {"Rows(After(Matrix.SetUp, Sample(), Vector.New(1, 2, 3)))",
     "0 1 0 0.5, 1 2 3 0.25, 0 0 1 0.125, 5 6 7 2", nullptr},
    {"Rows(After(Matrix.SetAt, Sample(), Vector.New(1, 2, 3)))",
     "0 1 0 0.5, -1 0 0 0.25, 1 2 3 0.125, 5 6 7 2", nullptr},
    {"Rows(After(Matrix.SetPerspective, Sample(), Vector.New(1, 2, 3)))",
     "0 1 0 1, -1 0 0 2, 0 0 1 3, 5 6 7 2", nullptr},
    {"Rows(After(Matrix.SetRotation, Sample(), Quatn.New(90, 0, 0)))",
     "1 0 0 0.5, 0 0 1 0.25, 0 -1 0 0.125, 5 6 7 2", nullptr},
    {"Rows(After(Matrix.SetSpot, Sample(), Spot.New(Vector.New(1, 2, 3), Quatn.New(90, 0, 0), Vector.New(9, "
     "9, 9))))",
     "1 0 0 0.5, 0 0 1 0.25, 0 -1 0 0.125, 1 2 3 2", nullptr},
    {"Matrix.SetTranslation(Sample())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Matrix.SetTranslation(Sample(), 1)", nullptr, "Invalid argument 2."},
    {"Matrix.SetRotation(Sample(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Matrix.SetSpot(Sample(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Matrix.SetUp(Vector.New(), Vector.New())", nullptr, "Invalid argument 1."},

    {"Rows(After(Matrix.Translate, Sample(), Vector.New(1, 1, 1)))", "0 1 0 0, -1 0 0 0, 0 0 1 0, 6 7 8 1",
     nullptr},
    {"Rows(After(Matrix.Scale, Sample(), 2))", "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 4", nullptr},
    {"Rows(After(Matrix.Scale, Sample(), Vector.New(2, 3, 4)))", "0 3 0 0, -2 0 0 0, 0 0 4 0, 10 18 28 1",
     nullptr},
    {"Rows(After(Matrix.Scale, Matrix.New(), Vector.New(2, 2, 2)))", "2 0 0 0, 0 2 0 0, 0 0 2 0, 0 0 0 1",
     nullptr},
    {"Matrix.Scale(Sample(), Spot.New())", nullptr, "Invalid argument 2."},
    {"Matrix.Translate(Sample(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Rows(After(Matrix.Rotate, Sample(), Quatn.New(90, 0, 0)))", "0 0 1 0, -1 0 0 0, 0 -1 0 0, 5 -7 6 1",
     nullptr},
    {"Rows(After(Matrix.RotateTranslate, Sample(), Spot.New(Vector.New(1, 2, 3), Quatn.New(90, 0, 0), "
     "Vector.New(9, 9, 9))))",
     "0 0 1 0, -1 0 0 0, 0 -1 0 0, 6 -5 9 1", nullptr},
    {"Rows(After(Matrix.TranslateRotate, Sample(), Spot.New(Vector.New(1, 2, 3), Quatn.New(90, 0, 0), "
     "Vector.New(9, 9, 9))))",
     "0 0 1 0, -1 0 0 0, 0 -1 0 0, 6 -10 8 1", nullptr},
    {"Matrix.Rotate(Sample(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Matrix.RotateTranslate(Sample(), Quatn.New())", nullptr, "Invalid argument 2."},
    {"Matrix.TranslateRotate(1, Spot.New())", nullptr, "Invalid argument 1."},
    {"Rows(After0(Matrix.Transpose, Sample()))", "0 -1 0 5, 1 0 0 6, 0 0 1 7, 0.5 0.25 0.125 2", nullptr},
    {"Matrix.Transpose(Sample(), 1)", nullptr, "Invalid number of arguments, 1 expected, 2 got."},

    {"Rows(After2(Matrix.LookAt, Matrix.New(), Vector.New(0, 0, 5), Vector.New(0, 1, 0)))",
     "1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1", nullptr},
    {"Rows(After2(Matrix.LookAt, Sample(), Vector.New(10, 6, 7), Vector.New(0, 3, 0)))",
     "0 0 -1 0.5, 0 1 0 0.25, 1 0 0 0.125, 5 6 7 2", nullptr},
    {"Rows(After2(Matrix.LookAt, Sample(), Vector.New(5, 6, 7), Vector.New(0, 1, 0)))",
     "0 0 0 0.5, 0 0 0 0.25, 0 0 0 0.125, 5 6 7 2", nullptr},
    {"Matrix.LookAt(Sample(), Vector.New())", nullptr, "Invalid number of arguments, 3 expected, 2 got."},
    {"Matrix.LookAt(Sample(), Quatn.New(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Matrix.LookAt(Sample(), Vector.New(), 1)", nullptr, "Invalid argument 3."},
    // The old right axis is not read; the at axis keeps its direction.
    {"Rows(After0(Matrix.Orthonormalize, After(Matrix.SetRight, After(Matrix.SetUp, After(Matrix.SetAt, "
     "Sample(), "
     "Vector.New(0, 0, 2)), Vector.New(1, 1, 0)), Vector.New(7, 7, 7))))",
     "0.707107 -0.707107 0 0.5, 0.707107 0.707107 0 0.25, 0 0 1 0.125, 5 6 7 2", nullptr},
    {"Matrix.Orthonormalize(Vector.New())", nullptr, "Invalid argument 1."},
};

// Each turn right-multiplies every row, the translation row too; only the turns about y reset
// column 4. Sample() has rows (0 1 0 0.5), (-1 0 0 0.25), (0 0 1 0.125), (5 6 7 2).
const ScriptCase kTurnCases[] = {
    {"Rows(After(Matrix.RotateX, Sample(), 90))", "0 0 1 0.5, -1 0 0 0.25, 0 -1 0 0.125, 5 -7 6 2", nullptr},
    {"Rows(After(Matrix.RotateY, Sample(), 90))", "0 1 0 0, 0 0 1 0, 1 0 0 0, 7 6 -5 1", nullptr},
    {"Rows(After(Matrix.RotateZ, Sample(), 90))", "-1 0 0 0.5, 0 -1 0 0.25, 0 0 1 0.125, -6 5 7 2", nullptr},
    {"Rows(After(Matrix.LHRotateX, Sample(), 90))", "0 0 -1 0.5, -1 0 0 0.25, 0 1 0 0.125, 5 7 -6 2",
     nullptr},
    {"Rows(After(Matrix.LHRotateY, Sample(), 90))", "0 1 0 0, 0 0 -1 0, -1 0 0 0, -7 6 5 1", nullptr},
    {"Rows(After(Matrix.LHRotateZ, Sample(), 90))", "1 0 0 0.5, 0 1 0 0.25, 0 0 1 0.125, 6 -5 7 2", nullptr},
    {"Rows(After(Matrix.RotateY, Matrix.New(), 90))", "0 0 -1 0, 0 1 0 0, 1 0 0 0, 0 0 0 1", nullptr},
    {"Rows(After(Matrix.RotateZ, Matrix.New(), 30))", "0.866025 0.5 0 0, -0.5 0.866025 0 0, 0 0 1 0, 0 0 0 1",
     nullptr},
    {"Rows(After(Matrix.RotateX, Matrix.New(), 360 + 90))", "1 0 0 0, 0 0 1 0, 0 -1 0 0, 0 0 0 1", nullptr},
    {"Equals(After(Matrix.LHRotateY, Sample(), 33), After(Matrix.RotateY, Sample(), -33))", "1", nullptr},
    {"Equals(After(Matrix.LHRotateX, Sample(), 33), After(Matrix.RotateX, Sample(), -33))", "1", nullptr},
    {"Equals(After(Matrix.LHRotateZ, Sample(), 33), After(Matrix.RotateZ, Sample(), -33))", "1", nullptr},
    // A turn about an axis is the turn of the quaternion about it.
    {"Rows(After(Matrix.RotateZ, Sample(), 40) * After0(Matrix.Inverse, After(Matrix.Rotate, Sample(), "
     "Quatn.New(0, 0, 40))))",
     "1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1", nullptr},
    {"Matrix.RotateX(Sample(), '90')", nullptr, "Invalid argument 2."},
    {"Matrix.LHRotateZ(Sample())", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Matrix.RotateY(Quatn.New(), 90)", nullptr, "Invalid argument 1."},
};

// Both functions replace the 3x3 block, then set the translation to the negated old one times the
// new block. Inverse divides by the determinant: scale (2, 4, 8) gives 0.5, 0.25, 0.125 and the
// translation becomes -2 * 0.5 = -1, and likewise -1, -1. FastInverse only transposes, so the
// scale stays and the translation becomes -2 * 2 = -4, -16, -64; the two agree when the block is a
// pure rotation. For the singular scale (1, 1, 0) the adjugate is diag(0, 0, 1), which turns
// translation (1, 2, 3) into (0, 0, -3).
const ScriptCase kInverseCases[] = {
    {"Rows(After0(Matrix.Inverse, Matrix.New(Vector.New(2, 4, 8), Quatn.New(), Vector.New(2, 4, 8))))",
     "0.5 0 0 0, 0 0.25 0 0, 0 0 0.125 0, -1 -1 -1 1", nullptr},
    {"Rows(After0(Matrix.FastInverse, Matrix.New(Vector.New(2, 4, 8), Quatn.New(), Vector.New(2, 4, 8))))",
     "2 0 0 0, 0 4 0 0, 0 0 8 0, -4 -16 -64 1", nullptr},
    {"Rows(After0(Matrix.FastInverse, Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 0, 90), Vector.New(1, 2, "
     "3))))",
     "0 -1 0 0, 1 0 0 0, 0 0 1 0, -2 1 -3 1", nullptr},
    {"Rows(After0(Matrix.Inverse, Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 0, 90), Vector.New(1, 2, "
     "3))))",
     "0 -1 0 0, 1 0 0 0, 0 0 1 0, -2 1 -3 1", nullptr},
    // Column 4 is not part of either inverse.
    {"Rows(After0(Matrix.Inverse, Sample()))", "0 -1 0 0.5, 1 0 0 0.25, 0 0 1 0.125, -6 5 -7 2", nullptr},
    {"Rows(After0(Matrix.FastInverse, Sample()))", "0 -1 0 0.5, 1 0 0 0.25, 0 0 1 0.125, -6 5 -7 2", nullptr},
    // A singular block becomes its adjugate, whichever sign its zero determinant has.
    {"Rows(After0(Matrix.Inverse, After0(Matrix.Zero, Sample())))", "0 0 0 0, 0 0 0 0, 0 0 0 0, 0 0 0 0",
     nullptr},
    {"Rows(After0(Matrix.Inverse, After(Matrix.SetRight, After(Matrix.SetUp, After(Matrix.SetAt, "
     "Matrix.New(), "
     "Vector.New(-1, 0, 0)), Vector.New(-1, 0, 0)), Vector.New(-1, 0, 0))))",
     "0 0 0 0, 0 0 0 0, 0 0 0 0, 0 0 0 1", nullptr},
    {"Rows(After0(Matrix.Inverse, After(Matrix.SetTranslation, Matrix.New(Vector.New(1, 1, 0), Quatn.New(), "
     "Vector.New()), Vector.New(1, 2, 3))))",
     "0 0 0 0, 0 0 0 0, 0 0 1 0, 0 0 -3 1", nullptr},
    {"Matrix.Inverse(Vector.New())", nullptr, "Invalid argument 1."},
    {"Matrix.FastInverse()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
};

// Vectors are rows, so the left operand applies first. In the chained case (1, 2, 3) is doubled
// and moved to (3, 4, 6), turned about z to (-4, 3, 6), then moved to (-4, 3, 11). The last row of
// Sample() * Sample() is (5, 6, 7) through the block, (-6, 5, 7), plus (5, 6, 7) again: (-1, 11,
// 14). A refused operand is reported by its side, 1 for left and 2 for right.
const ScriptCase kMatrixOperatorCases[] = {
    {"Rows(Matrix.New() * Matrix.New())", "1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1", nullptr},
    // Column 4 of the operands is not read; the product's is (0, 0, 0, 1).
    {"Rows(Sample() * Matrix.New())", "0 1 0 0, -1 0 0 0, 0 0 1 0, 5 6 7 1", nullptr},
    {"Rows(Sample() * Sample())", "-1 0 0 0, 0 -1 0 0, 0 0 1 0, -1 11 14 1", nullptr},
    // a * b transforms by a, then by b.
    {"Vec(Vector.New(1, 2, 3) * (Matrix.New(Vector.New(2, 2, 2), Quatn.New(), Vector.New(1, 0, 0)) * "
     "Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 0, 90), Vector.New(0, 0, 5))))",
     "-4 3 11", nullptr},
    {"Matrix.New() * Vector.New()", nullptr, "Invalid argument 2."},
    {"Matrix.New() * 2", nullptr, "Invalid argument 2."},
    {"2 * Matrix.New()", nullptr, "Invalid argument 1."},
    {"Matrix.New() * Quatn.New()", nullptr, "Invalid argument 2."},
    {"Spot.New() * Matrix.New()", nullptr, "Invalid argument 1."},
};

// The prefix tells the tables apart in test names, as in
// Turns/MatrixTest.GivesItsResultOrItsError/0, and must be unique within the suite. The trailing
// number is the row's position, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Functions, MatrixTest, ::testing::ValuesIn(kMatrixCases));
INSTANTIATE_TEST_SUITE_P(Turns, MatrixTest, ::testing::ValuesIn(kTurnCases));
INSTANTIATE_TEST_SUITE_P(Inverses, MatrixTest, ::testing::ValuesIn(kInverseCases));
INSTANTIATE_TEST_SUITE_P(Operators, MatrixTest, ::testing::ValuesIn(kMatrixOperatorCases));

// Covers all sixteen elements, the translation row and column 4 included. The distance is
// absolute, not relative to the size of the values.
float LargestDifference(const Matrix& a, const Matrix& b)
{
    float largest = 0.0f;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            largest = std::fmax(largest, std::fabs(a.m[row][column] - b.m[row][column]));
    return largest;
}

// Writes the quaternion as a script constructor call, w first. Nine significant digits are enough
// to tell any two floats apart, so the script gets the intended value. Four such numbers and the
// call's own text stay well under 128 characters.
std::string QuatnText(const Quatn& q)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Quatn.New(%.9g, %.9g, %.9g, %.9g)", q.w, q.x, q.y, q.z);
    return text;
}
} // namespace

// Runs once for each row of the four tables, with that row as its parameter.
TEST_P(MatrixTest, GivesItsResultOrItsError)
{
    Check();
}

// The first part uses unit scale, where the transposed block is the true inverse and both
// functions must agree. The second uses an uneven scale, where only Inverse may give the identity.
TEST_F(VMTest, MatrixInversesAgreeOnRigidTransformsAndOnlyTheGeneralOneUndoesScale)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    const char* const kTransforms[] = {
        "Matrix.New(Vector.New(1, 1, 1), Quatn.New(10, 20, 30), Vector.New(1, 2, 3))",
        "Matrix.New(Vector.New(1, 1, 1), Quatn.New(Vector.New(1, -2, 0.5), 137), Vector.New(-40, 0.5, 12))",
        "Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 180, 0), Vector.New(0, 0, -9))",
    };
    for (const char* transform : kTransforms)
    {
        SCOPED_TRACE(transform);
        // Both inverses work in place, so each gets its own copy from Matrix.New(m), and m stays
        // intact for the product. The globals are overwritten on each pass.
        ASSERT_TRUE(vm->ExecuteString(std::string("m = ") + transform +
                                      " f = Matrix.New(m) Matrix.FastInverse(f) g = Matrix.New(m) "
                                      "Matrix.Inverse(g) p = m * g"));
        Matrix fast = GlobalValue<Matrix>(vm, "f");
        Matrix general = GlobalValue<Matrix>(vm, "g");
        // Translations reach 40, where neighbouring floats are about 4e-6 apart, so the bound
        // leaves room for only a few rounding steps.
        EXPECT_LT(LargestDifference(fast, general), 1e-5f);
        EXPECT_LT(LargestDifference(GlobalValue<Matrix>(vm, "p"), Matrix::ourIdentity), 1e-5f);
    }

    ASSERT_TRUE(
        vm->ExecuteString("m = Matrix.New(Vector.New(2, 3, 0.5), Quatn.New(10, 20, 30), Vector.New(1, 2, 3))"
                          "f = Matrix.New(m) Matrix.FastInverse(f) g = Matrix.New(m) Matrix.Inverse(g)"
                          "pf = m * f pg = m * g gm = g * m"));
    // The inverse is tried on both sides because the translations cancel differently: m * g
    // carries m's translation through g, while g * m carries g's through m.
    EXPECT_LT(LargestDifference(GlobalValue<Matrix>(vm, "pg"), Matrix::ourIdentity), 1e-5f);
    EXPECT_LT(LargestDifference(GlobalValue<Matrix>(vm, "gm"), Matrix::ourIdentity), 1e-5f);
    // With the scale on the rows of m, its block times its own transpose is diag(4, 9, 0.25), the
    // squared scale. The second element is therefore about 8 away from the identity, far above the
    // bound.
    EXPECT_GT(LargestDifference(GlobalValue<Matrix>(vm, "pf"), Matrix::ourIdentity), 0.5f);
}

// Pins the exact trace text, its order and its channels for two inversions: a regular matrix, then
// the same one after Matrix.Zero, whose block is singular.
TEST_F(VMTest, MatrixInverseTracesTheTranslationBeforeAndAfter)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Drops whatever was recorded while the VM was being built.
    myTraces.Clear();
    ASSERT_TRUE(vm->ExecuteString("m = Matrix.New(Vector.New(2, 2, 2), Quatn.New(), Vector.New(1, 2, 3)) "
                                  "Matrix.Inverse(m) Matrix.Zero(m) Matrix.Inverse(m)"));
    std::vector<std::string> lines;
    for (const TraceRecorder::Line& line : myTraces.myLines)
    {
        // rfind with position 0 tests for a prefix. Other traces of the script are passed over,
        // while an extra or missing translation line still fails the comparison below.
        if (line.myText.rfind("Matrix translation", 0) == 0)
        {
            EXPECT_EQ(line.myChannels.ToString(), "[ engine release ]");
            lines.push_back(line.myText);
        }
    }
    // Scale 2 inverts to 0.5, so (1, 2, 3) becomes (-0.5, -1, -1.5). For the zeroed matrix the
    // sums are zero and the negation gives negative zero, which prints with its sign; computing 0
    // - x instead would change this text.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Matrix translation before: 1.000000, 2.000000, 3.000000\n",
                         "Matrix translation after: -0.500000, -1.000000, -1.500000\n",
                         "Matrix translation before: 0.000000, 0.000000, 0.000000\n",
                         "Matrix translation after: -0.000000, -0.000000, -0.000000\n",
                     }));
}

// The product must be built apart from its operands: with a * a, writing into an operand while its
// rows are still being read would spoil the later elements.
TEST_F(VMTest, MatrixProductLeavesItsOperandsAndAllowsTheSameOnBothSides)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    ASSERT_TRUE(
        vm->ExecuteString("a = Sample() b = Matrix.New(Vector.New(2, 2, 2), Quatn.New(), Vector.New(1, 1, 1))"
                          "c = a * b d = a * a"));
    // Column 4 of a still holds 0.5, 0.25, 0.125 and 2, which shows that the product resets that
    // column in its result and not in its operand.
    EXPECT_EQ(Eval(vm, "Rows(a) .. '; ' .. Rows(b)"),
              "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2; 2 0 0 0, 0 2 0 0, 0 0 2 0, 1 1 1 1");
    // The last row is (5, 6, 7) doubled by b's scale plus b's translation (1, 1, 1): (11, 13, 15).
    EXPECT_EQ(Eval(vm, "Rows(c)"), "0 2 0 0, -2 0 0 0, 0 0 2 0, 11 13 15 1");
    EXPECT_EQ(Eval(vm, "Rows(d)"), "-1 0 0 0, 0 -1 0 0, 0 0 1 0, -1 11 14 1");
    // Refused in-place calls change nothing.
    EXPECT_FALSE(vm->ExecuteString("Matrix.SetScale(a, 'x')"));
    // The row is valid and the column is not, so the call fails on its second index. The VM
    // remains usable after both failures, as the next evaluation relies on it.
    EXPECT_FALSE(vm->ExecuteString("Matrix.GetElement(a, 1, 9)"));
    EXPECT_EQ(Eval(vm, "Rows(a)"), "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2");
}

// For any unit quaternion q, the rotation read back from SetRotation(q) is q or -q.
TEST_F(VMTest, MatrixGetRotationUndoesSetRotation)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // A fixed seed makes the engine's sequence the same in each run, so a failing rotation comes
    // up again.
    std::mt19937 random(20240611);
    std::normal_distribution<float> normal;
    // Hand-picked turns for the hard spots of reading a rotation back. Those with w = 0 are half
    // turns: the matrix is symmetric, so the differences of mirrored elements, which are 4wx, 4wy
    // and 4wz, vanish and cannot give the axis. In (0.5, 0.5, 0.5, 0.5) the four components are
    // equally large and the diagonal sums to 4 * 0.25 - 1 = 0, so none stands out as the one to
    // divide by.
    std::vector<Quatn> rotations = {Quatn(),
                                    Quatn(0, 1, 0, 0),
                                    Quatn(0, 0, 1, 0),
                                    Quatn(0, 0, 0, 1),
                                    Quatn(0, 0.6f, 0.8f, 0),
                                    Quatn(0, 0, 0.6f, -0.8f),
                                    Quatn(0.5f, 0.5f, 0.5f, 0.5f)};
    // Four independent normal values, once normalised, spread evenly over all directions in four
    // dimensions, so no kind of rotation is favoured.
    for (int i = 0; i < 2000; ++i)
        rotations.push_back(
            Quatn(normal(random), normal(random), normal(random), normal(random)).Normalise());

    for (const Quatn& q : rotations)
    {
        // SetScale with a number changes element 4,4 of Sample() from 2 to 1, and SetRotation
        // leaves that element alone. The sample's translation and the rest of column 4 stay in
        // place, so the reading is tested with those elements nonzero.
        ASSERT_TRUE(vm->ExecuteString("q = " + QuatnText(q) +
                                      " m = Sample() Matrix.SetScale(m, 1) Matrix.SetRotation(m, q) "
                                      "r = Matrix.GetRotation(m)"));
        // The comparison uses the quaternion as the script holds it, so rounding from the text or
        // the constructor is not counted against GetRotation.
        Quatn stored = GlobalValue<Quatn>(vm, "q");
        Quatn r = GlobalValue<Quatn>(vm, "r");
        // q and -q are the same rotation, so the largest component error is taken against each
        // sign and the smaller one counts. For q = (0, 1, 0, 0) and r = (0, -1, 0, 0), same is 2
        // and opposite is 0, which passes. The sign is chosen for the whole quaternion: flipping
        // single components would be a different rotation and fails both.
        float same = std::fmax(std::fmax(std::fabs(r.w - stored.w), std::fabs(r.x - stored.x)),
                               std::fmax(std::fabs(r.y - stored.y), std::fabs(r.z - stored.z)));
        float opposite = std::fmax(std::fmax(std::fabs(r.w + stored.w), std::fabs(r.x + stored.x)),
                                   std::fmax(std::fabs(r.y + stored.y), std::fabs(r.z + stored.z)));
        ASSERT_LT(std::fmin(same, opposite), 1e-5f) << QuatnText(q) << " gave " << QuatnText(r);
    }
}
