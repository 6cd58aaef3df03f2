/*
 * Gives scripts the "World" functions: making, destroying, opening and pausing worlds, reading
 * times and frame counts, and timing profile sections. Functions that take a World value check it
 * through LiveWorldArgument, while SimTime and the profile functions work on the world that is
 * open at the time. OpenAccess makes a world the current context, and CloseAccess hands the
 * context back to the governor. Creation, destruction, frame figures and remote visuals are passed
 * on to the governor through Owner, which throws when there is none. Bad arguments end in a script
 * error before anything is changed.
 */
#include "Atmosphere/Wendax/WendaxWorld/WorldHandler.h"

#include "Atmosphere/Wendax/WendaxWorld/OpenWorld.h"
#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/Foundation/Clock.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

#include <cmath>
#include <cstdio>

namespace
{
using Handler = UserDataTypeHandler<GCPtr<World>>;

std::string Text(const GCPtr<World>& world)
{
    char text[32];
    std::snprintf(text, sizeof(text), "world %x", LowAddress(world.Get()));
    return text;
}

WorldOwnerInterface& Owner()
{
    WorldOwnerInterface* owner = World::GetOwner();
    if (!owner)
        ThrowException("World: there is no governor to own worlds");
    return *owner;
}

// A true result reaches the script as the number 1, not as a boolean, so scripts should test it
// for truth rather than compare it with true. The returned 1 is the count of pushed results.
int PushTruth(lua_State* L, bool truth)
{
    if (truth)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

// The World value at a 0-based index, as it is (it may be empty or dead).
GCPtr<World>& WorldArgument(lua_State* L, int index)
{
    GCPtr<World>* world = nullptr;
    Handler::GetArgument(L, index, world);
    return *world;
}

// The world of the value, which must exist.
GCPtr<World> LiveWorldArgument(lua_State* L, int index)
{
    GCPtr<World>& world = WorldArgument(L, index);
    if (!world.IsValid())
        ScriptError("World is invalid.");
    return world;
}

// Positions are Lua's and start at 1, while WorldArgument counts from 0. The type itself is
// tested, so a string such as "3" is refused although lua_tonumber would convert it.
double NumberArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

int TruncatedArgument(lua_State* L, int position)
{
    // Cut towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    double number = std::trunc(NumberArgument(L, position));
    // Converting a number outside int's range would be undefined. The test is written as a
    // negation so that NaN, for which both comparisons are false, is refused too. The bounds are
    // exclusive, so -2147483648 itself is also refused.
    if (!(number > -2147483648.0 && number < 2147483648.0))
        ScriptError(kInvalidArgument, position);
    return static_cast<int>(number);
}

void TimeSection(lua_State* L, bool start)
{
    CheckArgCount(1);
    int index = TruncatedArgument(L, 1);
    GCPtr<World> world = RequireOpenWorld(start ? "StartProfile" : "StopProfile");
    PerformanceProfile& profile = world->GetProfile();
    // Engine sections and negative indices are ignored without an error, and so is everything
    // while profiling is off. An index past the end therefore raises its error only with profiling
    // on.
    if (index < world->GetFirstUserSection() || !profile.myEnabled)
        return;
    if (index >= profile.GetNumSections())
        ScriptError("Invalid profile section %d.", index);
    std::size_t section = static_cast<std::size_t>(index);
    // Starting only notes the time, and stopping adds the difference to the section's total: a
    // start at 10.0 and a stop at 10.2 add 0.2 seconds. A second start before the stop discards
    // the first.
    if (start)
        profile.myStartTimes[section] = GetHighResolutionTime();
    else
        profile.myTimes[section] += GetHighResolutionTime() - profile.myStartTimes[section];
}
} // namespace

WorldHandler::WorldHandler()
{
    PartContainer<ContainerAgent>::ReserveId(ourWorldPartId);
}

// The names scripts see are bound here, on top of those of BasicWorldHandler. A new function
// cannot be called from a script until it is listed.
void WorldHandler::Register()
{
    Handler::Register(Text);
    BasicWorldHandler::Register();
    RegisterFunction("SetPoolSize", Handler::ScriptSetPoolSize);
    RegisterFunction("TypeCheck", Handler::TypeCheck);
    RegisterFunction("Create", Create);
    RegisterFunction("Destroy", Destroy);
    RegisterFunction("OpenAccess", OpenAccess);
    RegisterFunction("CloseAccess", CloseAccess);
    RegisterFunction("IsOpen", IsOpen);
    RegisterFunction("GetActive", GetActive);
    RegisterFunction("IsValid", IsValid);
    RegisterFunction("Pause", Pause);
    RegisterFunction("Resume", Resume);
    RegisterFunction("IsPaused", IsPaused);
    RegisterFunction("SimTime", SimTime);
    RegisterFunction("GetFPS", GetFPS);
    RegisterFunction("GetTotalFrames", GetTotalFrames);
    RegisterFunction("UpdateRemoteVisual", UpdateRemoteVisual);
    RegisterFunction("EraseRemoteVisuals", EraseRemoteVisuals);
    RegisterFunction("OpenVisualOutput", VisualRecording::OpenVisualOutput);
    RegisterFunction("OpenVisualInput", VisualRecording::OpenVisualInput);
    RegisterFunction("CloseVisualOutput", VisualRecording::CloseVisualOutput);
    RegisterFunction("CloseVisualInput", VisualRecording::CloseVisualInput);
    RegisterFunction("WriteVisual", VisualRecording::WriteVisual);
    RegisterFunction("ReadVisual", VisualRecording::ReadVisual);
    RegisterFunction("SeekVisual", VisualRecording::SeekVisual);
    RegisterFunction("VisualInputPosition", VisualRecording::VisualInputPosition);
    RegisterFunction("SetVisualGroupOffset", VisualRecording::SetVisualGroupOffset);
    RegisterFunction("CreateProfile", CreateProfile);
    RegisterFunction("StartProfile", StartProfile);
    RegisterFunction("StopProfile", StopProfile);
}

int WorldHandler::Create(lua_State* L)
{
    static const int kCounts[] = {0, 1};
    int count = CheckArgCountOneOf(kCounts, 2);
    // Without an argument the world gets simulator and scene, flags 3. A script may pass 1 for the
    // simulator with its neural manager, 2 for the scene alone, or 0 for neither.
    std::uint32_t flags = GetNormalCreationFlags();
    if (count == 1)
        flags = static_cast<std::uint32_t>(TruncatedArgument(L, 1));
    GCPtr<World> world = Owner().CreateWorld(flags);
    if (!world.IsValid())
        ScriptError("World could not be created.");
    Handler::Push(L, world);
    return 1;
}

int WorldHandler::Destroy(lua_State* L)
{
    CheckArgCount(1);
    // Holds a reference of its own for the length of the call, apart from the one in the script's
    // value.
    GCPtr<World> world = LiveWorldArgument(L, 0);
    if (!Owner().DestroyWorld(world))
        ScriptError("World could not be destroyed.");
    return 0;
}

int WorldHandler::OpenAccess(lua_State* L)
{
    CheckArgCount(1);
    // The world stays current after the call returns, until another activation or a CloseAccess
    // replaces it.
    LiveWorldArgument(L, 0)->ActivateWorld();
    return 0;
}

int WorldHandler::CloseAccess(lua_State*)
{
    CheckArgCount(0);
    // The governor's context is installed instead of just deactivating the world, which would
    // leave the registries cleared for the rest of the script.
    Owner().MakeCurrent();
    return 0;
}

int WorldHandler::IsOpen(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<World> world = LiveWorldArgument(L, 0);
    // The argument is known to be a live world here, so an empty value cannot match the absence of
    // an active world.
    return PushTruth(L, world == World::GetActive());
}

int WorldHandler::GetActive(lua_State* L)
{
    CheckArgCount(0);
    Handler::Push(L, World::GetActive());
    return 1;
}

int WorldHandler::IsValid(lua_State* L)
{
    CheckArgCount(1);
    // Uses WorldArgument and not LiveWorldArgument, so that a destroyed world gives a false answer
    // instead of a script error.
    return PushTruth(L, WorldArgument(L, 0).IsValid());
}

int WorldHandler::Pause(lua_State* L)
{
    CheckArgCount(1);
    // Tick tests the flag only at its start, so a world paused by one of its own agents still
    // finishes the current step.
    LiveWorldArgument(L, 0)->SetPaused(true);
    return 0;
}

int WorldHandler::Resume(lua_State* L)
{
    CheckArgCount(1);
    LiveWorldArgument(L, 0)->SetPaused(false);
    return 0;
}

int WorldHandler::IsPaused(lua_State* L)
{
    CheckArgCount(1);
    return PushTruth(L, LiveWorldArgument(L, 0)->IsPaused());
}

int WorldHandler::SimTime(lua_State* L)
{
    // The time moves only in Tick, so all agents of one step read the same value.
    lua_pushnumber(L, RequireOpenWorld("SimTime")->GetSimTime());
    return 1;
}

int WorldHandler::GetFPS(lua_State* L)
{
    CheckArgCount(0);
    // Rendering figures belong to the governor, so neither this function nor GetTotalFrames needs
    // an open world.
    lua_pushnumber(L, Owner().GetAverageFPS());
    return 1;
}

int WorldHandler::GetTotalFrames(lua_State* L)
{
    CheckArgCount(0);
    lua_pushnumber(L, Owner().GetFramesRendered());
    return 1;
}

int WorldHandler::UpdateRemoteVisual(lua_State* L)
{
    CheckArgCount(1);
    double delay = NumberArgument(L, 1);
    return PushTruth(L, Owner().UpdateRemoteVisual(delay, kVisualLogVersion));
}

int WorldHandler::EraseRemoteVisuals(lua_State*)
{
    // Called for its check alone: it must pass before the governor is asked to erase.
    RequireOpenScene("EraseRemoteVisuals");
    Owner().EraseRemoteVisuals();
    return 0;
}

int WorldHandler::CreateProfile(lua_State* L)
{
    CheckArgCount(4);
    // A number is refused as a name, since lua_tostring would convert it to text in place.
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    // The length is passed along, so a name with zero bytes in it is kept whole.
    std::string name(lua_tostring(L, 1), lua_strlen(L, 1));
    Colour colour;
    colour.r = static_cast<float>(NumberArgument(L, 2));
    colour.g = static_cast<float>(NumberArgument(L, 3));
    colour.b = static_cast<float>(NumberArgument(L, 4));
    colour.a = 1.0f;
    // The result is the section index that the script hands to StartProfile and StopProfile. A
    // section is added on each call, even for a name that is already in use.
    lua_pushnumber(L, RequireOpenWorld("CreateProfile")->CreateProfile(name, colour));
    return 1;
}

int WorldHandler::StartProfile(lua_State* L)
{
    TimeSection(L, true);
    return 0;
}

int WorldHandler::StopProfile(lua_State* L)
{
    TimeSection(L, false);
    return 0;
}
