// How a component reaches its parts in segments. A component class T keeps its segment part id
// in SegmentAccessor<T>::ourSegmentPartId (reserved with PartContainer<Segment>::ReserveId) and
// names itself with a static T::GetComponentName().
#pragma once

#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <limits>
#include <string>

template <class T>
class SegmentAccessor
{
public:
    static int AddPart(const GCPtr<ContainerAgent>& agent, const std::string& segmentName,
                       const GCPtr<GCObject>& part, bool create)
    {
        return AddSegmentPart(T::GetComponentName(), ourSegmentPartId, agent, segmentName, part, create);
    }

    // For a script call: the segment id is the number at the 0-based argument index, the agent
    // the one whose script runs. A missing or mistyped part raises when raiseErrors is set.
    template <class P>
    static bool GetPart(int partId, GCPtr<P>& out, int argumentIndex, bool raiseErrors)
    {
        lua_State* L = VM::ourState;
        int position = argumentIndex + 1;
        if (!L || lua_type(L, position) != LUA_TNUMBER)
            ScriptError(kInvalidArgument, position);
        double number = lua_tonumber(L, position);
        int segmentId = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                            ? static_cast<int>(number)
                            : -1;
        GCPtr<ContainerAgent> agent = CallingAgent();
        bool found = GetPart(partId, agent, segmentId, out);
        if (!found && raiseErrors)
            ScriptError("Segment part %d is of wrong type or part does not exist.", segmentId);
        return found;
    }

    // For native callers; never raises.
    template <class P>
    static bool GetPart(int partId, const GCPtr<ContainerAgent>& agent, int segmentId, GCPtr<P>& out)
    {
        GCPtr<Segment> segment;
        if (!GetSegmentById(agent, segmentId, segment))
        {
            out.Reset();
            return false;
        }
        return segment->GetPart(partId, out);
    }

    static inline int ourSegmentPartId = -1;
};
