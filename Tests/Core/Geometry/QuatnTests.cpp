/*
 * Checks Quatn, whose components run w, x, y, z and whose products apply the left rotation first.
 * The axis-angle form serves as the reference for the Euler angles, and a matrix built from a
 * quaternion must convert back to the same rotation. Comparisons accept either sign where only the
 * rotation matters, and insist on one sign where it is part of the result, as in interpolation.
 * The special cases are gimbal lock, zero turns, half turns and nearly equal rotations.
 */
#include "Core/Geometry/MathsConstants.h"
#include "GeometryTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
const Vector kXAxis(1, 0, 0), kYAxis(0, 1, 0), kZAxis(0, 0, 1);

Quatn AxisAngle(const Vector& axis, float angle)
{
    Quatn q;
    return q.FromAxisAngle(axis, angle);
}

Vector Rotated(Vector v, const Quatn& q)
{
    return v.Rotate(q);
}

// Gives the same rotation from the opposite point of the unit sphere, for tests where the sign
// matters.
Quatn Negated(const Quatn& q)
{
    return Quatn(-q.w, -q.x, -q.y, -q.z);
}

float Dot(const Quatn& a, const Quatn& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// The rotation angle that takes a to b, both unit.
float AngleBetween(const Quatn& a, const Quatn& b)
{
    // The dot product of unit quaternions is the cosine of half the angle. The absolute value
    // ignores the sign choice, and the cap at 1 stops rounding from giving acos an input outside
    // its range.
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(Dot(a, b))));
}

// These stay just inside plus or minus pi, where an angle has a single value and can be compared
// directly after a round trip.
const std::vector<float> kFullTurnAngles = {-3.1f, -2.0f, -0.7f, 0.0f, 0.5f, 1.5f, 3.1f};
// For the middle angle y, which is unique only within plus or minus pi / 2; 1.5 is close to that
// limit without reaching gimbal lock.
const std::vector<float> kHalfTurnAngles = {-1.5f, -1.0f, -0.3f, 0.0f, 0.4f, 1.2f, 1.5f};
} // namespace

TEST(Quatn, DefaultIsTheIdentity)
{
    EXPECT_EQ(Quatn(), Quatn(1, 0, 0, 0));
    EXPECT_EQ(Quatn::ourIdentity, Quatn(1, 0, 0, 0));
}

TEST(Quatn, QuarterTurnAboutZ)
{
    const float half = std::cos(kPi / 4);
    Quatn q;
    q.SetEuler(0, 0, kHalfPi);
    EXPECT_TRUE(QuatnsNear(q, Quatn(half, 0, 0, std::sin(kPi / 4)), 1e-7f));
    // Zero tolerance: building from a vector of angles must give the very same components as
    // SetEuler.
    EXPECT_TRUE(QuatnsNear(Quatn(Vector(0, 0, kHalfPi)), q, 0.0f));
    EXPECT_TRUE(VectorsNear(Rotated(kXAxis, q), kYAxis, 1e-6f));
}

TEST(Quatn, EulerAnglesTurnAboutXThenYThenZ)
{
    for (float x : kFullTurnAngles)
        for (float y : kFullTurnAngles)
            for (float z : kFullTurnAngles)
            {
                Quatn q;
                q.SetEuler(x, y, z);
                // The reference is composed of three single-axis turns, relying on the left factor
                // being applied first.
                const Quatn steps = AxisAngle(kXAxis, x) * AxisAngle(kYAxis, y) * AxisAngle(kZAxis, z);
                EXPECT_TRUE(SameRotation(q, steps, 2e-6f)) << x << " " << y << " " << z;
                EXPECT_NEAR(q.Length(), 1.0f, 1e-6f);
            }
}

TEST(Quatn, EulerAnglesRoundTripAwayFromGimbalLock)
{
    for (float x : kFullTurnAngles)
        for (float y : kHalfTurnAngles)
            for (float z : kFullTurnAngles)
            {
                Quatn q;
                q.SetEuler(x, y, z);
                float ex = 0, ey = 0, ez = 0;
                q.GetEuler(ex, ey, ez);
                // The tolerance is wider than for the quaternion itself because at y = 1.5 the
                // cosine of y is only about 0.07, which magnifies rounding in x and z.
                EXPECT_NEAR(ex, x, 2e-4f) << x << " " << y << " " << z;
                EXPECT_NEAR(ey, y, 2e-4f) << x << " " << y << " " << z;
                EXPECT_NEAR(ez, z, 2e-4f) << x << " " << y << " " << z;
            }
}

TEST(Quatn, EulerAnglesAtGimbalLockPutTheTurnIntoX)
{
    struct Case
    {
        float x, y, z;
    };
    // With y at pi / 2, x and z turn about the same line and only their difference survives: x =
    // 0.3 and z = 0.2 come back as x = 0.1 and z = 0. At -pi / 2 it is their sum, so -1 and 2 give
    // 1. The last case is slightly short of the limit and must still be treated as locked.
    const Case cases[] = {
        {0, kHalfPi, 0}, {0.3f, kHalfPi, 0.2f}, {-1, -kHalfPi, 2}, {2.5f, kHalfPi - 0.001f, -1}};
    for (const Case& c : cases)
    {
        Quatn q;
        q.SetEuler(c.x, c.y, c.z);
        // ez starts at 1 so that the zero expected below has to be written by GetEuler.
        float ex = 0, ey = 0, ez = 1;
        q.GetEuler(ex, ey, ez);
        EXPECT_EQ(ez, 0.0f);
        EXPECT_NEAR(ey, c.y, 2e-3f);
        Quatn back;
        back.SetEuler(ex, ey, ez);
        // The angles may differ from the ones put in, so the check is that they rebuild the same
        // rotation.
        EXPECT_TRUE(SameRotation(back, q, 2e-3f)) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(Quatn, GetEulerOfTheZeroQuatnIsZero)
{
    // Starting from 1 shows that the zeros are really written, and exact comparison rules out a
    // not-a-number from dividing by the zero length.
    float ex = 1, ey = 1, ez = 1;
    Quatn(0, 0, 0, 0).GetEuler(ex, ey, ez);
    EXPECT_EQ(ex, 0.0f);
    EXPECT_EQ(ey, 0.0f);
    EXPECT_EQ(ez, 0.0f);
}

TEST(Quatn, ProductAppliesTheLeftRotationFirst)
{
    // A quarter turn about x takes y to z; a quarter turn about y then takes z to x.
    const Quatn p = AxisAngle(kXAxis, kHalfPi), q = AxisAngle(kYAxis, kHalfPi);
    EXPECT_TRUE(VectorsNear(Rotated(kYAxis, p * q), kXAxis, 1e-6f));
    // In the other order the turn about y leaves the y axis in place, and the turn about x then
    // takes it to z.
    EXPECT_TRUE(VectorsNear(Rotated(kYAxis, q * p), kZAxis, 1e-6f));

    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Quatn a = random.UnitQuatn(), b = random.UnitQuatn();
        const Vector v = random.InBox(5);
        EXPECT_TRUE(VectorsNear(Rotated(v, a * b), Rotated(Rotated(v, a), b), 1e-4f));
        Quatn inPlace = a;
        inPlace *= b;
        EXPECT_EQ(inPlace, a * b);
    }
}

TEST(Quatn, FromAxisAngleNormalisesTheResultNotTheAxis)
{
    struct Case
    {
        Vector axis;
        float angle;
        Quatn expected;
    };
    // Expected values are (cos, sin * axis) divided by their length. The axis (0, 0, 2) gives a
    // length of sqrt(0.5 + 2), about 1.58, so w is 0.447 and z is 0.894: a turn of about 127
    // degrees instead of 90. A zero axis leaves only w, which normalises to the identity.
    const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
    const float skew = std::sqrt(c * c + 2 * s * s), tall = std::sqrt(c * c + 4 * s * s);
    const Case cases[] = {
        {{0, 0, 1}, kHalfPi, {c, 0, 0, s}},
        {{0, 0, 2}, kHalfPi, {c / tall, 0, 0, 2 * s / tall}},
        {{1, 1, 0}, kHalfPi, {c / skew, s / skew, s / skew, 0}},
        {{0, 1, 0}, 0, {1, 0, 0, 0}},
        {{0, 0, 0}, 1, {1, 0, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_TRUE(QuatnsNear(AxisAngle(k.axis, k.angle), k.expected, 1e-6f)) << k.axis << " " << k.angle;
}

TEST(Quatn, GetAxisAngleInvertsFromAxisAngle)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        Vector axis = random.InBox(1);
        axis.Normalise();
        // Keeps away from zero, where the axis is lost, and from pi, beyond which the same turn
        // can be described by the opposite axis.
        const float angle = random.Uniform(0.01f, 3.1f);
        Vector outAxis;
        float outAngle = 0;
        AxisAngle(axis, angle).GetAxisAngle(outAxis, outAngle);
        EXPECT_NEAR(outAngle, angle, 1e-3f);
        EXPECT_TRUE(VectorsNear(outAxis, axis, 1e-4f));
    }
}

TEST(Quatn, GetAxisAngleOfNoTurn)
{
    struct Case
    {
        Quatn q;
        Vector axis;
    };
    // The second has a w one rounding step above 1, as normalising can leave it.
    const Case cases[] = {{{1, 0, 0, 0}, {0, 0, 0}}, {{std::nextafter(1.0f, 2.0f), 0, 0, 0}, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        Vector axis(9, 9, 9);
        float angle = 9;
        c.q.GetAxisAngle(axis, angle);
        EXPECT_EQ(angle, 0.0f) << c.q;
        EXPECT_EQ(axis, c.axis) << c.q;
    }
}

TEST(Quatn, InterpolateRunsAtConstantSpeedAlongTheShorterArc)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Quatn a = random.UnitQuatn(), b = random.UnitQuatn();
        const float whole = AngleBetween(a, b);
        // At 0.3 the dot product is cos(0.15), so 1 - dot is about 0.011, just above the 0.01
        // below which the linear blend is used.
        if (whole < 0.3f)
            continue; // near neighbours take the linear blend, checked below
        // Whichever of b and -b lies on a's side. Interpolation ends there, so at t = 1 the
        // components may be those of -b.
        const Quatn near = Dot(a, b) < 0 ? Negated(b) : b;
        EXPECT_TRUE(QuatnsNear(Quatn::Interpolate(a, b, 0), a));
        EXPECT_TRUE(QuatnsNear(Quatn::Interpolate(a, b, 1), near, 1e-4f));
        for (float t : {0.25f, 0.5f, 0.8f})
        {
            const Quatn r = Quatn::Interpolate(a, b, t);
            EXPECT_NEAR(r.Length(), 1.0f, 1e-4f);
            // Constant speed means the angle covered is t times the whole; the next check does the
            // same for the rest of the way to b.
            EXPECT_NEAR(AngleBetween(a, r), t * whole, 2e-3f);
            EXPECT_NEAR(AngleBetween(r, b), (1 - t) * whole, 2e-3f);
            // The sign was folded, so the result stays on a's side of the sphere.
            EXPECT_GT(Dot(r, a), 0.0f);
        }
    }
}

TEST(Quatn, InterpolateFoldsTheSignOfTheTarget)
{
    RandomGeometry random;
    for (int round = 0; round < 50; ++round)
    {
        const Quatn q = random.UnitQuatn();
        // With both ends the same rotation there is no distance to cover, so even t = 1.7, beyond
        // the end, must return q with its own sign.
        for (float t : {0.0f, 0.3f, 1.0f, 1.7f})
        {
            EXPECT_TRUE(QuatnsNear(Quatn::Interpolate(q, q, t), q, 1e-6f));
            EXPECT_TRUE(QuatnsNear(Quatn::Interpolate(q, Negated(q), t), q, 1e-6f));
        }
    }
}

TEST(Quatn, InterpolateBlendsLinearlyBetweenCloseRotations)
{
    const Quatn a = AxisAngle(kZAxis, 0.1f), b = AxisAngle(kZAxis, 0.3f); // 1 - cos(0.1) < 0.01
    for (float t : {0.0f, 0.5f, 1.0f, 2.0f})
    {
        const Quatn r = Quatn::Interpolate(a, b, t);
        // t is not clamped, so t = 2 continues the line to 2b - a.
        EXPECT_TRUE(QuatnsNear(r, Quatn((1 - t) * a.w + t * b.w, 0, 0, (1 - t) * a.z + t * b.z), 1e-7f));
    }
    // A plain blend is not renormalised.
    EXPECT_LT(Quatn::Interpolate(a, b, 0.5f).Length(), 0.99999f);
}

TEST(Quatn, FromMatrixRecoversTheRotation)
{
    // The half turns reach the diagonal branches, including ties between diagonal entries.
    const float r = std::sqrt(0.5f);
    std::vector<Quatn> rotations = {
        Quatn(),
        AxisAngle(kXAxis, kPi),
        AxisAngle(kYAxis, kPi),
        AxisAngle(kZAxis, kPi),
        Quatn(0, r, r, 0),
        Quatn(0, 0, r, r),
        Quatn(0, r, 0, r),
        Quatn(0, 1, 1, 1).Normalise(),
        AxisAngle(Vector(1, 2, 3, true), 2.5f),
    };
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        rotations.push_back(random.UnitQuatn());
        // Close to a half turn the trace is no larger than its rounding error.
        rotations.push_back(AxisAngle(random.InBox(1), kPi - random.Uniform(0, 0.2f)));
    }
    for (const Quatn& q : rotations)
    {
        const Matrix m = RotationMatrix(q);
        const Quatn back(m);
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << q;
        EXPECT_NEAR(back.Length(), 1.0f, 1e-6f);
        // Away from half turns the conversion picks the sign with positive w. Near w = 0 rounding
        // can decide the sign, so those cases are left out.
        if (std::fabs(q.w) > 1e-3f)
        {
            EXPECT_GT(back.w, 0.0f) << q;
        }
        // Junk in all four components shows that FromMatrix overwrites the old value completely,
        // matching the constructor exactly.
        Quatn out(5, 5, 5, 5);
        EXPECT_EQ(out.FromMatrix(m), back);
    }
}
