// The "Attributes" library: attribute collections as script values, with tests between two
// collections and the operators + (union) and - (difference).
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class AttributeCollectionHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Union(lua_State* L);
    static int Difference(lua_State* L);
    static int New(lua_State* L);
    static int Reset(lua_State* L);
    static int Add(lua_State* L);
    static int Remove(lua_State* L);
    static int Intersect(lua_State* L);
    static int Superset(lua_State* L);
    static int Subset(lua_State* L);
    static int GetIntersection(lua_State* L);
    static int DumpString(lua_State* L);
};
