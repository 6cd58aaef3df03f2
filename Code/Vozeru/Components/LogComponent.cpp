/*
 * Takes a script's filter and match mode, checks them, and stores a new log part in the calling
 * agent's container under the id the constructor reserved. Register binds the call by name.
 */
#include "Vozeru/Components/LogComponent.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/Components/LogPart.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

#include <cmath>

namespace
{
constexpr int kFirstMode = AttributeCollection::kMatchEqual;
constexpr int kLastMode = AttributeCollection::kMatchDisjoint;
} // namespace

LogComponent::LogComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& LogComponent::GetName()
{
    static const std::string ourName = "Log";
    return ourName;
}

void LogComponent::Register()
{
    RegisterFunction("Filter", Filter);
}

int LogComponent::Filter(lua_State* L)
{
    CheckArgCount(2);
    AttributeCollection* filter = nullptr;
    // Handler arguments count from 0 while the Lua stack counts from 1, so this is script argument
    // 1 and the mode below is argument 2.
    UserDataTypeHandler<AttributeCollection>::GetArgument(L, 0, filter);
    if (lua_type(L, 2) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 2);
    // Truncating before the range check lets a fraction count as its whole part: kLastMode plus
    // 0.9 is accepted as kLastMode.
    double number = std::trunc(lua_tonumber(L, 2));
    // Compared as a double, so that a huge or non-finite number cannot overflow a conversion.
    if (!(number >= kFirstMode && number <= kLastMode))
        ScriptError("Match filter type not in range %d to %d", kFirstMode, kLastMode);
    int mode = static_cast<int>(number);

    GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
    GCPtr<LogPart> part(new LogPart(*filter, mode, GCPtr<VM>(agent)));
    agent->myContainer.AddPart(GCPtr<GCObject>(part), ourPartId);
    return 0;
}
