// The Visual library's functions on visual parts, and its scene-wide queries.
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Components/ContentPaths.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/VisualMeshTable.h"
#include "Vozeru/Components/VisualSupport.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <cmath>
#include <string>

using namespace WorldArguments;
using VisualSupport::Part;

namespace
{
const char* const kShapeError = "In correct visual type. 0 = shere, 1 = cube or visual filename";
// The renderer names a mesh's corners with 16-bit indices.
constexpr std::size_t kMaxMeshVertices = 65536;

// The blueprint shapes of the script's shape numbers 0 to 4.
const std::uint32_t kScriptShapes[5] = {kShapeSphere, kShapeBox, kShapeBlob, kShapeCylinder, kShapeCapsule};

// The type of the value picks the handler, so one call serves vectors, rotations and matrices
// alike.
template <class T>
void Push(lua_State* L, const T& value)
{
    UserDataTypeHandler<T>::Push(L, value);
}

// Where the size argument goes for each blueprint shape.
void ApplySize(VisualBlueprint& blueprint, const Vector& size)
{
    switch (blueprint.GetShape())
    {
    case kShapeSphere:
        // The radius is the length of the size vector, not one of its components: (3, 4, 0) gives
        // 5, and (1, 1, 1) gives about 1.73.
        blueprint.SetRadius(std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z));
        break;
    case kShapeBox:
    case kShapeCylinder:
    case kShapeCapsule:
        blueprint.SetDimensions(size);
        break;
    // Blobs, mesh files and every other shape not named above have no dimensions set here, so the
    // size acts as a scale.
    default:
        blueprint.SetScale(size);
        break;
    }
}
} // namespace

namespace VisualSupport
{
Scene& ActiveScene(const char* call)
{
    // The function returns a reference, so a missing scene has to end the call here, before the
    // pointer is followed. The call's name goes into the message to tell the script which function
    // failed.
    if (!Scene::HasActive())
        ScriptError("Visual.%s: there is no scene here, as no world is open.", call);
    return *Scene::GetActive();
}

// Stores a visual made from the blueprint in the named segment, which becomes its owner; the
// hooks run when the script call returns.
int StoreVisual(const GCPtr<ContainerAgent>& agent, const std::string& name, const VisualBlueprint& blueprint,
                const char* call)
{
    // Indices run from 0 to 65535, so 65536 vertices still pass and 65537 are refused. Only
    // blueprints of the mesh shape are held to this.
    std::size_t vertices = blueprint.GetMesh().myVertices.size();
    if (blueprint.GetShape() == kShapeMesh && vertices > kMaxMeshVertices)
    {
        TraceRelease("Visual: the mesh of %s has %zu vertices, more than the %zu a mesh can have.\n",
                     name.c_str(), vertices, kMaxMeshVertices);
        ScriptError("Could not create part: %s(Visual)", name.c_str());
    }
    // A failure of the renderer to make the visual is the script's to handle, as a refusal is.
    GCPtr<Visual> visual;
    // Holds the reason beyond the catch block, so that the trace and the script error are both
    // issued after the exception has been dealt with.
    std::string failure;
    try
    {
        visual = ActiveScene(call).CreateVisual(blueprint);
    }
    catch (const Exception& error)
    {
        failure = error.what();
    }
    if (!failure.empty())
        TraceRelease("Visual: %s cannot be made: %s\n", name.c_str(), failure.c_str());
    // Also covers a scene that hands back an invalid visual without throwing; no reason is traced
    // then.
    if (!visual.IsValid())
        ScriptError("Could not create part: %s(Visual)", name.c_str());
    int id = StorePart(agent, name, visual);
    GCPtr<Segment> segment;
    // The segment is found again by the id just given out. This owner link is what lets Ray get
    // from a visual it hit back to the segment and its agent.
    if (GetSegmentById(agent, id, segment))
        visual->SetOwner(segment);
    agent->SetHooksPending();
    return id;
}
} // namespace VisualSupport

namespace VisualFunctions
{
// Arguments 1 to 6 are required: name, shape, position, orientation, size and texture option. The
// others are positional, so a script that wants to give flatness (10) must also give wireframe,
// bias and texture (7 to 9). Everything is collected in a blueprint, and StoreVisual makes the
// visual only at the end.
int Create(lua_State* L)
{
    static const int kCounts[] = {6, 7, 8, 9, 10, 11, 12};
    int count = CheckArgCountOneOf(kCounts, 7);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::string folder = ClassFolder(agent);
    std::string name = StringValue(L, 1);

    VisualBlueprint blueprint;
    // The actual Lua type decides, without conversion: the number 1 is a box, while the string "1"
    // names a mesh file.
    switch (lua_type(L, 2))
    {
    case LUA_TSTRING:
    {
        // The script gives the name without its extension, relative to the folder of the agent's
        // class.
        blueprint.SetShape(kShapeClumpFile);
        // The name stays as written: blueprints travel to other engines with it.
        std::string mesh = folder + StringValue(L, 2) + ".dff";
        RequireReadablePath(mesh);
        blueprint.SetMeshFile(mesh);
        break;
    }
    case LUA_TTABLE:
        ReadMeshTable(L, 2, blueprint);
        break;
    case LUA_TNUMBER:
    {
        double shape = lua_tonumber(L, 2);
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well. The floor test refuses values such as 2.5, so the cast below always gives an index
        // from 0 to 4, which fits kScriptShapes.
        if (!(shape >= 0.0 && shape <= 4.0) || shape != std::floor(shape))
            ScriptError("%s", kShapeError);
        blueprint.SetShape(kScriptShapes[static_cast<int>(shape)]);
        break;
    }
    default:
        ScriptError(kInvalidArgument, 2);
    }
    Vector position = VectorValue(L, 3);
    Quatn orientation = QuatnValue(L, 4);
    Vector size = VectorValue(L, 5);
    bool textureOption = NumberValue(L, 6) != 0.0;
    bool wireframe = count >= 7 ? FlagValue(L, 7) : false;
    // Left out, the bias is 0.5 and wireframe is off; texture, flatness, asymmetry and cubosity
    // are then not set at all and keep the blueprint's own defaults.
    float bias = count >= 8 ? FloatValue(L, 8) : 0.5f;
    if (count >= 9)
        blueprint.SetTexture(ReadableImage(StringValue(L, 9)));
    if (count >= 10)
        blueprint.SetFlatness(FloatValue(L, 10));
    if (count >= 11)
        blueprint.SetAsymmetry(FloatValue(L, 11));
    if (count >= 12)
        blueprint.SetCubosity(FloatValue(L, 12));

    blueprint.SetPosition(position);
    blueprint.SetOrientation(orientation);
    blueprint.SetTextureOption(textureOption);
    blueprint.SetWireframe(wireframe);
    blueprint.SetBias(bias);
    // Must come after the shape is set, because the shape decides whether the size becomes a
    // radius, dimensions or a scale.
    ApplySize(blueprint, size);
    lua_pushnumber(L, VisualSupport::StoreVisual(agent, name, blueprint, "Create"));
    return 1;
}

// Looks the visual up through the accessor instead of Part, so a missing visual is an answer the
// script can test: nil then, 1 when the flags were set.
int SetFlags(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual;
    bool found =
        VisualSupport::Accessor::GetPart(RWVisualComponent::ourPartId, visual, 0, false) && visual.IsValid();
    // Read before the lookup result is tested, so the argument is checked whether or not the
    // visual exists.
    int flags = IntegerValue(L, 2);
    if (!found)
    {
        lua_pushnil(L);
        return 1;
    }
    // The cast keeps the bit pattern: -1 sets all 32 bits.
    visual->SetFlags(static_cast<std::uint32_t>(flags));
    lua_pushnumber(L, 1);
    return 1;
}

int MoveTo(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    // The pointer is used without a test, here and in the functions below that call Part, so they
    // rely on Part handing back a valid visual.
    visual->MoveTo(VectorValue(L, 2));
    return 0;
}

// Takes either a quaternion, or an axis and an angle; the argument count tells the two forms
// apart.
int RotateTo(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    GCPtr<Visual> visual = Part<Visual>(1);
    if (count == 2)
    {
        visual->RotateTo(QuatnValue(L, 2));
        return 0;
    }
    Vector axis = VectorValue(L, 2);
    // The angle is scaled by kDegrees before it reaches FromAxisAngle, as SetLightConeAngle does
    // with its own.
    float angle = FloatValue(L, 3) * VisualSupport::kDegrees;
    Quatn rotation;
    rotation.FromAxisAngle(axis, angle);
    visual->RotateTo(rotation);
    return 0;
}

int GetPosition(lua_State* L)
{
    CheckArgCount(1);
    Push(L, Part<Visual>(1)->GetPosition());
    return 1;
}

int GetRotation(lua_State* L)
{
    CheckArgCount(1);
    Push(L, Part<Visual>(1)->GetRotation());
    return 1;
}

int SetTransform(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    visual->SetTransform(MatrixValue(L, 2));
    return 0;
}

int GetTransform(lua_State* L)
{
    CheckArgCount(1);
    Push(L, Part<Visual>(1)->GetTransform());
    return 1;
}

int SetScale(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    visual->SetScale(VectorValue(L, 2));
    return 0;
}

int GetScale(lua_State* L)
{
    CheckArgCount(1);
    Push(L, Part<Visual>(1)->GetScale());
    return 1;
}

int SetColour(lua_State* L)
{
    static const int kCounts[] = {4, 5};
    int count = CheckArgCountOneOf(kCounts, 2);
    GCPtr<Visual> visual = Part<Visual>(1);
    float red = FloatValue(L, 2);
    float green = FloatValue(L, 3);
    float blue = FloatValue(L, 4);
    // Three colour values alone mean an alpha of 1, so such a call also overwrites an alpha set
    // earlier.
    float alpha = count == 5 ? FloatValue(L, 5) : 1.0f;
    visual->SetColour(red, green, blue, alpha);
    return 0;
}

int SetVisible(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    visual->SetVisible(FlagValue(L, 2));
    return 0;
}

int GetVisible(lua_State* L)
{
    CheckArgCount(1);
    PushFlag(L, Part<Visual>(1)->IsVisible());
    return 1;
}

int SetLit(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    visual->SetLit(FlagValue(L, 2));
    return 0;
}

int SetTransparent(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    visual->SetTransparent(FlagValue(L, 2));
    return 0;
}

int SetShadow(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Visual> visual = Part<Visual>(1);
    // A number is taken as the radius itself, anything else as a flag: 2.5 gives 2.5, true gives 1
    // and false gives 0.
    float radius = lua_type(L, 2) == LUA_TNUMBER ? FloatValue(L, 2) : (FlagValue(L, 2) ? 1.0f : 0.0f);
    visual->SetShadow(radius);
    return 0;
}

// Answers whether the visual exists, as a flag, and does not hand over the visual itself.
int GetVisual(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Visual> visual;
    bool found =
        VisualSupport::Accessor::GetPart(RWVisualComponent::ourPartId, visual, 0, false) && visual.IsValid();
    PushFlag(L, found);
    return 1;
}

// Returns three values: the agent, the segment id and the hit point. The optional agent and
// segment id come as a pair, so a call with three arguments is refused.
int Ray(lua_State* L)
{
    static const int kCounts[] = {2, 4};
    int count = CheckArgCountOneOf(kCounts, 2);
    Vector start = VectorValue(L, 1);
    Vector end = VectorValue(L, 2);
    GCPtr<Visual> only;
    if (count == 4)
    {
        GCPtr<Agent> target = GetAgentArgument(L, 3);
        int segmentId = IntegerValue(L, 4);
        GCPtr<ContainerAgent> container;
        // For a target that is not a ContainerAgent, only stays empty and the cast runs as in the
        // two-argument form.
        if (container.DynamicCast(target))
            RWVisualComponent::GetVisualPart(container, segmentId, only);
    }
    // Starts at the origin so that the script gets a defined vector even if the cast does not
    // write one.
    Vector hit(0, 0, 0);
    Visual* visual = VisualSupport::ActiveScene("Ray").CastRay(start, end, hit, only.Get());
    GCPtr<Segment> segment;
    // The cast can return null, and an owner need not be a Segment. Both cases end in the empty
    // agent and id 0 below, with the hit vector still pushed.
    if (visual)
        segment.DynamicCast(visual->GetOwner());
    if (segment.IsValid())
    {
        PushAgent(L, segment->myOwner);
        lua_pushnumber(L, segment->myId);
    }
    else
    {
        PushAgent(L, GCPtr<Agent>());
        lua_pushnumber(L, 0);
    }
    Push(L, hit);
    return 3;
}

int GetLog(lua_State* L)
{
    CheckArgCount(0);
    std::string log;
    // A log past the "log_buffer_size" a script set is the script's own error, which it can catch.
    try
    {
        VisualSupport::ActiveScene("GetLog").WriteVisualLog(log);
    }
    catch (const Exception& tooLarge)
    {
        ScriptError("Visual.GetLog: %s", tooLarge.what());
    }
    // The length is passed along, so the text reaches the script whole even if it contains zero
    // bytes.
    lua_pushlstring(L, log.data(), log.size());
    return 1;
}

// Turns the script's text into a blueprint through the scene, so it needs an open world although
// it stores no part.
int GetBlueprint(lua_State* L)
{
    CheckArgCount(1);
    std::string text = StringValue(L, 1);
    std::string blueprint;
    try
    {
        VisualSupport::ActiveScene("GetBlueprint").WriteBlueprintFromText(text, blueprint);
    }
    catch (const Exception& tooLarge)
    {
        ScriptError("Visual.GetBlueprint: %s", tooLarge.what());
    }
    lua_pushlstring(L, blueprint.data(), blueprint.size());
    return 1;
}

int GetRootPosition(lua_State* L)
{
    CheckArgCount(1);
    int group = IntegerValue(L, 1);
    Push(L, VisualSupport::ActiveScene("GetRootPosition").GetRootPosition(group));
    return 1;
}

// Like the three functions after it, this asks the active scene as a whole, not the calling
// agent's own parts.
int GetVisualCount(lua_State* L)
{
    CheckArgCount(0);
    lua_pushnumber(L, VisualSupport::ActiveScene("GetVisualCount").GetVisualCount());
    return 1;
}

int GetVertexCount(lua_State* L)
{
    CheckArgCount(0);
    lua_pushnumber(L, VisualSupport::ActiveScene("GetVertexCount").GetVertexCount());
    return 1;
}

int GetTriangleCount(lua_State* L)
{
    CheckArgCount(0);
    lua_pushnumber(L, VisualSupport::ActiveScene("GetTriangleCount").GetTriangleCount());
    return 1;
}

int GetTriangleArea(lua_State* L)
{
    CheckArgCount(0);
    // Without an open world this raises an error that names the call; it does not answer 0.
    lua_pushnumber(L, VisualSupport::ActiveScene("GetTriangleArea").GetTriangleArea());
    return 1;
}
} // namespace VisualFunctions
