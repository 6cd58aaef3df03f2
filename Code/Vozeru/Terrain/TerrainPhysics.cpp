#include "Vozeru/Terrain/TerrainPhysics.h"

#include "Core/KarmaSimulator/KarmaSimulator.h"

#include <algorithm>

namespace
{
// The kind code of terrain among the physics objects.
constexpr int kPhysicsTerrain = 128;

Physics::Vec3 ToKit(const Vector& v)
{
    return Physics::Vec3{v.x, v.y, v.z};
}
} // namespace

TerrainPhysics::TerrainPhysics(KarmaSimulator* simulator, const TerrainCollision& source)
    : ContactObject(simulator, kPhysicsTerrain), mySource(source),
      myFound(TerrainCollision::kMaxTrianglesPerQuery)
{
    myShape = Physics::Shape::MakeTriangleList(Physics::Vec3{}, ToKit(source.GetBoxHigh()),
                                               TerrainCollision::kMaxTrianglesPerQuery, this);
    SetModel(
        simulator->GetUniverse().CreateFixedModel(*myShape, Physics::Pose{ToKit(source.GetOrigin()), {}}));
    SetStatic(true);
}

TerrainPhysics::~TerrainPhysics()
{
    // The model refers to the shape, which goes with this object.
    DestroyModel();
}

void TerrainPhysics::Place(const Vector& origin)
{
    if (myModel)
        myModel->SetPose(Physics::Pose{ToKit(origin), {}});
}

int TerrainPhysics::GetTriangles(Physics::Triangle* buffer, int capacity, const Physics::Vec3& centre,
                                 double radius)
{
    int wanted = std::min(capacity, static_cast<int>(myFound.size()));
    Vector at(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z));
    int count = mySource.GatherTriangles(at, static_cast<float>(radius), myFound.data(), wanted);
    for (int i = 0; i < count; i++)
    {
        const TerrainCollision::Triangle& found = myFound[static_cast<std::size_t>(i)];
        buffer[i] =
            Physics::Triangle{{ToKit(*found.corners[0]), ToKit(*found.corners[1]), ToKit(*found.corners[2])},
                              ToKit(*found.normal)};
    }
    return count;
}
