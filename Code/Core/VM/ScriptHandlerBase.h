// Base of every script library and script component: it knows its library prefix and binds its
// native functions into the VM that is active when it is registered.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/Lua/lua.h"

#include <cstdint>
#include <string>
#include <vector>

class Agent;

class ScriptHandlerBase : public GCObject
{
public:
    // Bit 0 of the flags asks the agent classes that install the handler to run the component
    // hooks right after each new agent's Initialize.
    static constexpr std::uint32_t kRunHooksAfterInitialize = 1;

    ScriptHandlerBase() = default;
    ~ScriptHandlerBase() override = default;

    // Binds the library's functions into the active VM.
    virtual void Register() {}
    // The library prefix; empty for functions that are plain globals.
    virtual const std::string& GetName() = 0;
    // An agent whose class uses this handler goes.
    virtual void RemoveAgent(const GCPtr<Agent>& agent);
    // With the agent on top of the active-VM stack, after its parts changed; false refuses it.
    virtual bool BindAgentParts() { return true; }
    // The physics component removed segments of the current agent (code 0).
    virtual void SegmentsChanged(int code, std::vector<int>& segmentIds);

    // Binds function under prefix[.subNamespace].name in the active VM's globals.
    void RegisterFunction(const std::string& name, lua_CFunction function,
                          const std::string& subNamespace = "");

    std::uint32_t GetFlags() const { return myFlags; }

protected:
    std::uint32_t myFlags = 0;
};
