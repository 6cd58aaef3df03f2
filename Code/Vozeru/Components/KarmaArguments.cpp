/*
 * Fetches and checks what the Karma script functions work on. The string reader raises a script
 * error that names the argument's position, and part access goes through the component's slot id,
 * which RequireSlot checks. StorePart files a new part in a segment and returns the segment's id,
 * which SetOwnerSegment can then use to link a physics object back to that segment.
 */
#include "Vozeru/Components/KarmaArguments.h"

#include "Core/KarmaSimulator/PhysicsObject.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <cmath>
#include <limits>

namespace Karma
{
// Physics objects are built in the active world's simulator; outside a world with physics
// there is none, and a script call must fail rather than build in no simulator.
KarmaSimulator* Simulator()
{
    if (!KarmaSimulator::ourCurrent)
        ScriptError("No physics simulator is active.");
    return KarmaSimulator::ourCurrent;
}

void RequireSlot()
{
    if (Accessor::ourSegmentPartId < 0)
        ScriptError("Karma parts have no slot: the component was built after the first part was added.");
}

std::string StringArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

float FloatArgument(lua_State* L, int position)
{
    return static_cast<float>(NumberArgument(L, position));
}

int IntegerArgument(lua_State* L, int position)
{
    double number = NumberArgument(L, position);
    // The bounds are one wider than int because the cast drops the fraction: 2147483647.5 still
    // fits. NaN fails both comparisons and gives -1.
    if (!(number > std::numeric_limits<int>::min() - 1.0 && number < std::numeric_limits<int>::max() + 1.0))
        return -1;
    return static_cast<int>(number);
}

std::string ClassPath(const GCPtr<ContainerAgent>& agent)
{
    return agent->GetClass()->GetDefinition().myDirectory;
}

int StorePart(const GCPtr<ContainerAgent>& agent, const std::string& name, const GCPtr<GCObject>& part)
{
    int id = Accessor::AddPart(agent, name, part, true);
    agent->SetHooksPending();
    return id;
}

void SetOwnerSegment(const GCPtr<ContainerAgent>& agent, int segmentId, PhysicsObject& object)
{
    GCPtr<Segment> segment;
    // When no segment has that id, the object keeps the owner it had.
    if (GetSegmentById(agent, segmentId, segment))
        object.myUserData = GCPtr<GCObject>(segment);
}

std::vector<GCPtr<ContactObject>> ContactParts(const GCPtr<ContainerAgent>& agent)
{
    std::vector<GCPtr<ContactObject>> parts;
    // Collected into a list first, so the caller can go over the same parts more than once.
    ForEachPart<ContactObject>(agent, [&](int, const GCPtr<ContactObject>& part) { parts.push_back(part); });
    return parts;
}
} // namespace Karma
