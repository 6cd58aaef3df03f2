// The terrain made solid for the physics of the world that was active when its map was made: a
// fixed collision model whose triangle list asks the terrain's collision triangles for the
// cells under each query, so edits reach the physics as soon as the triangles are updated.
#pragma once

#include "Core/KarmaSimulator/ContactObject.h"
#include "Vozeru/Terrain/TerrainCollision.h"

#include <memory>
#include <vector>

class TerrainPhysics : public ContactObject, private Physics::TriangleSource
{
public:
    TerrainPhysics(KarmaSimulator* simulator, const TerrainCollision& source);
    ~TerrainPhysics() override;

    // Places the model at the terrain's origin (grid point (0, 0) at height count 0).
    void Place(const Vector& origin);

private:
    int GetTriangles(Physics::Triangle* buffer, int capacity, const Physics::Vec3& centre,
                     double radius) override;

    const TerrainCollision& mySource;
    std::unique_ptr<Physics::Shape> myShape;
    std::vector<TerrainCollision::Triangle> myFound;
};
