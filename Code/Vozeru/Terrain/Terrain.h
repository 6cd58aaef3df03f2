// The terrain module: the one current terrain map of the process and its brushes, as plain
// functions that report failure by their result. With no map every query yields false and every
// edit does nothing. Edits leave the collision triangles alone until TerrainUpdateGeometry.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Platform/Files/Beneath.h"

#include <string>

class TerrainMap;

namespace RenderKit
{
struct Camera;
}

// Called once by the program entry before the engine starts: every scene's views draw the
// terrain from then on, lit by the scene's ambient and directional lights (on the Direct3D 9
// renderer by its first light group).
void TerrainInitialise();
// Drops the map (if any) and every brush; brush indices start again at 0.
void TerrainRelease();

// Replaces the current map by the file's. The old map goes first, so a failed load leaves none;
// TerrainGetLastError then says why, naming the file.
bool TerrainLoadMap(const std::string& path);
bool TerrainSaveMap(const std::string& path);
// The same of places that a script's path was checked to reach, opened in one step.
bool TerrainLoadMap(const Files::Beneath& place);
bool TerrainSaveMap(const Files::Beneath& place);
// The reason the last load or save failed; empty after one that succeeded.
const std::string& TerrainGetLastError();

// False with no map, a layer of 4 or more, or a texture that cannot be read (the layer is then
// empty). Every load empties the four layers and darkens the lights.
bool TerrainSetTexture(unsigned int layer, const std::string& name, float scale);
// Ignored with no map; index 0 or 1 for the directional lights (other indices are ignored).
void TerrainSetAmbientLight(const float rgba[4]);
void TerrainSetDirectionalLight(int index, const Vector& direction, const float rgba[4]);
// Draws the current map (if any) through the kit camera, whose update must be open.
void TerrainRender(RenderKit::Camera* camera);

void TerrainUpdateGeometry();
void TerrainMarkAllDirty();

bool TerrainSampleHeight(float x, float z, float& height);
bool TerrainSampleNormal(float x, float z, Vector& normal);
bool TerrainSampleBlend(float x, float z, float weights[4]);
bool TerrainSample(float x, float z, float& height, Vector& normal, float weights[4]);
bool TerrainRayCast(const Vector& origin, const Vector& direction, Vector& hit, Vector& normal, float& t);

// Appends a brush loaded from the grey image (empty when it cannot be read) and returns its index.
int TerrainRegisterBrush(const std::string& path);
int TerrainRegisterBrush(const Files::Beneath& place);
int TerrainGetBrushCount();
// Nothing happens with no map or a brush index that is not registered.
void TerrainAdjustHeight(float x, float z, float radius, float strength, int brush);
void TerrainAdjustBlend(float x, float z, float radius, const float amounts[4], int brush);

// The current map, or null.
TerrainMap* TerrainGetMap();
