// The Visual library's line lists, water planes, lights, shadow sources and group lighting.
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Scene.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/VisualParts.h"
#include "Vozeru/Components/VisualSupport.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/Libraries/LibraryArguments.h"

#include <algorithm>

using namespace WorldArguments;
using VisualSupport::Part;

namespace
{
// The segment name at the position when the call has that many arguments, else the default one.
std::string SegmentNameOrDefault(lua_State* L, int position, const GCPtr<ContainerAgent>& agent)
{
    // Counts arguments and does not look at their values: with one argument, position 2 gives the
    // default name, but an explicit nil there still counts and goes to StringValue.
    return lua_gettop(L) >= position ? StringValue(L, position) : VisualSupport::DefaultSegmentName(agent);
}
} // namespace

namespace VisualFunctions
{
// The part starts with no lines; AddLine fills it later through the id returned here.
int CreateLines(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::string name = StringValue(L, 1);
    int id = VisualSupport::StorePart(agent, name, GCPtr<LinesPart>(new LinesPart));
    agent->SetHooksPending();
    lua_pushnumber(L, id);
    return 1;
}

int AddLine(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<LinesPart> lines = Part<LinesPart>(1);
    LineList line;
    // Each call adds a list of its own with just two points, so successive lines are not joined to
    // each other.
    line.myPoints = {VectorValue(L, 2), VectorValue(L, 3)};
    // The colour is fixed at opaque cyan, as the call has no argument for it.
    const float kLineColour[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    std::copy(kLineColour, kLineColour + 4, line.myColour);
    lines->myLines.push_back(line);
    CallingAgent()->SetHooksPending();
    return 0;
}

int ClearLines(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<LinesPart> lines = Part<LinesPart>(1);
    // Only the contents go. The part stays in its segment, so the same id can take new lines.
    lines->myLines.clear();
    CallingAgent()->SetHooksPending();
    return 0;
}

// Stores the part first and makes its surface afterwards, so the script gets an id even when the
// surface cannot be made.
int CreateWaterPlane(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<ContainerAgent> agent = CallingAgent();
    std::string name = StringValue(L, 1);
    Vector position = VectorValue(L, 2);
    double size = NumberValue(L, 3);
    double divisions = NumberValue(L, 4);
    GCPtr<WaterPlanePart> part(new WaterPlanePart(position, size, divisions));
    int id = VisualSupport::StorePart(agent, name, part);

    VisualBlueprint blueprint;
    blueprint.SetShape(kShapeWater);
    blueprint.SetRadius(static_cast<float>(size));
    // The blueprint takes a whole number of divisions, while the part was given the script's
    // number as it came.
    blueprint.SetDivisions(TruncateToInt(divisions));
    blueprint.SetPosition(position);
    blueprint.SetOrientation(Quatn());
    // Fetched outside the try block, so the error for a missing scene is not mistaken for a
    // surface that failed and merely traced.
    Scene* scene = &VisualSupport::ActiveScene("CreateWaterPlane");
    try
    {
        part->myVisual = scene->CreateVisual(blueprint);
    }
    catch (const Exception& failure)
    {
        // A grid the renderer cannot hold (more than 256 by 256 vertices on the kit) leaves the
        // segment's part without a surface, as any surface that cannot be made; the trace says why.
        TraceRelease("Visual.CreateWaterPlane('%s', size %g, divisions %g) made no water surface: %s",
                     name.c_str(), size, divisions, failure.what());
    }
    lua_pushnumber(L, id);
    return 1;
}

int CreateLight(lua_State* L)
{
    static const int kCounts[] = {1, 2};
    CheckArgCountOneOf(kCounts, 2);
    int kind = IntegerValue(L, 1);
    GCPtr<ContainerAgent> agent = CallingAgent();
    // Called only for its check: without a scene the call ends here, before a LightPart is made.
    VisualSupport::ActiveScene("CreateLight");
    // The light exists before the name is read: a bad name lets the part go, and the light with it.
    GCPtr<LightPart> part(new LightPart(kind));
    std::string name = SegmentNameOrDefault(L, 2, agent);
    lua_pushnumber(L, VisualSupport::StorePart(agent, name, part));
    return 1;
}

int SetLightColour(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<LightPart> light = Part<LightPart>(1);
    // The script gives three components; the fourth is always 1.
    const float colour[4] = {FloatValue(L, 2), FloatValue(L, 3), FloatValue(L, 4), 1.0f};
    VisualSupport::ActiveScene("SetLightColour").SetLightColour(light->myLightId, colour);
    return 0;
}

int SetLightRadius(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<LightPart> light = Part<LightPart>(1);
    // The scene knows the light by myLightId, which is separate from the segment id that
    // CreateLight returned to the script.
    VisualSupport::ActiveScene("SetLightRadius").SetLightRadius(light->myLightId, FloatValue(L, 2));
    return 0;
}

int SetLightTransform(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<LightPart> light = Part<LightPart>(1);
    VisualSupport::ActiveScene("SetLightTransform").SetLightTransform(light->myLightId, MatrixValue(L, 2));
    return 0;
}

int SetLightConeAngle(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<LightPart> light = Part<LightPart>(1);
    // The script's angle is scaled by kDegrees, as in RotateTo, before the scene gets it.
    VisualSupport::ActiveScene("SetLightConeAngle")
        .SetLightConeAngle(light->myLightId, FloatValue(L, 2) * VisualSupport::kDegrees);
    return 0;
}

int CreateShadowSource(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    CheckArgCountOneOf(kCounts, 2);
    GCPtr<ContainerAgent> agent = CallingAgent();
    Vector position = VectorValue(L, 1);
    float radius = FloatValue(L, 2);
    // Here the name is read before the part is made, unlike in CreateLight, so a bad name ends the
    // call with nothing created.
    std::string name = SegmentNameOrDefault(L, 3, agent);
    // The returned scene is not used; the call is there to stop when no world is open.
    VisualSupport::ActiveScene("CreateShadowSource");
    GCPtr<ShadowSourcePart> part(new ShadowSourcePart(position, radius));
    lua_pushnumber(L, VisualSupport::StorePart(agent, name, part));
    return 1;
}

// All seven arguments are required and the whole record is handed over at once, so a script cannot
// change one setting alone: it has to repeat the others.
int SetGroupLighting(lua_State* L)
{
    CheckArgCount(7);
    GroupLighting record;
    int group = IntegerValue(L, 1);
    record.myEnabled = FlagValue(L, 2);
    record.myAmbient = FloatValue(L, 3);
    record.myDiffuse = FloatValue(L, 4);
    record.myShininess = FloatValue(L, 5);
    record.myShininess2 = FloatValue(L, 6);
    record.myLightDirection = VectorValue(L, 7);
    // The record's second flag has no argument; it keeps the default record's setting.
    record.myFlag = true;
    VisualSupport::ActiveScene("SetGroupLighting").SetGroupLighting(group, record);
    return 0;
}

// Gives back only the enabled flag. The ambient, diffuse, shininess and direction values cannot be
// read through this call, so a script that needs them later must remember what it set.
int GetGroupLighting(lua_State* L)
{
    CheckArgCount(1);
    PushFlag(L,
             VisualSupport::ActiveScene("GetGroupLighting").GetGroupLighting(IntegerValue(L, 1)).myEnabled);
    return 1;
}
} // namespace VisualFunctions
