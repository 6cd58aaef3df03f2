// The mesh table a script may give Visual.Create as its shape: "vertices", "normals" and
// "tangents" (tables of Vectors), "indices" (numbers, three to a triangle), "texture_coordinates"
// (two numbers per vertex, or none are kept) and "texture" (a name). Values of the wrong kind are
// skipped; nothing in the table is an error.
#pragma once

class VisualBlueprint;
struct lua_State;

// Reads the table at the 1-based position into the blueprint's mesh and texture, and sets the
// shape: an explicit mesh, or the convex hull of the vertices when no index was given.
void ReadMeshTable(lua_State* L, int position, VisualBlueprint& blueprint);
