// The "Input" script library: subscriptions to keys, key combinations, the mouse and the
// studio camera through the current input manager, the input focus, the joystick and cursor
// state, MIDI output, the lens functions of the studio camera, and the key-code constants
// (Input.KEY_ESCAPE ...). Every registration also opens the MIDI outputs.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class InputComponent : public ScriptHandlerBase
{
public:
    InputComponent();

    void Register() override;
    const std::string& GetName() override;
    // An agent of a class that uses the library goes: it leaves every subscription and the
    // focus stack.
    void RemoveAgent(const GCPtr<Agent>& agent) override;

    static const std::string& GetComponentName();

    static int IsKeyDown(lua_State* L);
    static int RegisterKey(lua_State* L);
    static int RegisterEvent(lua_State* L);
    static int RegisterMouse(lua_State* L);
    static int RegisterSerialCamera(lua_State* L);
    static int UnregisterAgent(lua_State* L);
    static int UnregisterKey(lua_State* L);
    static int UnregisterEvent(lua_State* L);
    static int UnregisterMouse(lua_State* L);
    static int UnregisterSerialCamera(lua_State* L);
    static int SetFocus(lua_State* L);
    static int GetFocus(lua_State* L);
    static int ReleaseFocus(lua_State* L);
    static int GetJoystickButtonCount(lua_State* L);
    static int GetJoystickAxisCount(lua_State* L);
    static int GetJoystickPosition(lua_State* L);
    static int MousePosition(lua_State* L);
    static int SerialCameraNodalShift(lua_State* L);
    static int SerialCameraVerticalFov(lua_State* L);
    static int SerialCameraClearEndStops(lua_State* L);
    static int SerialCameraSaveEndStops(lua_State* L);
    static int SerialCameraOffset(lua_State* L);
    static int SerialCameraSetEndStops(lua_State* L);
    static int SerialCameraGetEndStops(lua_State* L);
    static int SerialCameraInitialized(lua_State* L);
    static int SendMidi(lua_State* L);

    // The library keeps no parts; its id is reserved so that the ids of the others stay put.
    static inline int ourPartId = -1;
};
