// What the Karma script functions share: the calling agent and simulator, argument readers
// that raise the library's script errors, the segment part lookups, and the guard that turns
// engine exceptions (failed assertions, unreadable shape files, refused members) into script
// errors the script can catch.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/VM/GuardedFunction.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Karma
{
using Accessor = SegmentAccessor<KarmaComponent>;
using FunctionTable = std::map<std::string, lua_CFunction>;

// pi / 180 as the single-precision product the scripts' angles have always been turned with.
inline const float kDegrees = 3.1415927f * 0.0055555557f;

// The family tables; KarmaComponent::Register binds them in the library's order.
void AddBodyFunctions(FunctionTable& table);
void AddMotionFunctions(FunctionTable& table);
void AddContactFunctions(FunctionTable& table);
void AddConnectorFunctions(FunctionTable& table);
void AddLandscapeFunctions(FunctionTable& table);

// The active world's simulator; a script error outside a world with physics.
KarmaSimulator* Simulator();
void RequireSlot();

std::string StringArgument(lua_State* L, int position);
float FloatArgument(lua_State* L, int position);
// Truncated toward zero; out-of-range numbers give -1.
int IntegerArgument(lua_State* L, int position);

// These read and push as the Visual library's functions do.
inline double NumberArgument(lua_State* L, int position)
{
    return WorldArguments::NumberValue(L, position);
}
// Present and not nil; anything else, 0 included, counts as true.
inline bool FlagArgument(lua_State* L, int position)
{
    return WorldArguments::FlagValue(L, position);
}
inline Vector VectorArgument(lua_State* L, int position)
{
    return WorldArguments::VectorValue(L, position);
}
inline Quatn QuatnArgument(lua_State* L, int position)
{
    return WorldArguments::QuatnValue(L, position);
}
inline void PushBool(lua_State* L, bool value)
{
    WorldArguments::PushFlag(L, value);
}

// The Karma part of the calling agent's segment whose id is the argument at the 1-based
// position; "Segment part %d is of wrong type or part does not exist." otherwise.
template <class P>
GCPtr<P> Part(int position)
{
    GCPtr<P> part;
    Accessor::GetPart(Accessor::ourSegmentPartId, part, position - 1, true);
    return part;
}

// The folder the agent's class was loaded from, as "Agent.GetPath" gives it.
std::string ClassPath(const GCPtr<ContainerAgent>& agent);
// Stores the part in the named segment (made when missing), sets the agent's pending flag and
// returns the segment id.
int StorePart(const GCPtr<ContainerAgent>& agent, const std::string& name, const GCPtr<GCObject>& part);
// The segment of that id, as the physics object's owner.
void SetOwnerSegment(const GCPtr<ContainerAgent>& agent, int segmentId, PhysicsObject& object);

// Visits the agent's segments in ascending id with their Karma part of kind P (skipping the
// others); the visitor may change parts.
template <class P>
void ForEachPart(const GCPtr<ContainerAgent>& agent, const std::function<void(int, const GCPtr<P>&)>& visit)
{
    const PartContainer<ContainerAgent>& segments = agent->myContainer;
    for (int id = segments.GetFirstId(); id != -1; id = segments.GetNextId(id))
    {
        GCPtr<P> part;
        if (Accessor::GetPart(Accessor::ourSegmentPartId, agent, id, part) && part.IsValid())
            visit(id, part);
    }
}

std::vector<GCPtr<ContactObject>> ContactParts(const GCPtr<ContainerAgent>& agent);
} // namespace Karma
