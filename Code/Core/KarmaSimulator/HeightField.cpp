#include "Core/KarmaSimulator/HeightField.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <climits>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kCellLineColour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCellLineRaise = 0.1f;

// floor(value) as an int, held inside the int range.
int FloorToInt(double value)
{
    double f = std::floor(value);
    if (!(f > INT_MIN))
        return INT_MIN;
    if (!(f < INT_MAX))
        return INT_MAX;
    return static_cast<int>(f);
}

int CeilToInt(double value)
{
    return -FloorToInt(-value);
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
    if (countX < 1 || countZ < 1 || static_cast<long long>(countX) * countZ > kMaxVertices)
        ThrowException("A height field needs 1 to %lld vertices, at least 1 along x and z; got %d by %d",
                       kMaxVertices, countX, countZ);
    if (!(spacingX > 0.0f) || !(spacingZ > 0.0f) || !std::isfinite(spacingX) || !std::isfinite(spacingZ))
        ThrowException("A height field needs positive spacings, got %g and %g", static_cast<double>(spacingX),
                       static_cast<double>(spacingZ));
    mySamples.resize(static_cast<std::size_t>(countX) * countZ);
    myMarkedSamples.resize(mySamples.size());
    Flatten(0.0f);
    ComputeNormals();
    myGeometry = Physics::Shape::MakeTriangleList(Physics::Vec3{0.0, 0.0, 0.0},
                                                  Physics::Vec3{(countX - 1) * static_cast<double>(spacingX),
                                                                std::max(maxHeight, 0.0f),
                                                                (countZ - 1) * static_cast<double>(spacingZ)},
                                                  kMaxTriangles, this);
    Physics::Model* model = simulator->GetUniverse().CreateFixedModel(
        *myGeometry, Physics::Pose{ToKit(myOrigin), Physics::Quat{}});
    SetModel(model);
}

HeightField::~HeightField()
{
    DestroyModel();
}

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
    for (int j = 0; j + 1 < myCountZ; j++)
    {
        for (int i = 0; i + 1 < myCountX; i++)
        {
            const Vector& p = At(i, j).myPosition;
            Vector toUp = At(i, j + 1).myPosition - p;
            Vector toDiagonal = At(i + 1, j + 1).myPosition - p;
            Vector toRight = At(i + 1, j).myPosition - p;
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
    if (i < 0 || i >= myCountX - 1 || j < 0 || j >= myCountZ - 1)
        return false;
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
    if (!FindCell(point, i, j, triangleA))
        return Vector(point.x, 0.0f, point.z);
    const Vector& n = triangleA ? At(i, j).myNormalA : At(i, j).myNormalB;
    if (n.y == 0.0f)
        return Vector(point.x, myOrigin.y + At(i, j).myPosition.y, point.z);
    float h =
        (n.Dot(At(i, j).myPosition) - (point.x - myOrigin.x) * n.x - (point.z - myOrigin.z) * n.z) / n.y +
        myOrigin.y;
    return Vector(point.x, h, point.z);
}

bool HeightField::HitTest(const Vector& point, int& i, int& j) const
{
    i = FloorToInt((static_cast<double>(point.x) - myOrigin.x) / mySpacingX + 0.5);
    j = FloorToInt((static_cast<double>(point.z) - myOrigin.z) / mySpacingZ + 0.5);
    return i >= 0 && i < myCountX && j >= 0 && j < myCountZ;
}

void HeightField::Mark()
{
    myMarkedSamples = mySamples;
    myMarked = true;
}

void HeightField::Restore()
{
    if (myMarked)
        mySamples = myMarkedSamples;
}

void HeightField::AddLine(std::initializer_list<Vector> points, const float colour[4])
{
    PhysicsLine line;
    for (const Vector& point : points)
        line.myPoints.push_back(point + myOrigin);
    std::copy(colour, colour + 4, line.myColour);
    mySimulator->myLines.push_back(line);
}

int HeightField::GetTriangles(Physics::Triangle* buffer, int capacity, const Physics::Vec3& centre,
                              double radius)
{
    bool lines = mySimulator->myPhysicsLines;
    if (lines)
    {
        PhysicsLine octagon;
        for (int k = 0; k <= 8; k++)
        {
            double angle = k * std::numbers::pi / 4.0;
            octagon.myPoints.push_back(Vector(static_cast<float>(centre.x + radius * std::cos(angle)),
                                              static_cast<float>(centre.y),
                                              static_cast<float>(centre.z + radius * std::sin(angle))) +
                                       myOrigin);
        }
        std::copy(kPhysicsLineCyan, kPhysicsLineCyan + 4, octagon.myColour);
        mySimulator->myLines.push_back(octagon);
    }
    int lowI = std::clamp(FloorToInt((centre.x - radius) / mySpacingX), 0, myCountX);
    int highI = std::clamp(CeilToInt((centre.x + radius) / mySpacingX), 0, myCountX - 1);
    int lowJ = std::clamp(FloorToInt((centre.z - radius) / mySpacingZ), 0, myCountZ);
    int highJ = std::clamp(CeilToInt((centre.z + radius) / mySpacingZ), 0, myCountZ - 1);
    int limit = std::min(capacity, kMaxTriangles);
    int count = 0;
    auto toKit = [](const Vector& v) { return Physics::Vec3{v.x, v.y, v.z}; };
    for (int i = lowI; i < highI; i++)
    {
        for (int j = lowJ; j < highJ; j++)
        {
            if (count + 2 >= limit)
            {
                TraceRelease("MAX_TRI_COLLIDE_COUNT too low, inaccurate landscape collisions");
                return count;
            }
            const Sample& s = At(i, j);
            const Vector& p00 = s.myPosition;
            const Vector& p01 = At(i, j + 1).myPosition;
            const Vector& p11 = At(i + 1, j + 1).myPosition;
            const Vector& p10 = At(i + 1, j).myPosition;
            buffer[count++] = Physics::Triangle{{toKit(p00), toKit(p01), toKit(p11)}, toKit(s.myNormalA)};
            buffer[count++] = Physics::Triangle{{toKit(p00), toKit(p11), toKit(p10)}, toKit(s.myNormalB)};
            if (lines)
            {
                Vector up(0.0f, kCellLineRaise, 0.0f);
                AddLine({p00 + up, p01 + up, p11 + up, p00 + up}, kCellLineColour);
                AddLine({p00 + up, p11 + up, p10 + up, p00 + up}, kCellLineColour);
            }
        }
    }
    return count;
}
