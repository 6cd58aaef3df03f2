// The studio camera functions of the Input library: lens lookups at any time, end stops once
// the current manager's tracker is initialised.
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/InputArguments.h"
#include "Vozeru/Components/InputComponent.h"
#include "Vozeru/Components/LensCalibration.h"

#include <cmath>

namespace
{
// Scripts give and receive angles in degrees: multiplying by this prepares them for the
// trigonometry, dividing by it turns results back.
constexpr double kRadiansPerDegree = 0.0174532925;

// Needs a current manager, so a function that only looks up the lens should not call it.
AgentInputManager& Manager()
{
    return *AgentInputManager::ourCurrent.operator->();
}

void PushVector(lua_State* L, const Vector& value)
{
    // Pushing needs the Vector type to be known to the VM, so a missing registration ends in a
    // script error instead of a push.
    if (!UserDataTypeHandler<Vector>::IsRegistered())
        ScriptError("Data type not registered with VM.");
    UserDataTypeHandler<Vector>::Push(L, value);
}
} // namespace

// With one argument the result is the plain shift for that integer. With four, the shift becomes a
// vector along the direction given by pan and tilt, so its length stays the size of the shift: pan
// 0 and tilt 0 give (0, 0, -shift), pan 90 gives (-shift, 0, 0) and tilt 90 gives (0, shift, 0).
// The third argument must be a number but does not enter the result.
int InputComponent::SerialCameraNodalShift(lua_State* L)
{
    static const int kCounts[] = {1, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    if (count == 1)
    {
        lua_pushnumber(L, NodalShift(InputIntegerArgument(L, 1)));
        return 1;
    }
    double pan = InputNumberArgument(L, 1) * kRadiansPerDegree;
    double tilt = InputNumberArgument(L, 2) * kRadiansPerDegree;
    InputNumberArgument(L, 3);
    double shift = NodalShift(InputIntegerArgument(L, 4));
    PushVector(L, Vector(static_cast<float>(-std::sin(pan) * std::cos(tilt) * shift),
                         static_cast<float>(std::sin(tilt) * shift),
                         static_cast<float>(-std::cos(pan) * std::cos(tilt) * shift)));
    return 1;
}

int InputComponent::SerialCameraVerticalFov(lua_State* L)
{
    CheckArgCount(2);
    int zoom = InputIntegerArgument(L, 1);
    int focus = InputIntegerArgument(L, 2);
    lua_pushnumber(L, VerticalFov(zoom, focus));
    return 1;
}

int InputComponent::SerialCameraClearEndStops(lua_State*)
{
    CheckArgCount(0);
    if (Manager().IsSerialCameraInitialised())
        ClearEndStops();
    return 0;
}

// Does nothing before the tracker is initialised. A failed write is only traced and the script
// gets no result, but a path outside the writable roots is refused before anything is written.
int InputComponent::SerialCameraSaveEndStops(lua_State*)
{
    CheckArgCount(0);
    AgentInputManager& manager = Manager();
    if (!manager.IsSerialCameraInitialised())
        return 0;
    const std::string& path = manager.GetEndStopsPath();
    // The path comes from settings that scripts may change, so it is held to the writable roots.
    Files::Beneath place = RequireWritablePlace(path);
    TraceRelease("Camera serial input: Saving end stops file %s", path.c_str());
    std::string error;
    if (!WriteEndStops(place, error))
        TraceRelease("Camera serial input: Could not write end stops file %s\n%s",
                     manager.GetEndStopsFileName().c_str(), error.c_str());
    return 0;
}

int InputComponent::SerialCameraOffset(lua_State* L)
{
    CheckArgCount(7);
    double values[7];
    for (int i = 0; i < 7; i++)
        values[i] = InputNumberArgument(L, i + 1);
    // The first four arguments are angles and are converted; the last three are passed on as
    // given. The script gets back pan, tilt and roll in degrees, then the offset vector.
    MountOffset mount = ComputeMountOffset(values[0] * kRadiansPerDegree, values[1] * kRadiansPerDegree,
                                           values[2] * kRadiansPerDegree, values[3] * kRadiansPerDegree,
                                           values[4], values[5], values[6]);
    lua_pushnumber(L, mount.myPan / kRadiansPerDegree);
    lua_pushnumber(L, mount.myTilt / kRadiansPerDegree);
    lua_pushnumber(L, mount.myRoll / kRadiansPerDegree);
    PushVector(L, mount.myOffset);
    return 4;
}

int InputComponent::SerialCameraSetEndStops(lua_State* L)
{
    CheckArgCount(2);
    int zoom = InputIntegerArgument(L, 1);
    int focus = InputIntegerArgument(L, 2);
    // The script order is zoom, then focus, but SetEndStops takes focus first, so the swap here is
    // needed.
    if (Manager().IsSerialCameraInitialised())
        SetEndStops(focus, zoom);
    return 0;
}

int InputComponent::SerialCameraGetEndStops(lua_State* L)
{
    CheckArgCount(0);
    bool initialised = Manager().IsSerialCameraInitialised();
    // Pushed in the script's order, zoom before focus. Both read 0 until the tracker is
    // initialised, so ask SerialCameraInitialized to tell that state from real stops at 0.
    lua_pushnumber(L, initialised ? GetZoomEndStop() : 0);
    lua_pushnumber(L, initialised ? GetFocusEndStop() : 0);
    return 2;
}

int InputComponent::SerialCameraInitialized(lua_State* L)
{
    CheckArgCount(0);
    if (Manager().IsSerialCameraInitialised())
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}
