// The "Segment" library: a container agent's script lists its own segments, names and
// destroys them and keeps their attributes. There is no agent argument: every function works
// on the agent whose script runs.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

class SegmentLibrary : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int ScriptGetName(lua_State* L);
    static int GetId(lua_State* L);
    static int GetIds(lua_State* L);
    static int Exists(lua_State* L);
    static int Destroy(lua_State* L);
    static int SetAttributes(lua_State* L);
    static int GetAttributes(lua_State* L);
    static int AddAttribute(lua_State* L);
    static int RemoveAttribute(lua_State* L);
    static int ClearAttributes(lua_State* L);
};
