/*
 * Checks the vector arithmetic that the geometry code builds on: normalising, products, transforms
 * by matrix and quaternion, and the bounds of a point list. Small tables and hand-worked sums fix
 * the conventions, and random rounds test identities that must hold for other inputs. Several of
 * the methods write their result into the object or into an output argument, so the tests copy
 * their inputs first where they need them again.
 */
#include "Core/Foundation/Exception.h"
#include "Core/Geometry/MathsConstants.h"
#include "GeometryTestSupport.h"

#include <vector>

// EXPECT_EQ allows no rounding, so these must be exactly the floats named; a pi held in double
// precision would fail.
TEST(MathsConstants, HoldTheSinglePrecisionValuesScriptsSee)
{
    EXPECT_EQ(kPi, 3.1415927f);
    EXPECT_EQ(kHalfPi, 1.5707964f);
    EXPECT_EQ(kDegreesToRadians, 0.017453294f);
}

TEST(Vector, NormaliseReturnsTheOldLengthAndLeavesZeroAlone)
{
    struct Case
    {
        Vector in;
        double length;
        Vector out;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0, {0, 0, 0}},
        {{3, 0, 4}, 5.0, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, 2.0, {0, -1, 0}},
    };
    for (const Case& c : cases)
    {
        Vector v = c.in;
        // This call also normalises v, so it has to come before the check of v below. For (3, 0,
        // 4) it returns 5 and leaves (0.6, 0, 0.8); for zero it returns 0 and must not divide by
        // it.
        EXPECT_DOUBLE_EQ(v.Normalise(), c.length) << c.in;
        EXPECT_TRUE(VectorsNear(v, c.out, 1e-7f)) << c.in;
        // The constructor's last argument asks for the same normalising, with zero again left as
        // it is.
        EXPECT_TRUE(VectorsNear(Vector(c.in.x, c.in.y, c.in.z, true), c.out, 1e-7f)) << c.in;
        EXPECT_EQ(Vector(c.in.x, c.in.y, c.in.z, false), c.in);
    }
}

TEST(Vector, CrossFollowsTheRightHandRuleAndMayOverwriteAnOperand)
{
    const Vector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    Vector c;
    EXPECT_EQ(c.Cross(x, y), z);
    EXPECT_EQ(c.Cross(y, z), x);
    EXPECT_EQ(c.Cross(z, x), y);
    EXPECT_EQ(c.Cross(y, x), Vector(0, 0, -1));

    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Vector a = random.InBox(4), b = random.InBox(4);
        Vector product;
        product.Cross(a, b);
        EXPECT_NEAR(product.Dot(a), 0.0f, 1e-4f);
        EXPECT_NEAR(product.Dot(b), 0.0f, 1e-4f);
        // |a x b|^2 = |a|^2 |b|^2 - (a . b)^2
        EXPECT_NEAR(product.Dot(product), a.Dot(a) * b.Dot(b) - a.Dot(b) * a.Dot(b), 2e-3f);

        // The result lands in one of its own operands. Each component needs the other two of both
        // operands, so storing x before y and z are worked out would spoil them. Equality is exact
        // because the arithmetic is the same.
        Vector left = a, right = b;
        EXPECT_EQ(left.Cross(left, b), product);
        EXPECT_EQ(right.Cross(a, right), product);
    }
}

TEST(Vector, MatrixTransformIsARowVectorTimesTheMatrixPlusTranslation)
{
    Matrix m;
    // Fills the cells with 1 to 16 row by row. As they all differ, a swapped row and column or a
    // wrong translation row changes the sum; the expected point is (51, 58, 65).
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m.m[row][column] = static_cast<float>(4 * row + column + 1);
    Vector p(1, 2, 3);
    p *= m;
    // Column 3 (4, 8, 12, 16) takes no part.
    EXPECT_EQ(p,
              Vector(1 * 1 + 2 * 5 + 3 * 9 + 13, 1 * 2 + 2 * 6 + 3 * 10 + 14, 1 * 3 + 2 * 7 + 3 * 11 + 15));
}

TEST(Vector, RotateMatchesTheRotationMatrixAndKeepsLength)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Quatn q = random.UnitQuatn();
        const Vector v = random.InBox(10);
        Vector rotated = v;
        rotated.Rotate(q);
        Vector transformed = v;
        transformed *= RotationMatrix(q);
        // Ties the quaternion's direction of turn to the matrix's: if one of them turned the
        // opposite way, lengths would still agree but this would fail.
        EXPECT_TRUE(VectorsNear(rotated, transformed, 1e-4f)) << q;
        EXPECT_NEAR(rotated.Length(), v.Length(), 1e-4);
    }
}

TEST(Vector, ArithmeticHelpers)
{
    Vector out;
    // Multiplies component by component and returns its output argument, which comparing the
    // addresses proves.
    EXPECT_EQ(&Vector::Multiply(out, Vector(1, 2, 3), Vector(4, -5, 0.5f)), &out);
    EXPECT_EQ(out, Vector(4, -10, 1.5f));
    EXPECT_EQ(Vector(1, 2, 3) + Vector(1, 1, 1), Vector(2, 3, 4));
    EXPECT_EQ(Vector(1, 2, 3) - Vector(1, 1, 1), Vector(0, 1, 2));
    EXPECT_EQ(2.0f * Vector(1, 2, 3), Vector(1, 2, 3) * 2.0f);
    EXPECT_EQ(Vector(1, 2, 3).Dot(Vector(4, 5, 6)), 32.0f);
    EXPECT_DOUBLE_EQ(Vector(2, 3, 6).Length(), 7.0);
    EXPECT_EQ(Vector::ourZero, Vector(0, 0, 0));
}

// Despite its name, Average yields the lowest and highest value on each axis, not a mean. In the
// second case the low corner (-3, 2, -4) takes x and y from the second point and z from the third,
// so it is none of the points itself.
TEST(Vector, AverageGivesTheBoundsOfThePoints)
{
    struct Case
    {
        std::vector<Vector> points;
        Vector low, high;
    };
    const Case cases[] = {
        {{{1, -2, 3}}, {1, -2, 3}, {1, -2, 3}},
        {{{1, 5, -1}, {-3, 2, 0}, {2, 7, -4}}, {-3, 2, -4}, {2, 7, 0}},
        {{{0, 0, 0}, {-1, -1, -1}}, {-1, -1, -1}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // These start outside the range of the cases, so a bound that is never written shows up as
        // 99 or -99.
        Vector low(99, 99, 99), high(-99, -99, -99);
        Vector::Average(c.points, low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(Vector, AverageOfNoPointsFailsItsAssertion)
{
    Vector low, high;
    try
    {
        Vector::Average({}, low, high);
        // Reached when nothing was thrown; FAIL records the failure and returns from the test.
        FAIL() << "an empty list was accepted";
    }
    catch (const Exception& e)
    {
        // The expected text quotes the asserted condition itself, so rewording that condition or
        // renaming points in Average breaks this test.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("RELEASE_ASSERT(points.size() > 0) failed"));
    }
}
