// Inside the terrain renderer only: its shared objects on the graphics device.
#pragma once

namespace TerrainRendererDevice
{
// Counts the makings of the shared objects; 0 while there are none. A map's buffers made in an
// earlier generation are made again.
unsigned int Generation();
// With a map's vertex array bound: the grid stream at input 0 and the strip's index buffer.
void BindSharedStreams();
} // namespace TerrainRendererDevice
