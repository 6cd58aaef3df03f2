/*
 * Provides the "Camera" functions that Lua scripts call. Each function reads its arguments from
 * the Lua stack, hands the work to a camera and returns the number of results it pushed. Create
 * has to come first: it attaches a camera part to the calling agent and makes that agent a
 * listener of the world's camera manager. Nearly all the others reach that camera through
 * GetCallerCamera, which raises a script error if the agent has none. Register ties the script
 * names to the functions.
 */
#include "Vozeru/Components/CameraComponent.h"

#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/DXUICamera.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/CameraPart.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/Segment.h"

using namespace WorldArguments;

namespace
{
// pi / 180 as the single-precision product the scripts' angles have always been turned with.
const float kDegrees = 3.1415927f * 0.0055555557f;
// The view of Camera.Create without corners.
const UIRect kDefaultScreenArea{0.0f, 0.0f, 800.0f, 600.0f};

// Lets the compiler pick the handler from the value's type, so callers need not name it.
template <class T>
void Push(lua_State* L, const T& value)
{
    UserDataTypeHandler<T>::Push(L, value);
}

// Scripts give two corners, while UIRect holds an origin and a size: 10, 20, 110, 70 becomes x 10,
// y 20, width 100, height 50. The corners are not sorted, so swapped ones give a negative size.
UIRect AreaFromCorners(lua_State* L, int first)
{
    float x0 = FloatValue(L, first);
    float y0 = FloatValue(L, first + 1);
    float x1 = FloatValue(L, first + 2);
    float y1 = FloatValue(L, first + 3);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Throws instead of returning null, so use it only where an open world is a precondition.
// RemoveAgent, which must cope without a manager, tests ourCurrent itself.
AgentCameraManager& Manager()
{
    if (!AgentCameraManager::ourCurrent.IsValid())
        ThrowException("Bad GCPtr dereference");
    return *AgentCameraManager::ourCurrent;
}

int Create(lua_State* L)
{
    static const int kCounts[] = {0, 4};
    // The second argument is the number of entries in kCounts, not a number of script arguments;
    // change both together.
    int count = CheckArgCountOneOf(kCounts, 2);
    UIRect area = count == 4 ? AreaFromCorners(L, 1) : kDefaultScreenArea;
    GCPtr<ContainerAgent> agent = CallingAgent();
    // Both checks come before the part is built, so a refused call leaves the agent without a
    // half-made camera.
    if (!UIDesktop::HasActive())
        ScriptError("Camera requires an active ZE.Dir window");
    // A camera looks at the open world's scene and is told of it by the world's camera manager.
    if (!Scene::HasActive() || !AgentCameraManager::ourCurrent.IsValid())
        ScriptError("Camera.Create: there is no scene to look at, as no world is open.");
    GCPtr<CameraPart> part(new CameraPart(agent));
    // The camera of the renderer that the desktop started.
    if (UIDesktop::GetActive()->GetDxRenderer())
        part->SetCamera(new DXUICamera(UIDesktop::GetActive(), area));
    else
        part->SetCamera(new RWUICamera(UIDesktop::GetActive(), area));
    // Stored under the fixed id that GetCallerCamera looks up; under another id the other
    // functions would not find it.
    agent->myContainer.AddPart(part, CameraComponent::ourPartId);
    // RemoveAgent is the counterpart that takes the agent off this list.
    Manager().AddListener(agent);
    return 0;
}

int Set(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    Vector position = VectorValue(L, 1);
    Quatn orientation = QuatnValue(L, 2);
    UICamera* camera = CameraComponent::GetCallerCamera();
    camera->SetPosition(position);
    camera->SetOrientation(orientation);
    // With two arguments the focal length keeps its present value.
    if (count == 3)
        camera->SetFocalLength(FloatValue(L, 3));
    return 0;
}

int GetPosition(lua_State* L)
{
    CheckArgCount(0);
    Push(L, CameraComponent::GetCallerCamera()->GetPosition());
    return 1;
}

int GetOrientation(lua_State* L)
{
    CheckArgCount(0);
    Push(L, CameraComponent::GetCallerCamera()->GetOrientation());
    return 1;
}

int GetHeading(lua_State* L)
{
    CheckArgCount(0);
    Push(L, CameraComponent::GetCallerCamera()->GetHeading());
    return 1;
}

int SetPosition(lua_State* L)
{
    CheckArgCount(1);
    Vector position = VectorValue(L, 1);
    CameraComponent::GetCallerCamera()->SetPosition(position);
    return 0;
}

int SetOrientation(lua_State* L)
{
    CheckArgCount(1);
    Quatn orientation = QuatnValue(L, 1);
    CameraComponent::GetCallerCamera()->SetOrientation(orientation);
    return 0;
}

int SetFocalLength(lua_State* L)
{
    CheckArgCount(1);
    float length = FloatValue(L, 1);
    CameraComponent::GetCallerCamera()->SetFocalLength(length);
    return 0;
}

int SetViewAngles(lua_State* L)
{
    CheckArgCount(2);
    // Scripts pass degrees and the camera gets radians: 90 becomes about 1.5708.
    float horizontal = FloatValue(L, 1) * kDegrees;
    float vertical = FloatValue(L, 2) * kDegrees;
    CameraComponent::GetCallerCamera()->SetViewAngles(horizontal, vertical);
    return 0;
}

int SetTarget(lua_State* L)
{
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    Vector target = VectorValue(L, 1);
    // Without a second argument the y axis is up.
    Vector up = count == 2 ? VectorValue(L, 2) : Vector(0, 1, 0);
    CameraComponent::GetCallerCamera()->SetTarget(target, up);
    return 0;
}

int GetTransform(lua_State* L)
{
    CheckArgCount(0);
    Push(L, CameraComponent::GetCallerCamera()->GetTransform());
    return 1;
}

int SetTransform(lua_State* L)
{
    CheckArgCount(1);
    Matrix transform = MatrixValue(L, 1);
    CameraComponent::GetCallerCamera()->SetTransform(transform);
    return 0;
}

// Turns a screen point into a ray, casts it into the camera's scene and returns the agent, the
// segment id and the hit point. Arguments 3 and 4 narrow the cast to the visual of one segment of
// one agent.
int Pick(lua_State* L)
{
    static const int kCounts[] = {2, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    float x = FloatValue(L, 1);
    float y = FloatValue(L, 2);
    UICamera* camera = CameraComponent::GetCallerCamera();
    Vector nearPoint;
    Vector farPoint;
    camera->GetRay(x, y, nearPoint, farPoint);
    // Stays null with two arguments, and also when the given agent is not a ContainerAgent; the
    // ray is then cast without a chosen visual.
    GCPtr<Visual> only;
    if (count == 4)
    {
        GCPtr<Agent> target = GetAgentArgument(L, 3);
        if (!target.IsValid())
            ScriptError("Invalid agent in argument 3.");
        int segmentId = IntegerValue(L, 4);
        GCPtr<ContainerAgent> container;
        if (container.DynamicCast(target))
            RWVisualComponent::GetVisualPart(container, segmentId, only);
    }
    Vector hit(0, 0, 0);
    Scene* scene = camera->GetScene();
    // A camera without a scene is treated as a miss.
    Visual* visual = scene ? scene->CastRay(nearPoint, farPoint, hit, only.Get()) : nullptr;
    if (!visual)
    {
        // A miss returns as many values as a hit, so a script can always take three.
        lua_pushfalse(L);
        lua_pushfalse(L);
        lua_pushfalse(L);
        return 3;
    }
    GCPtr<Segment> segment;
    segment.DynamicCast(visual->GetOwner());
    // The visual's owner may be something other than a segment. Agent and id are then false but
    // the hit point is still returned, so a script must tell a miss by the third value, not the
    // first.
    if (segment.IsValid())
    {
        PushAgent(L, segment->myOwner);
        lua_pushnumber(L, segment->myId);
    }
    else
    {
        lua_pushfalse(L);
        lua_pushfalse(L);
    }
    Push(L, hit);
    return 3;
}

int GetScreenPoint(lua_State* L)
{
    CheckArgCount(1);
    Vector point = VectorValue(L, 1);
    float x = 0.0f;
    float y = 0.0f;
    CameraComponent::GetCallerCamera()->GetScreenPoint(point, x, y);
    // Two plain numbers rather than a vector, in the order that Pick and GetRay take them.
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int GetRay(lua_State* L)
{
    static const int kCounts[] = {2, 4};
    // Accepts the same argument counts as Pick, but only the first two arguments are read.
    CheckArgCountOneOf(kCounts, 2);
    float x = FloatValue(L, 1);
    float y = FloatValue(L, 2);
    Vector nearPoint;
    Vector farPoint;
    CameraComponent::GetCallerCamera()->GetRay(x, y, nearPoint, farPoint);
    // The near point is the first result and the far point the second; both come from the same
    // camera call that Pick uses for its ray.
    Push(L, nearPoint);
    Push(L, farPoint);
    return 2;
}

int SetClipPlanes(lua_State* L)
{
    CheckArgCount(2);
    float nearPlane = FloatValue(L, 1);
    float farPlane = FloatValue(L, 2);
    CameraComponent::GetCallerCamera()->SetClipPlanes(nearPlane, farPlane);
    return 0;
}

int SetFog(lua_State* L)
{
    CheckArgCount(7);
    int mode = IntegerValue(L, 1);
    float start = FloatValue(L, 2);
    float end = FloatValue(L, 3);
    float density = FloatValue(L, 4);
    // The colour comes from arguments 5 to 7; alpha is not a script argument here and is fixed at
    // 1.
    Colour colour{FloatValue(L, 5), FloatValue(L, 6), FloatValue(L, 7), 1.0f};
    CameraComponent::GetCallerCamera()->SetFog(mode, start, end, density, colour);
    return 0;
}

int SetBackground(lua_State* L)
{
    static const int kCounts[] = {3, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    // Alpha is the optional fourth argument and is 1 when left out.
    Colour colour{FloatValue(L, 1), FloatValue(L, 2), FloatValue(L, 3), count == 4 ? FloatValue(L, 4) : 1.0f};
    CameraComponent::GetCallerCamera()->SetBackground(colour);
    return 0;
}

int AddLine(lua_State* L)
{
    CheckArgCount(7);
    Vector from = VectorValue(L, 1);
    Vector to = VectorValue(L, 2);
    // Here alpha is required: arguments 3 to 6 are the colour, and the width follows as argument
    // 7.
    Colour colour{FloatValue(L, 3), FloatValue(L, 4), FloatValue(L, 5), FloatValue(L, 6)};
    float width = FloatValue(L, 7);
    CameraComponent::GetCallerCamera()->AddLine(from, to, colour, width);
    return 0;
}

int ClearLines(lua_State*)
{
    CheckArgCount(0);
    CameraComponent::GetCallerCamera()->ClearLines();
    return 0;
}

int Show(lua_State* L)
{
    CheckArgCount(1);
    bool visible = FlagValue(L, 1);
    CameraComponent::GetCallerCamera()->Show(visible);
    return 0;
}

int GetSize(lua_State* L)
{
    CheckArgCount(0);
    // Only the size is returned. The origin set by Create or Resize is not part of the result.
    const UIRect& area = CameraComponent::GetCallerCamera()->GetArea();
    lua_pushnumber(L, area.width);
    lua_pushnumber(L, area.height);
    return 2;
}

int Resize(lua_State* L)
{
    CheckArgCount(4);
    // Takes two corners like Create, not a width and a height: 0, 0, 400, 300 gives an area of 400
    // by 300, but 100, 0, 400, 300 one of 300 by 300.
    UIRect area = AreaFromCorners(L, 1);
    CameraComponent::GetCallerCamera()->SetArea(area);
    return 0;
}

int SetViewOffset(lua_State* L)
{
    CheckArgCount(2);
    float x = FloatValue(L, 1);
    float y = FloatValue(L, 2);
    CameraComponent::GetCallerCamera()->SetViewOffset(x, y);
    return 0;
}

// Reports the size of the whole desktop, not of the caller's camera, so the agent needs no camera
// part; GetSize is the one for the camera.
int Area(lua_State* L)
{
    const UIRect& area = UIDesktop::GetActive()->GetArea();
    lua_pushnumber(L, area.width);
    lua_pushnumber(L, area.height);
    return 2;
}

int ToFront(lua_State*)
{
    CheckArgCount(0);
    CameraComponent::GetCallerCamera()->ToFront();
    return 0;
}

int GetImageAsString(lua_State* L)
{
    std::string image = CameraComponent::GetCallerCamera()->GetImageAsString();
    // Pushed with its length, since image data may contain zero bytes that would end a C string
    // early.
    lua_pushlstring(L, image.data(), image.size());
    return 1;
}

int SaveToFile(lua_State* L)
{
    CheckArgCount(1);
    std::string name = StringValue(L, 1);
    // The camera writes to the resolved path, while the error below names the file as the script
    // wrote it.
    std::string real = RequireWritablePath(name);
    std::string error;
    if (!CameraComponent::GetCallerCamera()->SaveToFile(real, error))
        ScriptError("Camera.SaveToFile could not save %s: %s", name.c_str(), error.c_str());
    return 0;
}

int SetBluescreen(lua_State* L)
{
    bool on = FlagValue(L, 1);
    CameraComponent::GetCallerCamera()->SetBluescreen(on);
    return 0;
}
} // namespace

CameraComponent::CameraComponent()
{
    // Reserves the id shared by Create and GetCallerCamera in the part container of
    // ContainerAgent.
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& CameraComponent::GetName()
{
    // Static because the function returns a reference, which has to outlive the call.
    static const std::string ourName = "Camera";
    return ourName;
}

// Finds the camera of the agent whose script is running. The functions above use the result
// without testing it, so this must not return null: a missing part, a null part and a part without
// a camera all end in the same script error.
UICamera* CameraComponent::GetCallerCamera()
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    GCPtr<CameraPart> part;
    // The order matters: part is filled by GetPart and must be valid before GetCamera is called on
    // it.
    if (!agent->myContainer.GetPart(ourPartId, part) || !part.IsValid() || !part->GetCamera())
        ScriptError("Camera part not found");
    return part->GetCamera();
}

void CameraComponent::RemoveAgent(const GCPtr<Agent>& agent)
{
    // Agents also leave while their world is torn down, after its manager went: nothing listens
    // then, and teardown must not fail.
    if (AgentCameraManager::ourCurrent.IsValid())
        AgentCameraManager::ourCurrent->RemoveListener(agent);
}

// The strings are the names scripts use, so changing one breaks the scripts that call it. A new
// function above stays out of reach of scripts until it gets a line here.
void CameraComponent::Register()
{
    RegisterFunction("Create", Create);
    RegisterFunction("Set", Set);
    RegisterFunction("GetPosition", GetPosition);
    RegisterFunction("GetOrientation", GetOrientation);
    RegisterFunction("GetHeading", GetHeading);
    RegisterFunction("SetPosition", SetPosition);
    RegisterFunction("SetOrientation", SetOrientation);
    RegisterFunction("SetFocalLength", SetFocalLength);
    RegisterFunction("SetViewAngles", SetViewAngles);
    RegisterFunction("SetTarget", SetTarget);
    RegisterFunction("GetTransform", GetTransform);
    RegisterFunction("SetTransform", SetTransform);
    RegisterFunction("Pick", Pick);
    RegisterFunction("GetScreenPoint", GetScreenPoint);
    RegisterFunction("GetRay", GetRay);
    RegisterFunction("SetClipPlanes", SetClipPlanes);
    RegisterFunction("SetFog", SetFog);
    RegisterFunction("SetBackground", SetBackground);
    RegisterFunction("AddLine", AddLine);
    RegisterFunction("ClearLines", ClearLines);
    RegisterFunction("Show", Show);
    RegisterFunction("GetSize", GetSize);
    RegisterFunction("Resize", Resize);
    RegisterFunction("SetViewOffset", SetViewOffset);
    RegisterFunction("Area", Area);
    RegisterFunction("ToFront", ToFront);
    RegisterFunction("GetImageAsString", GetImageAsString);
    RegisterFunction("SaveToFile", SaveToFile);
    RegisterFunction("SetBluescreen", SetBluescreen);
}
