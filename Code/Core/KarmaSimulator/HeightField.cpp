/*
 * Keeps a grid of clamped heights with two normals per cell, gives it to the physics kit as a
 * fixed model and answers height, normal and nearest-vertex queries for world points. Vertex
 * positions are held in the field's own frame, so the queries subtract myOrigin before dividing by
 * the spacing. Set and Flatten change positions only, while GetNormal and GetHeight read the
 * stored normals, so ComputeNormals has to follow an edit before those two agree with it.
 */
#include "Core/KarmaSimulator/HeightField.h"

#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// floor(value) as an int, held inside the int range.
int FloorToInt(double value)
{
    double f = std::floor(value);
    // The negated comparison also sends NaN to INT_MIN, a negative index that the grid's range
    // checks reject; casting NaN or an out-of-range double to int would be undefined.
    if (!(f > INT_MIN))
        return INT_MIN;
    if (!(f < INT_MAX))
        return INT_MAX;
    return static_cast<int>(f);
}

Vector Normal(const Vector& a, const Vector& b)
{
    Vector n;
    n.Cross(a, b);
    n.Normalise();
    return n;
}

Physics::Vec3 ToKit(const Vector& v)
{
    return Physics::Vec3{v.x, v.y, v.z};
}
} // namespace

HeightField::HeightField(KarmaSimulator* simulator, int countX, int countZ, float originX, float originY,
                         float originZ, float maxHeight, float spacingX, float spacingZ,
                         const std::string& textureName, float textureScaleU, float textureScaleV)
    : ContactObject(simulator, kPhysicsHeightField), myCountX(countX), myCountZ(countZ),
      myOrigin(originX, originY, originZ), myMaxHeight(maxHeight), mySpacingX(spacingX), mySpacingZ(spacingZ),
      myTextureName(textureName), myTextureScaleU(textureScaleU), myTextureScaleV(textureScaleV)
{
    // The product is formed in long long, because two large int counts could overflow before the
    // limit refuses them.
    if (countX < 1 || countZ < 1 || static_cast<long long>(countX) * countZ > kMaxVertices)
        ThrowException("A height field needs 1 to %lld vertices, at least 1 along x and z; got %d by %d",
                       kMaxVertices, countX, countZ);
    if (!(spacingX > 0.0f) || !(spacingZ > 0.0f) || !std::isfinite(spacingX) || !std::isfinite(spacingZ))
        ThrowException("A height field needs positive spacings, got %g and %g", static_cast<double>(spacingX),
                       static_cast<double>(spacingZ));
    mySamples.resize(static_cast<std::size_t>(countX) * countZ);
    myMarkedSamples.resize(mySamples.size());
    // Flatten needs the samples already sized, and ComputeNormals needs the positions that Flatten
    // writes.
    Flatten(0.0f);
    ComputeNormals();
    // A row or a column of vertices has no cell to collide with.
    if (countX < 2 || countZ < 2)
        return;
    myGeometry =
        Physics::Shape::MakeHeightGrid(countX, countZ, spacingX, spacingZ, std::max(maxHeight, 0.0f), this);
    Physics::Model* model = simulator->GetUniverse().CreateFixedModel(
        *myGeometry, Physics::Pose{ToKit(myOrigin), Physics::Quat{}});
    SetModel(model);
}

HeightField::~HeightField()
{
    // The model has to go while myGeometry is still alive: members are destroyed after this body
    // but before the ContactObject base.
    DestroyModel();
}

// A ceiling below zero acts as zero. With a ceiling of 10, -2 gives 0, 12 gives 10 and 4 stays 4.
float HeightField::Clamp(float height) const
{
    if (height < 0.0f)
        return 0.0f;
    if (height >= myMaxHeight)
        return std::max(myMaxHeight, 0.0f);
    return height;
}

void HeightField::Flatten(float height)
{
    float h = Clamp(height);
    for (int j = 0; j < myCountZ; j++)
        for (int i = 0; i < myCountX; i++)
            At(i, j).myPosition = Vector(i * mySpacingX, h, j * mySpacingZ);
}

bool HeightField::Set(int i, int j, float height)
{
    if (i < 0 || i >= myCountX || j < 0 || j >= myCountZ)
        return false;
    At(i, j).myPosition.y = Clamp(height);
    return true;
}

// The height is relative to myOrigin.y, and an index outside the grid leaves the output as it was.
bool HeightField::Get(int i, int j, float& height) const
{
    if (i < 0 || i >= myCountX || j < 0 || j >= myCountZ)
        return false;
    height = At(i, j).myPosition.y;
    return true;
}

bool HeightField::GetVector(int i, int j, Vector& position) const
{
    if (i < 0 || i >= myCountX || j < 0 || j >= myCountZ)
        return false;
    position = At(i, j).myPosition;
    return true;
}

void HeightField::ComputeNormals()
{
    // A cell's normals live in the sample of its (i, j) corner, so the last row and column, which
    // start no cell, get none.
    for (int j = 0; j + 1 < myCountZ; j++)
    {
        for (int i = 0; i + 1 < myCountX; i++)
        {
            const Vector& p = At(i, j).myPosition;
            Vector toUp = At(i, j + 1).myPosition - p;
            Vector toDiagonal = At(i + 1, j + 1).myPosition - p;
            Vector toRight = At(i + 1, j).myPosition - p;
            // With the usual cross product this edge order points both normals towards +y: on a
            // flat unit cell, (0, 0, 1) cross (1, 0, 1) is (0, 1, 0).
            At(i, j).myNormalA = Normal(toUp, toDiagonal);
            At(i, j).myNormalB = Normal(toDiagonal, toRight);
        }
    }
}

bool HeightField::FindCell(const Vector& point, int& i, int& j, bool& triangleA) const
{
    double gx = (static_cast<double>(point.x) - myOrigin.x) / mySpacingX;
    double gz = (static_cast<double>(point.z) - myOrigin.z) / mySpacingZ;
    i = FloorToInt(gx);
    j = FloorToInt(gz);
    // There is one cell fewer than vertices along each axis, so a point exactly on the far edge
    // counts as outside.
    if (i < 0 || i >= myCountX - 1 || j < 0 || j >= myCountZ - 1)
        return false;
    // Compares the fractions within the cell; the diagonal itself goes to A. With origin 0 and
    // spacing 2, x 4.5 and z 7.5 give 2.25 and 3.75: cell (2, 3), and 0.75 >= 0.25 picks A.
    triangleA = gz - j >= gx - i;
    return true;
}

Vector HeightField::GetNormal(const Vector& point) const
{
    int i;
    int j;
    bool triangleA;
    if (!FindCell(point, i, j, triangleA))
        return Vector(0.0f, 1.0f, 0.0f);
    return triangleA ? At(i, j).myNormalA : At(i, j).myNormalB;
}

Vector HeightField::GetHeight(const Vector& point) const
{
    int i;
    int j;
    bool triangleA;
    // Off the cells the result is world height 0, not myOrigin.y.
    if (!FindCell(point, i, j, triangleA))
        return Vector(point.x, 0.0f, point.z);
    const Vector& n = triangleA ? At(i, j).myNormalA : At(i, j).myNormalB;
    if (n.y == 0.0f)
        return Vector(point.x, myOrigin.y + At(i, j).myPosition.y, point.z);
    // Solves the triangle's plane for y in the field's frame, then adds the origin. If a unit cell
    // rises by 1 along z, n is about (0, 0.707, -0.707), and local z 0.5 from a corner at height 0
    // gives 0.354 / 0.707 = 0.5.
    float h =
        (n.Dot(At(i, j).myPosition) - (point.x - myOrigin.x) * n.x - (point.z - myOrigin.z) * n.z) / n.y +
        myOrigin.y;
    return Vector(point.x, h, point.z);
}

bool HeightField::HitTest(const Vector& point, int& i, int& j) const
{
    // Adding 0.5 before the floor picks the nearest vertex, so points up to half a spacing outside
    // the grid still hit. At spacing 2, x 4.9 gives 2.95 and vertex 2.
    i = FloorToInt((static_cast<double>(point.x) - myOrigin.x) / mySpacingX + 0.5);
    j = FloorToInt((static_cast<double>(point.z) - myOrigin.z) / mySpacingZ + 0.5);
    return i >= 0 && i < myCountX && j >= 0 && j < myCountZ;
}

void HeightField::Mark()
{
    // The copy includes the normals, so Restore needs no ComputeNormals if they were current here;
    // it stays available for repeated restores.
    myMarkedSamples = mySamples;
    myMarked = true;
}

void HeightField::Restore()
{
    if (myMarked)
        mySamples = myMarkedSamples;
}

void HeightField::AddQueryLines(const Vector& centre, float radius, std::vector<LineList>& lines) const
{
    if (myCountX < 2 || myCountZ < 2 || !(radius >= 0.0f) || !std::isfinite(radius))
        return;
    Vector local = centre - myOrigin;
    LineList octagon;
    // Nine points, 45 degrees apart, so that the last closes the outline on the first.
    for (int k = 0; k <= 8; k++)
    {
        double angle = k * 3.14159265358979 / 4.0;
        octagon.myPoints.push_back(centre + Vector(static_cast<float>(radius * std::cos(angle)), 0.0f,
                                                   static_cast<float>(radius * std::sin(angle))));
    }
    std::copy(kPhysicsLineCyan, kPhysicsLineCyan + 4, octagon.myColour);
    lines.push_back(octagon);
    auto range = [](double low, double high, float spacing, int count, int& first, int& last)
    {
        // Gives a half-open range of cells. With spacing 1 and 5 vertices, 1.3 to 2.6 becomes
        // first 1, last 3: cells 1 and 2. Since last is at most count - 1, a range beyond the grid
        // is empty.
        first = std::clamp(FloorToInt(low / spacing), 0, count);
        double top = std::ceil(high / spacing);
        last = top < 0.0 ? 0 : top > count - 1 ? count - 1 : static_cast<int>(top);
    };
    int i0;
    int i1;
    int j0;
    int j1;
    range(local.x - radius, local.x + radius, mySpacingX, myCountX, i0, i1);
    range(local.z - radius, local.z + radius, mySpacingZ, myCountZ, j0, j1);
    const float kMagenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    // The query hands the collider at most 998 triangles; the lines show those.
    int triangles = 0;
    for (int i = i0; i < i1; i++)
    {
        for (int j = j0; j < j1; j++)
        {
            // At 998 triangles, or 499 cells, the whole search ends, so cells at higher i are the
            // ones left out.
            if (triangles + 2 >= 1000)
                return;
            triangles += 2;
            auto at = [&](int a, int b) { return At(a, b).myPosition + myOrigin + Vector(0.0f, 0.1f, 0.0f); };
            const Vector corners[2][3] = {{at(i, j), at(i, j + 1), at(i + 1, j + 1)},
                                          {at(i, j), at(i + 1, j + 1), at(i + 1, j)}};
            for (const auto& triangle : corners)
            {
                LineList outline;
                outline.myPoints = {triangle[0], triangle[1], triangle[2], triangle[0]};
                std::copy(kMagenta, kMagenta + 4, outline.myColour);
                lines.push_back(outline);
            }
        }
    }
}
