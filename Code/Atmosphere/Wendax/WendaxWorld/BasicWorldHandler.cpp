/*
 * Hands scripts two numbers read from the open world; both functions go through RequireOpenWorld,
 * so a call without a world raises a script error naming the function.
 */
#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"

#include "Atmosphere/Wendax/WendaxWorld/OpenWorld.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"

const std::string& BasicWorldHandler::GetName()
{
    static const std::string ourName = "World";
    return ourName;
}

void BasicWorldHandler::Register()
{
    RegisterFunction("SimTime", SimTime);
    RegisterFunction("GetFlags", GetFlags);
}

int BasicWorldHandler::SimTime(lua_State* L)
{
    lua_pushnumber(L, RequireOpenWorld("SimTime")->GetSimTime());
    return 1;
}

int BasicWorldHandler::GetFlags(lua_State* L)
{
    lua_pushnumber(L, RequireOpenWorld("GetFlags")->GetFlags());
    return 1;
}
