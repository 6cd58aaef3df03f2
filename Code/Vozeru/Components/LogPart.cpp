#include "Vozeru/Components/LogPart.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"

#include <cstring>
#include <vector>

namespace
{
const char* const kLogMessageName = "SystemLog";

// The value on top of the shared stack as a held value, popped.
ScriptValue TakeTop(lua_State* L)
{
    ScriptValue value;
    value.Assign(CoreGetValue(L, -1), true);
    lua_pop(L, 1);
    return value;
}
} // namespace

LogPart::LogPart(const AttributeCollection& filter, int mode, const GCPtr<VM>& agent)
    : myFilter(filter), myMode(mode), myAgent(agent), myThread(std::this_thread::get_id()),
      myAlive(std::make_shared<bool>(true))
{
}

LogPart::~LogPart()
{
    StopReceiving();
    *myAlive = false;
}

void LogPart::Trace(const AttributeCollection& channels, const char* text)
{
    if (myForwarding || std::this_thread::get_id() != myThread)
        return;
    if (!channels.Match(myFilter, myMode))
        return;
    lua_State* L = VM::ourState;
    if (!L || !myAgent.IsValid() || !UserDataTypeHandler<AttributeCollection>::IsRegistered())
        return;

    // A message of its own per line: the handler may delete this part, and the message with it
    // if it were a member, while the message is still being delivered.
    PublicVM::Message message(myAgent, FixedString(kLogMessageName));
    lua_pushlstring(L, text ? text : "", text ? std::strlen(text) : 0);
    message.myArguments.push_back(TakeTop(L));
    UserDataTypeHandler<AttributeCollection>::Push(L, channels);
    message.myArguments.push_back(TakeTop(L));

    std::shared_ptr<bool> alive = myAlive;
    myForwarding = true;
    try
    {
        PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
    }
    catch (...)
    {
        if (*alive)
            myForwarding = false;
        throw;
    }
    if (*alive)
        myForwarding = false;
}
