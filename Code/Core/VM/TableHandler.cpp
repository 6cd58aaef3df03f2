/*
 * Registers a single script function, whose verdict comes entirely from the shared basic-type
 * check, given the table tag.
 */
#include "Core/VM/TableHandler.h"

#include "Core/VM/ScriptValueHelpers.h"

const std::string& TableHandler::GetName()
{
    static const std::string ourName = "Table";
    return ourName;
}

void TableHandler::Register()
{
    RegisterFunction("TypeCheck", TypeCheck);
}

int TableHandler::TypeCheck(lua_State* L)
{
    return TypeCheckBasicType(L, LUA_TTABLE);
}
