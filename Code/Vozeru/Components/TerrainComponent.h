// The "Terrain" script library: agents load, save, texture, sample, ray-cast and edit the one
// terrain of the terrain module. The agent that loaded the terrain owns it: while it lives, no
// other agent may load, save, texture or release it. Queries and edits are open to every agent.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class ContainerAgent;

class TerrainComponent : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Load(lua_State* L);
    static int Save(lua_State* L);
    static int SetTexture(lua_State* L);
    static int Release(lua_State* L);
    static int SampleHeight(lua_State* L);
    static int SampleNormal(lua_State* L);
    static int SampleBlend(lua_State* L);
    static int Sample(lua_State* L);
    static int RayCast(lua_State* L);
    static int RegisterBrush(lua_State* L);
    static int AdjustHeight(lua_State* L);
    static int AdjustBlend(lua_State* L);

    // Whether the running agent may change the terrain: no live owner, or it is the owner.
    static bool IsOwner();

    static inline GCPtr<ContainerAgent> ourOwner;
};
