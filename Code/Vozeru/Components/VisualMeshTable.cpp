/*
 * Reads a script's mesh table into a blueprint one field at a time: the field is pushed, copied
 * out and popped, so the stack is level again before the next. The results gather in a local mesh,
 * because the number of vertices decides whether texture coordinates are kept and the indices
 * decide the shape. The table's position must count from the bottom of the stack, since pushing a
 * key would shift a negative one.
 */
#include "Vozeru/Components/VisualMeshTable.h"

#include "Core/RWVisual/VisualBlueprint.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/LibraryArguments.h"

#include <string>
#include <vector>

namespace
{
// Pushes the table's field; the caller pops it.
void PushField(lua_State* L, int table, const char* key)
{
    lua_pushstring(L, key);
    lua_gettable(L, table);
}

void ReadVectors(lua_State* L, int table, const char* key, std::vector<Vector>& out)
{
    PushField(L, table, key);
    // The handler counts positions from zero, so the field just pushed on top is the top index
    // less one.
    UserDataTypeHandler<Vector>::GetTableArgument(L, lua_gettop(L) - 1, out, false);
    lua_pop(L, 1);
}

// Every value of the field's table that is a number or a string that reads as one.
std::vector<double> ReadNumbers(lua_State* L, int table, const char* key)
{
    std::vector<double> numbers;
    PushField(L, table, key);
    int list = lua_gettop(L);
    if (lua_istable(L, list))
    {
        lua_pushnil(L);
        while (lua_next(L, list))
        {
            int type = lua_type(L, -1);
            if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, -1)))
                numbers.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return numbers;
}
} // namespace

void ReadMeshTable(lua_State* L, int position, VisualBlueprint& blueprint)
{
    VisualMesh mesh;
    ReadVectors(L, position, "vertices", mesh.myVertices);
    ReadVectors(L, position, "normals", mesh.myNormals);
    ReadVectors(L, position, "tangents", mesh.myTangents);
    for (double index : ReadNumbers(L, position, "indices"))
        mesh.myIndices.push_back(TruncateToInt(index));
    std::vector<double> coordinates = ReadNumbers(L, position, "texture_coordinates");
    // Four vertices need exactly eight numbers; with seven or nine the UVs stay empty. Vertex 1
    // takes numbers 2 and 3.
    if (coordinates.size() == 2 * mesh.myVertices.size())
    {
        mesh.myUVs.resize(mesh.myVertices.size());
        for (std::size_t k = 0; k < mesh.myUVs.size(); ++k)
            mesh.myUVs[k] = {NarrowToFloat(coordinates[2 * k]), NarrowToFloat(coordinates[2 * k + 1])};
    }
    PushField(L, position, "texture");
    int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        blueprint.SetTexture(lua_tostring(L, -1));
    lua_pop(L, 1);

    blueprint.SetShape(mesh.myIndices.empty() ? kShapeHull : kShapeMesh);
    blueprint.SetMesh(mesh);
}
