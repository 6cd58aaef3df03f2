// The "Terrain" component, until the terrain module is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class TerrainComponent : public ComponentStandIn<TerrainComponent>
{
public:
    TerrainComponent() : ComponentStandIn("Terrain") {}
};
