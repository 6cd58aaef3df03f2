/*
 * Passes the single string argument of a script call to the sound back end and returns nothing to
 * the script; both functions share one argument check.
 */
#include "Vozeru/Components/SoundComponent.h"

#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Components/Sound.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

namespace
{
std::string NameArgument(lua_State* L)
{
    CheckArgCount(1);
    // The type is tested first because lua_tostring would also accept a number and turn it into
    // text.
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    return std::string(lua_tostring(L, 1), lua_strlen(L, 1));
}
} // namespace

SoundComponent::SoundComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& SoundComponent::GetName()
{
    static const std::string ourName = "Sound";
    return ourName;
}

void SoundComponent::Register()
{
    RegisterFunction("Play", Play);
    RegisterFunction("Stream", Stream);
}

int SoundComponent::Play(lua_State* L)
{
    PlaySoundFile(NameArgument(L), 1);
    return 0;
}

int SoundComponent::Stream(lua_State* L)
{
    StreamSoundFile(NameArgument(L), 1);
    return 0;
}
