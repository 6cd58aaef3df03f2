// What stands in for a script library or component that is not built yet. Its prefix names a
// value that refuses every use, so that a script reaching for any of its functions is told
// "<prefix>.<name> is not available yet." instead of calling nil.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <initializer_list>
#include <string>

class NotAvailableHandler : public ScriptHandlerBase
{
public:
    explicit NotAvailableHandler(const std::string& name) : myName(name) {}

    void Register() override;
    const std::string& GetName() override { return myName; }

private:
    std::string myName;
};

// Binds each name in the namespace path (of the active VM) to a function that raises
// "<path>.<name> is not available yet.", for a library that has some of its functions already.
void RegisterNotAvailableFunctions(const std::string& path, std::initializer_list<const char*> names);

// Whether a script function is one of those stand-ins.
bool IsNotAvailableFunction(lua_CFunction function);
