// The terrain made solid for the physics of the world that was active when its map was made: a
// fixed height grid that reads the heights of the terrain's collision vertices at every
// collision test, so edits reach the physics as soon as the vertices are updated.
#pragma once

#include "Core/KarmaSimulator/ContactObject.h"
#include "Vozeru/Terrain/TerrainCollision.h"

#include <memory>

class TerrainPhysics : public ContactObject, private Physics::HeightSource
{
public:
    TerrainPhysics(KarmaSimulator* simulator, const TerrainCollision& source);
    ~TerrainPhysics() override;

    // Places the model at the terrain's origin (grid point (0, 0) at height count 0).
    void Place(const Vector& origin);

private:
    double HeightAt(int i, int j) const override;

    const TerrainCollision& mySource;
    std::unique_ptr<Physics::Shape> myShape;
};
