/*
 * Gives the terrain a height grid shape and a model that physics can collide with. The constructor
 * builds the shape with this object as its height source and then the model from the shape, and
 * HeightAt answers the shape's queries from the collision vertices.
 */
#include "Vozeru/Terrain/TerrainPhysics.h"

#include "Core/KarmaSimulator/KarmaSimulator.h"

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
    : ContactObject(simulator, kPhysicsTerrain), mySource(source)
{
    const TerrainGrid& grid = source.GetGrid();
    myShape = Physics::Shape::MakeHeightGrid(static_cast<int>(grid.width), static_cast<int>(grid.height),
                                             grid.scale.x, grid.scale.z, source.GetBoxHigh().y, this);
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
    // Without a model there is nothing to move, and the call does nothing.
    if (myModel)
        myModel->SetPose(Physics::Pose{ToKit(origin), {}});
}

double TerrainPhysics::HeightAt(int i, int j) const
{
    // Nothing is cached, so mySource has to outlive this object.
    return mySource.GetVertex(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)).y;
}
