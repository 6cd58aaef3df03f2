// The "Config" library: scripts read and write the configuration variables of the context in
// force. A variable's type is chosen by the script value: numbers are doubles, false a bool,
// and strings, Vectors, Quatns, Attributes and agents their own kinds.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class Agent;

class ConfigLibrary : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static int Get(lua_State* L);
    static int Set(lua_State* L);
};

// A copy of the variable's collection, or of the fallback when there is no such variable.
AttributeCollection GetConfigAttributeCollection(const std::string& name,
                                                 const AttributeCollection& fallback);
// The stored agent, or the fallback when there is no such variable.
GCPtr<Agent> GetConfigAgent(const std::string& name, const GCPtr<Agent>& fallback);
