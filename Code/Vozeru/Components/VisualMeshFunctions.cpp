// The Visual library's hemisphere, scene file and emitters, and its animation, bone and style
// functions, which check their arguments and the segment's visual and change nothing: neither
// renderer animates visuals from scripts.
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/ContentPaths.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/VisualSupport.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

using namespace WorldArguments;
using VisualSupport::Part;

namespace
{
// The faces argument the hemisphere has always been built with.
constexpr int kHemisphereFaces = 3;

// The visual of the segment at argument 1, then the bone name at argument 2.
void CheckVisualAndName(lua_State* L)
{
    Part<Visual>(1);
    StringValue(L, 2);
}
} // namespace

namespace VisualFunctions
{
int CreateHemisphere(lua_State* L)
{
    CheckArgCount(5);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::string name = StringValue(L, 1);
    Vector position = VectorValue(L, 2);
    Quatn orientation = QuatnValue(L, 3);
    float radius = FloatValue(L, 4);
    std::string texture = ReadableImage(StringValue(L, 5));

    VisualMesh mesh;
    mesh.MakeHemisphere(radius, kHemisphereFaces);
    mesh.myNormals.clear();
    VisualBlueprint blueprint;
    blueprint.SetShape(kShapeMesh);
    blueprint.SetPosition(position);
    blueprint.SetOrientation(orientation);
    blueprint.SetMesh(mesh);
    blueprint.SetTexture(texture);
    lua_pushnumber(L, VisualSupport::StoreVisual(agent, name, blueprint, "CreateHemisphere"));
    return 1;
}

int LoadScene(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::string file = ClassFolder(agent) + StringValue(L, 1);
    RequireReadablePath(file);
    Scene& scene = VisualSupport::ActiveScene("LoadScene");
    // A scene that cannot be read, or a second one, is the script's to hear, naming the file.
    WithFileErrors("Scene file", file, [&] { scene.LoadWorld(file); });
    return 0;
}

int AddEmitter(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Visual> visual = Part<Visual>(1);
    Matrix placement = MatrixValue(L, 2);
    int kind = IntegerValue(L, 3);
    visual->AddEmitter(placement, kind);
    return 0;
}

int SetStyle(lua_State* L)
{
    CheckArgCount(2);
    Part<Visual>(1);
    NumberValue(L, 2);
    return 0;
}

int AddAnimation(lua_State* L)
{
    static const int kCounts[] = {3, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    CheckVisualAndName(L);
    StringValue(L, 3);
    if (count == 4)
        NumberValue(L, 4);
    return 0;
}

int ActivateAnimation(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    return 0;
}

int DeactivateAnimation(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    return 0;
}

int GetAnimationLength(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    lua_pushnumber(L, 1);
    return 1;
}

int SetAnimationType(lua_State* L)
{
    CheckArgCount(3);
    CheckVisualAndName(L);
    NumberValue(L, 3);
    return 0;
}

int SetBoneController(lua_State* L)
{
    static const int kCounts[] = {3, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    CheckVisualAndName(L);
    QuatnValue(L, 3);
    if (count == 4)
        StringValue(L, 4);
    return 0;
}

int ClearBoneController(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    return 0;
}

int SetBoneOrientation(lua_State* L)
{
    CheckArgCount(3);
    CheckVisualAndName(L);
    QuatnValue(L, 3);
    return 0;
}

// No bones are kept, so every bone reads as unturned and at its origin.
int GetBoneOrientation(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    UserDataTypeHandler<Quatn>::Push(L, Quatn());
    return 1;
}

int SetBonePosition(lua_State* L)
{
    CheckArgCount(3);
    CheckVisualAndName(L);
    VectorValue(L, 3);
    return 0;
}

int GetBonePosition(lua_State* L)
{
    CheckArgCount(2);
    CheckVisualAndName(L);
    UserDataTypeHandler<Vector>::Push(L, Vector(0, 0, 0));
    return 1;
}

int SetBoneVisibility(lua_State* L)
{
    CheckArgCount(3);
    CheckVisualAndName(L);
    NumberValue(L, 3);
    return 0;
}
} // namespace VisualFunctions
