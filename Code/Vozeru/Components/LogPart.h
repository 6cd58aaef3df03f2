// An agent's trace filter: a trace sink that hands the lines passing its filter to its agent as
// the message "SystemLog" with the text and a copy of the line's channels.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"

#include <memory>
#include <thread>

class VM;

class LogPart : public TraceInterface, public GCObject
{
public:
    // mode is one of AttributeCollection's match modes, tested on the line's channels against
    // the filter.
    LogPart(const AttributeCollection& filter, int mode, const GCPtr<VM>& agent);
    ~LogPart() override;

    void Trace(const AttributeCollection& channels, const char* text) override;

    const AttributeCollection& GetFilter() const { return myFilter; }
    int GetMode() const { return myMode; }

private:
    AttributeCollection myFilter;
    int myMode;
    GCPtr<VM> myAgent;
    // Scripts run on the thread that made the part; a line traced on any other thread would run
    // the agent's handler beside the main loop, so it is not forwarded.
    std::thread::id myThread;
    // Set while the agent handles a line: what its handler traces is not fed back to it, which
    // would recurse without end.
    bool myForwarding = false;
    // Cleared by the destructor, so that a delivery during which the handler replaced the
    // filter (deleting this part) knows not to touch it afterwards.
    std::shared_ptr<bool> myAlive;
};
