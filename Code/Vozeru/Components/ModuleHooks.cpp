#include "Vozeru/Components/Terrain.h"

void TerrainInitialise() {}
