/*
 * Lets scripts load, save, texture, sample and reshape a single shared terrain. The first agent to
 * call Load becomes its owner, and Load, Save, SetTexture and Release then turn other agents away
 * until Release gives the ownership up. Where a sample or a ray finds no terrain, the script gets
 * fixed fallback values and not an error, so the number of results stays the same. Changes to
 * heights or blends are followed by one geometry update per call.
 */
#include "Vozeru/Components/TerrainComponent.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/Terrain/Terrain.h"

#include <climits>
#include <cmath>

namespace
{
const Vector kUp(0.0f, 1.0f, 0.0f);

void RequireOwner(const char* function)
{
    if (!TerrainComponent::IsOwner())
        ScriptError("Terrain.%s was accessed by an agent other than the original owner!", function);
}

std::string StringAt(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

double NumberAt(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

float FloatAt(lua_State* L, int position)
{
    return static_cast<float>(NumberAt(L, position));
}

// Truncated toward zero; a number beyond the int range (or not a number) gives -1, which no
// brush or layer has.
int IndexAt(lua_State* L, int position)
{
    double number = std::trunc(NumberAt(L, position));
    if (!(number >= INT_MIN && number <= INT_MAX))
        return -1;
    return static_cast<int>(number);
}

const Vector& VectorAt(lua_State* L, int position)
{
    Vector* value = nullptr;
    // GetArgument counts from 0 and positions here from 1. The result refers to the value found
    // and is no copy, so SampleHeight and Sample, which write to y, copy it first.
    UserDataTypeHandler<Vector>::GetArgument(L, position - 1, value);
    return *value;
}

int PushWeights(lua_State* L, const float weights[4])
{
    for (int i = 0; i < 4; i++)
        lua_pushnumber(L, weights[i]);
    // The count goes back to the caller as the number of results; Sample adds its own two to it.
    return 4;
}
} // namespace

const std::string& TerrainComponent::GetName()
{
    static const std::string ourName = "Terrain";
    return ourName;
}

void TerrainComponent::Register()
{
    RegisterFunction("Load", Load);
    RegisterFunction("Save", Save);
    RegisterFunction("SetTexture", SetTexture);
    RegisterFunction("Release", Release);
    RegisterFunction("SampleHeight", SampleHeight);
    RegisterFunction("SampleNormal", SampleNormal);
    RegisterFunction("SampleBlend", SampleBlend);
    RegisterFunction("Sample", Sample);
    RegisterFunction("RayCast", RayCast);
    RegisterFunction("RegisterBrush", RegisterBrush);
    RegisterFunction("AdjustHeight", AdjustHeight);
    RegisterFunction("AdjustBlend", AdjustBlend);
}

bool TerrainComponent::IsOwner()
{
    // Without an owner everybody passes, which is how the first Load gets through.
    if (!ourOwner.IsValid())
        return true;
    return ourOwner == VM::GetCurrentAs<ContainerAgent>();
}

int TerrainComponent::Load(lua_State* L)
{
    RequireOwner("LoadMap");
    std::string file = StringAt(L, 1);
    bool loaded = TerrainLoadMap(RequireReadablePlace(file));
    // The caller owns the terrain even when the load failed.
    if (!ourOwner.IsValid())
        ourOwner = VM::GetCurrentAs<ContainerAgent>();
    // Raised only after the ownership is settled, since ScriptError does not return here.
    if (!loaded)
        ScriptError("%s", TerrainGetLastError().c_str());
    return 0;
}

int TerrainComponent::Save(lua_State* L)
{
    RequireOwner("SaveMap");
    std::string file = StringAt(L, 1);
    Files::Beneath place = RequireWritablePlace(file);
    // A map that was not saved is an error, never a silent success; the old file stays whole.
    if (!TerrainSaveMap(place))
        ScriptError("%s", TerrainGetLastError().c_str());
    return 0;
}

int TerrainComponent::SetTexture(lua_State* L)
{
    RequireOwner("SetTexture");
    int layer = IndexAt(L, 1);
    std::string texture = StringAt(L, 2);
    float scale = FloatAt(L, 3);
    try
    {
        // A layer of -1 turns into the largest unsigned value, 4294967295 with 32 bits, so it
        // cannot pass for a low layer number.
        TerrainSetTexture(static_cast<unsigned int>(layer), texture, scale);
    }
    catch (const Exception& error)
    {
        ScriptError("%s", error.what());
    }
    return 0;
}

int TerrainComponent::Release(lua_State*)
{
    RequireOwner("Release");
    TerrainRelease();
    // Clearing the owner lets any agent claim the terrain with its next Load.
    ourOwner.Reset();
    return 0;
}

int TerrainComponent::SampleHeight(lua_State* L)
{
    Vector position = VectorAt(L, 1);
    float height = 0.0f;
    // The caller's y is ignored and replaced. For example, (10, 99, 20) over ground of height 3.5
    // gives (10, 3.5, 20), and (10, 0, 20) where there is no terrain.
    position.y = TerrainSampleHeight(position.x, position.z, height) ? height : 0.0f;
    UserDataTypeHandler<Vector>::Push(L, position);
    return 1;
}

int TerrainComponent::SampleNormal(lua_State* L)
{
    const Vector& position = VectorAt(L, 1);
    Vector normal;
    if (!TerrainSampleNormal(position.x, position.z, normal))
        normal = kUp;
    UserDataTypeHandler<Vector>::Push(L, normal);
    return 1;
}

int TerrainComponent::SampleBlend(lua_State* L)
{
    const Vector& position = VectorAt(L, 1);
    float weights[4] = {};
    // The weights are zeroed again because a failed call may have written some of them.
    if (!TerrainSampleBlend(position.x, position.z, weights))
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
    return PushWeights(L, weights);
}

int TerrainComponent::Sample(lua_State* L)
{
    Vector position = VectorAt(L, 1);
    float height = 0.0f;
    Vector normal;
    float weights[4] = {};
    if (TerrainSample(position.x, position.z, height, normal, weights))
        position.y = height;
    else
    {
        position.y = 0.0f;
        normal = kUp;
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
    }
    UserDataTypeHandler<Vector>::Push(L, position);
    UserDataTypeHandler<Vector>::Push(L, normal);
    // Six results in a fixed order: the point on the ground, the normal and the four weights.
    return 2 + PushWeights(L, weights);
}

int TerrainComponent::RayCast(lua_State* L)
{
    Vector origin = VectorAt(L, 1);
    Vector direction = VectorAt(L, 2);
    Vector hit;
    Vector normal;
    float t = 0.0f;
    // All three outputs are set on a miss, so nothing a failed cast may have left in them reaches
    // the script.
    if (!TerrainRayCast(origin, direction, hit, normal, t))
    {
        // A miss: t is -1, and the point and normal are the ray's origin and straight up.
        hit = origin;
        normal = kUp;
        t = -1.0f;
    }
    UserDataTypeHandler<Vector>::Push(L, hit);
    UserDataTypeHandler<Vector>::Push(L, normal);
    lua_pushnumber(L, t);
    return 3;
}

int TerrainComponent::RegisterBrush(lua_State* L)
{
    std::string file = StringAt(L, 1);
    // The number returned is the one that scripts pass to AdjustHeight and AdjustBlend as the
    // brush.
    lua_pushnumber(L, TerrainRegisterBrush(RequireReadablePlace(file)));
    return 1;
}

int TerrainComponent::AdjustHeight(lua_State* L)
{
    float x = FloatAt(L, 1);
    float z = FloatAt(L, 2);
    float radius = FloatAt(L, 3);
    float strength = FloatAt(L, 4);
    int brush = IndexAt(L, 5);
    // The arguments are read before this test, so a wrong type is reported even at zero strength.
    // Nothing would change, so the geometry update is spared as well.
    if (strength == 0.0f)
        return 0;
    TerrainAdjustHeight(x, z, radius, strength, brush);
    // Has to follow the change, as it brings the geometry in line with the new heights.
    TerrainUpdateGeometry();
    return 0;
}

int TerrainComponent::AdjustBlend(lua_State* L)
{
    float x = FloatAt(L, 1);
    float z = FloatAt(L, 2);
    float radius = FloatAt(L, 3);
    float amounts[4];
    // The four amounts take positions 4 to 7, which puts the brush at 8.
    for (int i = 0; i < 4; i++)
        amounts[i] = FloatAt(L, 4 + i);
    int brush = IndexAt(L, 8);
    TerrainAdjustBlend(x, z, radius, amounts, brush);
    TerrainUpdateGeometry();
    return 0;
}
