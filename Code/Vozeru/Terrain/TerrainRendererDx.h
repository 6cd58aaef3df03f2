// The terrain drawn by the Direct3D 9 renderer: the map's streams copied into one device mesh
// (made again when they change) and drawn with "Effects/Terrain.fx", lit by the scene's first
// light group (that renderer's scenes have no lights of the kit's) and fogged as the camera
// says. The layer textures and their tiling are the terrain renderer's.
#pragma once

class DXUIContext;
class Scene;
class TerrainGeometry;

// Draws the geometry in the view that the context is drawing; nothing when the effect cannot
// be loaded (traced once).
void TerrainRendererDrawDx(TerrainGeometry& geometry, Scene& scene, DXUIContext& context);
// Forgets the device copy of the map's streams, when the map goes.
void TerrainRendererReleaseDx();
