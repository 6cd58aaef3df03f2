/*
 * Creates an agent's segments and finds them again by name or id. Two records have to agree: the
 * agent's part container holds the segment under its id, and the script-visible "Segment" table
 * maps the lower-cased name to that id. A lookup by name goes through the table to the id and then
 * through the container, so a binding left behind by a destroyed segment finds nothing.
 */
#include "Vozeru/ContainerAgent/Segment.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace
{
std::string LowerCase(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The agent's "Segment" table, made when missing; nil when the name holds something else.
TObject SegmentTable(ContainerAgent& agent)
{
    lua_State* L = VM::ourState;
    if (!L)
        ThrowException("ContainerAgent: the language state is closed");
    TObject table = CoreRawGetString(L, agent.GetGlobals(), kSegmentTableName);
    if (ttype(&table) == LUA_TNIL)
    {
        int top = lua_gettop(L);
        CorePushValue(L, agent.GetGlobals());
        lua_pushstring(L, kSegmentTableName);
        lua_newtable(L);
        // Read before lua_rawset pops the table; from then on the agent's globals keep it alive.
        table = CoreGetValue(L, -1);
        lua_rawset(L, -3);
        lua_settop(L, top);
    }
    return table;
}
} // namespace

Segment::Segment(const GCPtr<ContainerAgent>& owner, const std::string& name, int id)
    : myOwner(owner), myName(name), myId(id)
{
}

Segment::~Segment()
{
    if (ContainerAgent* owner = myOwner.Get())
    {
        const auto& parts = owner->myContainer.GetParts();
        auto entry = parts.find(myId);
        // The id may by now hold another part, so only an entry that points at this very segment
        // is removed.
        if (entry != parts.end() && entry->second.GetRefBlock() == GetRefBlock())
            owner->myContainer.RemovePart(myId);
    }
    myAttributes.Reset();
    myName.clear();
    myOwner.Reset();
    // The parts go while the segment's owner is already empty; the base destructor's own call then
    // finds none left.
    DestroyParts();
}

GCPtr<Segment> CreateSegment(const GCPtr<ContainerAgent>& agent, const std::string& name)
{
    ContainerAgent& owner = *agent;
    std::string lower = LowerCase(name);
    // The id is read ahead and AddPart hands out the same one: if the next id is 7, both use 7. No
    // part may take a dynamic id in between.
    GCPtr<Segment> segment(new Segment(agent, lower, owner.myContainer.GetNextDynamicId()));
    owner.myContainer.AddPart(GCPtr<GCObject>(segment), -1);

    TObject table = SegmentTable(owner);
    if (ttype(&table) == LUA_TTABLE)
    {
        lua_State* L = VM::ourState;
        int top = lua_gettop(L);
        CorePushValue(L, table);
        lua_pushlstring(L, lower.data(), lower.size());
        lua_pushnumber(L, segment->myId);
        // An existing name is bound anew, which leaves the older segment reachable by its id only.
        lua_rawset(L, -3);
        lua_settop(L, top);
    }
    return segment;
}

int GetSegmentId(const GCPtr<ContainerAgent>& agent, const std::string& name)
{
    TObject table;
    if (!agent->GetNamespaceTable(kSegmentTableName, table))
        return -1;
    TObject value = CoreRawGetString(VM::ourState, table, LowerCase(name));
    if (ttype(&value) != LUA_TNUMBER)
        return -1;
    double id = nvalue(&value);
    // The negated test also rejects NaN, and it keeps the cast defined; 3.7 becomes 3.
    if (!(id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(id);
}

bool GetSegmentByName(const GCPtr<ContainerAgent>& agent, const std::string& name, GCPtr<Segment>& out)
{
    return GetSegmentById(agent, GetSegmentId(agent, name), out);
}

bool GetSegmentById(const GCPtr<ContainerAgent>& agent, int id, GCPtr<Segment>& out)
{
    // GetPart checks the type, so the id of a component's part yields no segment.
    return agent->myContainer.GetPart(id, out);
}

std::string GetSegmentName(const GCPtr<ContainerAgent>& agent, int id)
{
    GCPtr<Segment> segment;
    return GetSegmentById(agent, id, segment) ? segment->myName : std::string();
}

int AddSegmentPart(const std::string& componentName, int segmentPartId, const GCPtr<ContainerAgent>& agent,
                   const std::string& segmentName, const GCPtr<GCObject>& part, bool create)
{
    GCPtr<Segment> segment;
    if (!GetSegmentByName(agent, segmentName, segment))
    {
        if (!create)
            return 0;
        segment = CreateSegment(agent, segmentName);
    }
    segment->AddPart(part, segmentPartId);
    return segment->myId;
}
