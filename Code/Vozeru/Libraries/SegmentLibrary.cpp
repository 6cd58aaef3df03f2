/*
 * Lets the scripts of an agent look up, name, list and destroy the segments of that agent, and
 * read or change their attributes. Functions that take an id go through FindSegment, which checks
 * the arguments and resolves the calling agent before it searches, so a script reaches only
 * segments of its own agent. An id that is not found raises no error here: each function then
 * gives its own quiet answer, such as false, an empty name or no value.
 */
#include "Vozeru/Libraries/SegmentLibrary.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/AsScriptError.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
// The agent whose script calls; a script that is no agent's (the boot script) is refused with an
// error it can catch.
GCPtr<ContainerAgent> SegmentOwner()
{
    return AsScriptError([] { return CallingAgent(); });
}

// Checks the count and the id argument, then finds the calling agent's segment.
bool FindSegment(lua_State* L, int count, GCPtr<ContainerAgent>& agent, GCPtr<Segment>& segment)
{
    // The count covers the whole call, so functions with a second argument pass 2 and read that
    // argument themselves once the segment is found.
    CheckArgCount(count);
    int id = IntArgument(L, 0);
    agent = SegmentOwner();
    return GetSegmentById(agent, id, segment);
}

// The name argument of the attribute functions; examined only once the segment is found.
std::string NameArgument(lua_State* L)
{
    return TextArgument(L, 1);
}
} // namespace

const std::string& SegmentLibrary::GetName()
{
    static const std::string ourName = "Segment";
    return ourName;
}

void SegmentLibrary::Register()
{
    // The C++ function has another name because GetName already gives the name of the library.
    RegisterFunction("GetName", ScriptGetName);
    RegisterFunction("GetId", GetId);
    RegisterFunction("GetIds", GetIds);
    RegisterFunction("Exists", Exists);
    RegisterFunction("Destroy", Destroy);
    RegisterFunction("SetAttributes", SetAttributes);
    RegisterFunction("GetAttributes", GetAttributes);
    RegisterFunction("AddAttribute", AddAttribute);
    RegisterFunction("RemoveAttribute", RemoveAttribute);
    RegisterFunction("ClearAttributes", ClearAttributes);
}

int SegmentLibrary::ScriptGetName(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    std::string name = FindSegment(L, 1, agent, segment) ? segment->myName : std::string();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int SegmentLibrary::GetId(lua_State* L)
{
    CheckArgCount(1);
    // This search goes by name, so it cannot use FindSegment; whatever GetSegmentId answers is
    // passed on unchanged.
    std::string name = TextArgument(L, 0);
    GCPtr<ContainerAgent> agent = SegmentOwner();
    lua_pushnumber(L, GetSegmentId(agent, name));
    return 1;
}

int SegmentLibrary::GetIds(lua_State* L)
{
    CheckArgCount(0);
    GCPtr<ContainerAgent> agent = SegmentOwner();
    lua_newtable(L);
    // Keys count up from 1 without gaps, whatever the ids are: parts 4 and 9 give {4, 9}.
    // lua_rawseti pops the number it stores, which leaves the table on top as the result.
    int key = 1;
    for (const auto& entry : agent->myContainer.GetParts())
    {
        lua_pushnumber(L, entry.first);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int SegmentLibrary::Exists(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    return PushTruth(L, FindSegment(L, 1, agent, segment));
}

int SegmentLibrary::Destroy(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    if (!FindSegment(L, 1, agent, segment))
        return PushTruth(L, false);
    // Only a segment that was found gets this far, so a failed search neither deletes anything nor
    // sets the agent's hooks pending.
    segment.DeleteObject();
    agent->SetHooksPending();
    return PushTruth(L, true);
}

int SegmentLibrary::SetAttributes(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    if (FindSegment(L, 2, agent, segment))
        segment->myAttributes = ValueArgument<AttributeCollection>(L, 1);
    return 0;
}

int SegmentLibrary::GetAttributes(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    // An unknown id returns no value at all, not an empty collection.
    if (!FindSegment(L, 1, agent, segment))
        return 0;
    UserDataTypeHandler<AttributeCollection>::Push(L, segment->myAttributes);
    return 1;
}

int SegmentLibrary::AddAttribute(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    if (FindSegment(L, 2, agent, segment))
        segment->myAttributes.Add(NameArgument(L));
    return 0;
}

int SegmentLibrary::RemoveAttribute(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    if (FindSegment(L, 2, agent, segment))
        segment->myAttributes.Remove(NameArgument(L));
    return 0;
}

int SegmentLibrary::ClearAttributes(lua_State* L)
{
    GCPtr<ContainerAgent> agent;
    GCPtr<Segment> segment;
    if (FindSegment(L, 2, agent, segment))
    {
        // The name is read only as an argument check; its text is dropped and does not select what
        // Reset clears.
        NameArgument(L);
        segment->myAttributes.Reset();
    }
    return 0;
}
