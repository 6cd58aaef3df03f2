/*
 * Gives the agent and segment notifications empty defaults, and binds native functions under a
 * dotted path: name "A" with subNamespace "B" gives "A.B", an empty name just "B".
 */
#include "Core/VM/ScriptHandlerBase.h"

#include "Core/VM/VM.h"

void ScriptHandlerBase::RemoveAgent(const GCPtr<Agent>&) {}

void ScriptHandlerBase::SegmentsChanged(int, std::vector<int>&) {}

void ScriptHandlerBase::RegisterFunction(const std::string& name, lua_CFunction function,
                                         const std::string& subNamespace)
{
    std::string path = GetName();
    if (!subNamespace.empty())
        path = path.empty() ? subNamespace : path + "." + subNamespace;
    VM::RegisterFunction(name, function, path);
}
