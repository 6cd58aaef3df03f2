/*
 * Binds the script functions of the input library to the current input manager and to the global
 * device readers. Register puts the functions and the key constants in the library's namespace and
 * then opens the MIDI outputs. A script function first checks its argument count, then reads its
 * arguments, and then passes the call on. Subscriptions are made in the name of the agent whose
 * script is running, so scripts pass no agent. The focus functions use static calls of the manager
 * class and do not fetch the current manager here.
 */
#include "Vozeru/Components/InputComponent.h"

#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/InputArguments.h"
#include "Vozeru/Components/KeyNames.h"
#include "Vozeru/Components/MidiOutput.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

namespace
{
// Taken from the VM's current object at the time of the call, so it is only meaningful while a
// script is running.
GCPtr<Agent> CallingAgent()
{
    return VM::GetCurrentAs<Agent>();
}

// The manager of the world or governor in force; "Bad GCPtr dereference" without one.
AgentInputManager& Manager()
{
    return *AgentInputManager::ourCurrent.operator->();
}

// Returns 1, the number of results Lua expects to find on the stack, so a script function can
// return this call directly.
int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

// False must not be pushed as 0, because Lua counts the number 0 as true in a condition.
int PushFlag(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}
} // namespace

InputComponent::InputComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& InputComponent::GetComponentName()
{
    // Built on first use, so the name is ready even for a caller that runs during static
    // initialisation, and the returned reference stays valid afterwards.
    static const std::string ourName = "Input";
    return ourName;
}

const std::string& InputComponent::GetName()
{
    return GetComponentName();
}

void InputComponent::Register()
{
    RegisterFunction("IsKeyDown", IsKeyDown);
    RegisterFunction("RegisterKey", RegisterKey);
    RegisterFunction("RegisterEvent", RegisterEvent);
    RegisterFunction("RegisterMouse", RegisterMouse);
    RegisterFunction("RegisterSerialCamera", RegisterSerialCamera);
    RegisterFunction("UnregisterAgent", UnregisterAgent);
    RegisterFunction("UnregisterKey", UnregisterKey);
    RegisterFunction("UnregisterEvent", UnregisterEvent);
    RegisterFunction("UnregisterMouse", UnregisterMouse);
    RegisterFunction("UnregisterSerialCamera", UnregisterSerialCamera);
    RegisterFunction("SetFocus", SetFocus);
    RegisterFunction("GetFocus", GetFocus);
    RegisterFunction("ReleaseFocus", ReleaseFocus);
    RegisterFunction("GetJoystickButtonCount", GetJoystickButtonCount);
    RegisterFunction("GetJoystickAxisCount", GetJoystickAxisCount);
    RegisterFunction("GetJoystickPosition", GetJoystickPosition);
    RegisterFunction("MousePosition", MousePosition);
    RegisterFunction("SerialCameraNodalShift", SerialCameraNodalShift);
    RegisterFunction("SerialCameraVerticalFov", SerialCameraVerticalFov);
    RegisterFunction("SerialCameraClearEndStops", SerialCameraClearEndStops);
    RegisterFunction("SerialCameraSaveEndStops", SerialCameraSaveEndStops);
    RegisterFunction("SerialCameraOffset", SerialCameraOffset);
    RegisterFunction("SerialCameraSetEndStops", SerialCameraSetEndStops);
    RegisterFunction("SerialCameraGetEndStops", SerialCameraGetEndStops);
    RegisterFunction("SerialCameraInitialized", SerialCameraInitialized);
    RegisterFunction("SendMidi", SendMidi);

    lua_State* L = VM::ourState;
    // While the namespace is pushed, lua_setglobal files the key names under the library instead
    // of among the script globals. The pop after the loop must stay paired with this push, or
    // later globals would land here too.
    VM::PushNamespace(GetName());
    const KeyName* names = GetKeyNames();
    for (int i = 0; i < GetKeyNameCount(); i++)
    {
        lua_pushnumber(L, names[i].myCode);
        lua_setglobal(L, names[i].myName);
    }
    VM::PopNamespace();

    // SendMidi opens nothing itself, so the outputs have to be opened here before a script can
    // call it.
    OpenMidiOutputs();
}

void InputComponent::RemoveAgent(const GCPtr<Agent>& agent)
{
    // Does not go through Manager(), so no current manager has to be fetched while an agent is
    // being removed.
    AgentInputManager::RemoveAgentEverywhere(agent);
}

int InputComponent::IsKeyDown(lua_State* L)
{
    CheckArgCount(1);
    // The leading :: selects the global key reader; without it the name would mean this member
    // function, which takes a Lua state.
    return PushFlag(L, ::IsKeyDown(InputIntegerArgument(L, 1)));
}

int InputComponent::RegisterKey(lua_State* L)
{
    CheckArgCount(1);
    int code = InputIntegerArgument(L, 1);
    Manager().RegisterKey(code, CallingAgent());
    return 0;
}

// Takes the key combination as a string and returns a number to the script, which should keep it:
// UnregisterEvent takes a number, not the name.
int InputComponent::RegisterEvent(lua_State* L)
{
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    // The length is passed explicitly so that a zero byte inside the Lua string does not cut the
    // name short.
    std::string name(lua_tostring(L, 1), lua_strlen(L, 1));
    return PushNumber(L, Manager().RegisterEvent(name, CallingAgent()));
}

int InputComponent::RegisterMouse(lua_State*)
{
    CheckArgCount(0);
    Manager().RegisterMouse(CallingAgent());
    return 0;
}

int InputComponent::RegisterSerialCamera(lua_State*)
{
    CheckArgCount(0);
    Manager().RegisterSerialCamera(CallingAgent());
    return 0;
}

// Takes no key or event: it hands the manager just the calling agent, where the functions below
// each end one kind of subscription.
int InputComponent::UnregisterAgent(lua_State*)
{
    CheckArgCount(0);
    Manager().UnregisterAgent(CallingAgent());
    return 0;
}

int InputComponent::UnregisterKey(lua_State* L)
{
    CheckArgCount(1);
    int code = InputIntegerArgument(L, 1);
    Manager().UnregisterKey(code, CallingAgent());
    return 0;
}

int InputComponent::UnregisterEvent(lua_State* L)
{
    CheckArgCount(1);
    int code = InputIntegerArgument(L, 1);
    Manager().UnregisterEvent(code, CallingAgent());
    return 0;
}

int InputComponent::UnregisterMouse(lua_State*)
{
    CheckArgCount(0);
    Manager().UnregisterMouse(CallingAgent());
    return 0;
}

int InputComponent::UnregisterSerialCamera(lua_State*)
{
    CheckArgCount(0);
    Manager().UnregisterSerialCamera(CallingAgent());
    return 0;
}

int InputComponent::SetFocus(lua_State* L)
{
    CheckArgCount(0);
    // The script gets the manager's answer to the request as 1 or the false value, so it can tell
    // whether the focus was granted.
    return PushFlag(L, AgentInputManager::SetInputFocus(CallingAgent()));
}

int InputComponent::GetFocus(lua_State* L)
{
    CheckArgCount(0);
    // Without a registered agent type there is no way to push the holder, so the script gets nil
    // instead of an error.
    if (!UserDataTypeHandler<GCPtr<Agent>>::IsRegistered())
    {
        lua_pushnil(L);
        return 1;
    }
    UserDataTypeHandler<GCPtr<Agent>>::Push(L, AgentInputManager::GetInputFocus());
    return 1;
}

int InputComponent::ReleaseFocus(lua_State*)
{
    CheckArgCount(0);
    AgentInputManager::ReleaseInputFocus(CallingAgent());
    return 0;
}

int InputComponent::GetJoystickButtonCount(lua_State* L)
{
    CheckArgCount(0);
    return PushNumber(L, ::GetJoystickButtonCount());
}

int InputComponent::GetJoystickAxisCount(lua_State* L)
{
    CheckArgCount(0);
    return PushNumber(L, ::GetJoystickAxisCount());
}

int InputComponent::GetJoystickPosition(lua_State* L)
{
    CheckArgCount(1);
    return PushNumber(L, ::GetJoystickAxis(InputIntegerArgument(L, 1)));
}

// Returns two results, x and then y, so a script can assign both in one statement.
int InputComponent::MousePosition(lua_State* L)
{
    CheckArgCount(0);
    lua_pushnumber(L, GetCursorX());
    lua_pushnumber(L, GetCursorY());
    return 2;
}

int InputComponent::SendMidi(lua_State* L)
{
    CheckArgCount(3);
    int status = InputIntegerArgument(L, 1);
    int data1 = InputIntegerArgument(L, 2);
    int data2 = InputIntegerArgument(L, 3);
    // Only the low byte of each number is kept, so the casts cannot overflow: 400 is sent as 144
    // and -1 as 255.
    SendMidiMessage(static_cast<std::uint8_t>(status & 0xFF), static_cast<std::uint8_t>(data1 & 0xFF),
                    static_cast<std::uint8_t>(data2 & 0xFF));
    return 0;
}
