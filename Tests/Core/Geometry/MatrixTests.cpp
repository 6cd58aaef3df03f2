/*
 * Checks Matrix as a row-vector transform: a point is multiplied from the left, rows 0 to 2 are
 * the turned axes and row 3 is the translation. Products are compared with applying the transforms
 * one after another, and rotations go from quaternion to matrix and back. Several tests first fill
 * column 3 with junk, because some operations must leave it alone and others must reset it.
 */
#include "Core/Geometry/MathsConstants.h"
#include "GeometryTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
// The point is taken by value, so the in-place multiply does not change the caller's vector.
Vector Transformed(Vector p, const Matrix& m)
{
    return p *= m;
}

// None of these values matches the (0, 0, 0, 1) of a normal transform, so an operation that reads
// or rewrites column 3 shows up.
Matrix WithJunkInColumn3(Matrix m)
{
    m.m[0][3] = 5;
    m.m[1][3] = -2;
    m.m[2][3] = 0.5f;
    m.m[3][3] = 7;
    return m;
}

// Looks only at the 3x3 rotation part, so translation and column 3 cannot affect the answer.
bool UpperPartsNear(const Matrix& a, const Matrix& b, float tolerance)
{
    for (int row = 0; row < 3; ++row)
        if (!VectorsNear(RowOf(a, row), RowOf(b, row), tolerance))
            return false;
    return true;
}

// Rotations that reach each branch of the matrix-to-quaternion conversions, including half
// turns whose diagonal entries tie.
std::vector<Quatn> BranchRotations()
{
    // With r in two components the quaternion has unit length and is a half turn about a diagonal.
    // For (0, r, r, 0) the matrix diagonal is (0, 0, -1), a tie for the largest entry. The variant
    // with w = 0.2 has a trace of about -0.85, so w is not zero though the trace is negative.
    const float r = std::sqrt(0.5f);
    Quatn about111(0, 1, 1, 1);
    Quatn tilted;
    tilted.FromAxisAngle(Vector(1, 2, 3, true), 2.5f);
    return {Quatn(),
            Quatn(0, 1, 0, 0),
            Quatn(0, 0, 1, 0),
            Quatn(0, 0, 0, 1),
            Quatn(0, r, r, 0),
            Quatn(0, 0, r, r),
            Quatn(0, r, 0, r),
            about111.Normalise(),
            Quatn(0.2f, r, r, 0).Normalise(),
            tilted};
}
} // namespace

TEST(Matrix, StartsAsTheIdentity)
{
    Matrix m;
    EXPECT_EQ(m, Matrix::ourIdentity);
    // Spoils one element so that SetIdentity has something to undo.
    m.m[2][1] = 4;
    m.SetIdentity();
    EXPECT_EQ(m, Matrix::ourIdentity);
    EXPECT_EQ(Transformed(Vector(1, 2, 3), m), Vector(1, 2, 3));
}

TEST(Matrix, SetRotationWritesTheTurnedAxesAsRowsAndLeavesTheRest)
{
    Quatn q;
    q.SetEuler(0, 0, kHalfPi);
    Matrix m = WithJunkInColumn3(Matrix());
    m.SetTranslation(Vector(7, 8, 9));
    m.SetRotation(q);
    // A quarter turn about z takes x to y and y to -x, and those images are the rows. Had they
    // been stored as columns, rows 0 and 1 would have the opposite signs.
    EXPECT_TRUE(VectorsNear(RowOf(m, 0), Vector(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(RowOf(m, 1), Vector(-1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(RowOf(m, 2), Vector(0, 0, 1), 1e-6f));
    EXPECT_EQ(RowOf(m, 3), Vector(7, 8, 9));
    const Matrix junk = WithJunkInColumn3(Matrix());
    // The comparison is exact because SetRotation must not touch column 3 at all, not even to
    // reset it.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(m.m[row][3], junk.m[row][3]);

    Matrix pure;
    pure.SetRotation(q);
    EXPECT_TRUE(VectorsNear(Transformed(Vector(1, 0, 0), pure), Vector(0, 1, 0), 1e-6f));
}

TEST(Matrix, ProductOfRotationsIsTheRotationOfTheQuatnProduct)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Quatn a = random.UnitQuatn(), b = random.UnitQuatn();
        // Both products apply the left operand first, so the order carries over unchanged from
        // quaternions to matrices.
        EXPECT_TRUE(UpperPartsNear(RotationMatrix(a * b), RotationMatrix(a) * RotationMatrix(b), 1e-5f));
    }
}

TEST(Matrix, ProductIsTheFirstTransformFollowedByTheSecond)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Matrix a = random.Transform(10), b = random.Transform(10);
        const Vector p = random.InBox(10);
        EXPECT_TRUE(VectorsNear(Transformed(p, a * b), Transformed(Transformed(p, a), b), 1e-4f));
        // Multiplying by ones and adding zeros rounds nothing, so exact equality can be asked for
        // here.
        EXPECT_EQ(a * Matrix::ourIdentity, a);
        EXPECT_EQ(Matrix::ourIdentity * a, a);
        // Column 3 of the operands is not read and comes out as (0, 0, 0, 1).
        EXPECT_EQ(WithJunkInColumn3(a) * WithJunkInColumn3(b), a * b);
    }
}

TEST(Matrix, GetRotationInvertsSetRotation)
{
    std::vector<Quatn> rotations = BranchRotations();
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        rotations.push_back(random.UnitQuatn());
        Quatn nearHalfTurn;
        // For angles this close to pi, w starts as cos(angle / 2), at most about 0.1, which is
        // where a conversion that divides by w loses precision.
        rotations.push_back(nearHalfTurn.FromAxisAngle(random.InBox(1), kPi - random.Uniform(0, 0.2f)));
    }
    for (const Quatn& q : rotations)
    {
        Matrix m = RotationMatrix(q);
        // The translation must have no influence on the rotation read back.
        m.SetTranslation(Vector(3, -4, 5));
        const Quatn back = m.GetRotation();
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << q;
        EXPECT_NEAR(back.Length(), 1.0f, 1e-6f) << q;
    }
}

TEST(Matrix, GetRotationDividesOutAUniformScale)
{
    std::vector<Quatn> rotations = BranchRotations();
    RandomGeometry random;
    for (int round = 0; round < 100; ++round)
        rotations.push_back(random.UnitQuatn());
    for (const Quatn& q : rotations)
        for (float scale : {0.01f, 0.5f, 3.0f, 250.0f})
        {
            Matrix m = RotationMatrix(q);
            // Scales only the 3x3 part. GetRotation has to remove the factor itself, or the
            // quaternion would not match the unit one it came from.
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    m.m[row][column] *= scale;
            EXPECT_TRUE(SameRotation(m.GetRotation(), q, 1e-4f)) << q << " scaled by " << scale;
        }
}

TEST(Matrix, RotateAppliesTheTurnAfterTheTransform)
{
    Quatn quarter;
    quarter.SetEuler(0, 0, kHalfPi);
    Matrix m = WithJunkInColumn3(Matrix());
    m.SetTranslation(Vector(1, 0, 0));
    m.Rotate(quarter);
    // The turn comes after the translation, so the position swings around the origin from (1, 0,
    // 0) to (0, 1, 0) as the axes do.
    EXPECT_TRUE(VectorsNear(RowOf(m, 3), Vector(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(RowOf(m, 0), Vector(0, 1, 0), 1e-6f));
    // Unlike SetRotation, Rotate behaves as a product and puts column 3 back to (0, 0, 0, 1).
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);

    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Matrix start = random.Transform(10);
        const Quatn q = random.UnitQuatn();
        const Vector p = random.InBox(10);
        Matrix turned = start;
        turned.Rotate(q);
        // Exact equality ties Rotate to the rounding of operator*, so changing the order of
        // arithmetic in just one of them can fail here.
        EXPECT_EQ(turned, start * RotationMatrix(q));
        Vector expected = Transformed(p, start);
        expected.Rotate(q);
        EXPECT_TRUE(VectorsNear(Transformed(p, turned), expected, 1e-4f));
    }
}

TEST(Matrix, LookAtAimsTheAxesFromTheTranslation)
{
    struct Case
    {
        Vector from, target, up;
        Vector right, newUp, at;
    };
    // The expected rows follow right = up x at, then new up = at x right. Looking along z with up
    // y gives y x z = x, and looking along -z flips right to -x. The up vector need not have unit
    // length, as the third case shows.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 5}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 2, 3}, {1, 2, -7}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 0, 0}, {3, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        // A target on the translation leaves nothing to aim along.
        {{4, 5, 6}, {4, 5, 6}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // An up along the line of sight gives no right axis, and so no up axis.
        {{0, 0, 0}, {0, 7, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        Matrix m = WithJunkInColumn3(Matrix());
        // LookAt takes the viewing position from the translation row, so this has to come before
        // the call.
        m.SetTranslation(c.from);
        m.LookAt(c.target, c.up);
        EXPECT_TRUE(VectorsNear(RowOf(m, 0), c.right, 1e-6f)) << c.target;
        EXPECT_TRUE(VectorsNear(RowOf(m, 1), c.newUp, 1e-6f)) << c.target;
        EXPECT_TRUE(VectorsNear(RowOf(m, 2), c.at, 1e-6f)) << c.target;
        EXPECT_EQ(RowOf(m, 3), c.from);
        const Matrix junk = WithJunkInColumn3(Matrix());
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(m.m[row][3], junk.m[row][3]);
    }
}

TEST(Matrix, LookAtBuildsARightHandedOrthonormalFrame)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        Matrix m = random.Transform(10);
        const Vector target = random.InBox(10), up = random.InBox(1);
        m.LookAt(target, up);
        const Vector right = RowOf(m, 0), newUp = RowOf(m, 1), at = RowOf(m, 2);
        Vector toTarget = target - RowOf(m, 3);
        toTarget.Normalise();
        EXPECT_TRUE(VectorsNear(at, toTarget, 1e-5f));
        EXPECT_NEAR(right.Length(), 1.0, 1e-5);
        EXPECT_NEAR(newUp.Length(), 1.0, 1e-5);
        EXPECT_NEAR(right.Dot(newUp), 0.0f, 1e-4f);
        EXPECT_NEAR(right.Dot(up), 0.0f, 1e-4f);
        Vector handed;
        // Right x up must give at; a mirrored frame would pass the length and right-angle checks
        // above but fail this one.
        handed.Cross(right, newUp);
        EXPECT_TRUE(VectorsNear(handed, at, 1e-4f));
        // The new up leans towards the requested one.
        EXPECT_GE(newUp.Dot(up), 0.0f);
    }
}
