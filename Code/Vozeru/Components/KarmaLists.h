// Script tables read as the lists their makers mean. A script builds a list either by index
// (t[1] = a, t[2] = b) or with tinsert, which keeps the count in the field "n"; the table's own
// traversal visits neither kind in index order, and sees the count among the values. A list is
// read here in the order of its numeric keys, without the count, and a value that cannot be
// what the list holds is an error naming the call, the list and the place.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/VM/Lua/lua.h"

#include <cstddef>
#include <vector>

namespace Karma
{
// The Vectors of the table at the stack position (the field list of the call); a value
// that is no Vector, or not a finite one, is an error.
std::vector<Vector> PointList(lua_State* L, int table, const char* call, const char* list);
// The 0-based vertex indices of the table at the stack position; a value that is no whole
// number (or number string) naming one of the vertexCount vertices is an error.
std::vector<int> IndexList(lua_State* L, int table, const char* call, const char* list,
                           std::size_t vertexCount);
// The numbers among the table's values, in list order; the count "n" is not one of them.
std::vector<double> NumberValues(lua_State* L, int table);
// The points span a solid: four of them do not lie in one plane.
bool SpanVolume(const std::vector<Vector>& points);
} // namespace Karma
