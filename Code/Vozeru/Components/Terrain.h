// The terrain module's start-up hook, called by the program entry.
#pragma once

void TerrainInitialise();
