/*
 * Checks how a placement made of scale, rotation and translation acts on points, on rotations and
 * on other placements. Cases worked by hand pin the order of the steps and the direction of a
 * turn. Random rounds then compare the methods with a second route to the same result, such as a
 * matrix product or two turns made one after the other. A small tolerance is allowed where the two
 * routes round differently.
 */
#include "Core/Geometry/MathsConstants.h"
#include "Core/Geometry/Spot.h"
#include "GeometryTestSupport.h"

namespace
{
Quatn QuarterTurnAboutZ()
{
    Quatn q;
    return q.SetEuler(0, 0, kHalfPi);
}

// Scales stay between 0.2 and 3, so no axis is flattened or mirrored. C++ leaves the order of the
// draws within the argument lists open, so the same random stream may fill the components
// differently under another compiler; no test may count on particular values.
Spot RandomSpot(RandomGeometry& random)
{
    return Spot(Vector(random.Uniform(0.2f, 3), random.Uniform(0.2f, 3), random.Uniform(0.2f, 3)),
                random.InBox(10), random.UnitQuatn());
}
} // namespace

TEST(Spot, DefaultIsUnitScaleAtTheOriginUnturned)
{
    const Spot spot;
    EXPECT_EQ(spot.scale, Vector(1, 1, 1));
    EXPECT_EQ(spot.position, Vector::ourZero);
    EXPECT_EQ(spot.rotation, Quatn::ourIdentity);
    EXPECT_EQ(spot.TransformPoint(Vector(1, 2, 3)), Vector(1, 2, 3));
}

TEST(Spot, TransformPointScalesThenTurnsThenMoves)
{
    const Spot spot(Vector(2, 3, 4), Vector(1, 1, 1), QuarterTurnAboutZ());
    // Scaling gives (2, 3, 4), the quarter turn takes (x, y) to (-y, x) and so gives (-3, 2, 4),
    // and the move adds 1 to each. Turning before scaling would give (-1, 4, 5) instead.
    EXPECT_TRUE(VectorsNear(spot.TransformPoint(Vector(1, 1, 1)), Vector(-2, 3, 5), 1e-6f));
    EXPECT_TRUE(VectorsNear(spot.TransformPointUnscaled(Vector(1, 1, 1)), Vector(0, 2, 2), 1e-6f));

    // The same placement as a matrix: scaled rows, then the rotation, then the translation.
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Spot s = RandomSpot(random);
        Matrix scale;
        scale.m[0][0] = s.scale.x;
        scale.m[1][1] = s.scale.y;
        scale.m[2][2] = s.scale.z;
        Matrix placement = scale * RotationMatrix(s.rotation);
        // Set after the product, so that the rotation does not turn the translation as well.
        placement.SetTranslation(s.position);
        const Vector p = random.InBox(5);
        Vector expected = p;
        EXPECT_TRUE(VectorsNear(s.TransformPoint(p), expected *= placement, 1e-4f));
    }
}

TEST(Spot, TransformRotationAppliesTheSpotsRotationLast)
{
    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Spot s = RandomSpot(random);
        const Quatn q = random.UnitQuatn();
        EXPECT_EQ(s.TransformRotation(q), q * s.rotation);
        // Rotate changes its vector in place, so the copy for the second route is taken before
        // either is turned.
        Vector v = random.InBox(5), stepwise = v;
        stepwise.Rotate(q).Rotate(s.rotation);
        EXPECT_TRUE(VectorsNear(v.Rotate(s.TransformRotation(q)), stepwise, 1e-4f));
    }
}

TEST(Spot, GetRelativeCarriesALocalSpotIntoTheParentFrame)
{
    const Spot parent(Vector(2, 2, 2), Vector(10, 0, 0), QuarterTurnAboutZ());
    const Spot local(Vector(5, 5, 5), Vector(1, 0, 0), Quatn());
    const Spot placed = parent.GetRelative(local);
    // The local position (1, 0, 0) is doubled to (2, 0, 0), turned to (0, 2, 0) and moved by 10
    // along x. Neither the parent's scale of 2 nor the local 5 reaches the result's scale, which
    // is 1.
    EXPECT_TRUE(VectorsNear(placed.position, Vector(10, 2, 0), 1e-6f));
    EXPECT_EQ(placed.scale, Vector(1, 1, 1));
    EXPECT_EQ(placed.rotation, parent.rotation);

    RandomGeometry random;
    for (int round = 0; round < kRandomRounds; ++round)
    {
        const Spot other = RandomSpot(random);
        const Spot fromDefault = Spot().GetRelative(other);
        EXPECT_TRUE(VectorsNear(fromDefault.position, other.position, 0.0f));
        EXPECT_EQ(fromDefault.rotation, other.rotation);
        EXPECT_EQ(fromDefault.scale, Vector(1, 1, 1));

        // With a unit-scale parent, placing through the composed spot equals placing twice.
        Spot unitParent = RandomSpot(random);
        // Needed because GetRelative scales the local position while TransformPointUnscaled does
        // not; with another scale the two sides would differ.
        unitParent.scale = Vector(1, 1, 1);
        const Vector p = random.InBox(5);
        EXPECT_TRUE(VectorsNear(unitParent.GetRelative(other).TransformPointUnscaled(p),
                                unitParent.TransformPointUnscaled(other.TransformPointUnscaled(p)), 1e-4f));
        // A scaled parent scales only the local position.
        const Spot scaledParent = RandomSpot(random);
        EXPECT_TRUE(VectorsNear(scaledParent.GetRelative(other).position,
                                scaledParent.TransformPoint(other.position), 0.0f));
    }
}
