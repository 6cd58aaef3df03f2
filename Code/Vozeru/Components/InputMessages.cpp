/*
 * Wraps numbers and vectors as held script values and sends them to an agent as a named message.
 */
#include "Vozeru/Components/InputMessages.h"

#include "Core/Geometry/Vector.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"

ScriptValue NumberValue(double value)
{
    TObject number;
    setnvalue(&number, value);
    ScriptValue held;
    held.Assign(number, true);
    return held;
}

bool VectorValue(const Vector& value, ScriptValue& out)
{
    lua_State* L = VM::ourState;
    if (!L || !UserDataTypeHandler<Vector>::IsRegistered())
        return false;
    UserDataTypeHandler<Vector>::Push(L, value);
    // The value must be held before the next line pops it; the pop leaves the stack as it was
    // found.
    out.Assign(CoreGetValue(L, -1), true);
    lua_settop(L, -2);
    return true;
}

void SendInputMessage(const GCPtr<Agent>& agent, const char* name, const std::vector<ScriptValue>& arguments)
{
    // A message for an agent that is gone is dropped silently.
    if (!agent.IsValid())
        return;
    GCPtr<VM> receiver = agent;
    PublicVM::Message message(receiver, FixedString(name));
    message.myArguments = arguments;
    PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
}
