#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"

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
    lua_pushnumber(L, World::GetActive()->GetSimTime());
    return 1;
}

int BasicWorldHandler::GetFlags(lua_State* L)
{
    lua_pushnumber(L, World::GetActive()->GetFlags());
    return 1;
}
