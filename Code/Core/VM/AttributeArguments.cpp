/*
 * Walks the script arguments from a given position to the top of the stack and adds or removes
 * each one, with a flag choosing the direction for both public functions.
 */
#include "Core/VM/AttributeArguments.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"

namespace
{
void ApplyArguments(lua_State* L, AttributeCollection& collection, int firstPosition, bool add)
{
    int last = lua_gettop(L);
    for (int position = firstPosition; position <= last; position++)
    {
        // Tests the exact type, because lua_isstring would also accept numbers.
        if (lua_type(L, position) == LUA_TSTRING)
        {
            std::string name(lua_tostring(L, position), lua_strlen(L, position));
            if (add)
                collection.Add(name);
            else
                collection.Remove(name);
            continue;
        }
        AttributeCollection* other = nullptr;
        // GetArgument counts from 0 and the Lua stack from 1, so the argument at position 2 is
        // asked for as 1.
        UserDataTypeHandler<AttributeCollection>::GetArgument(L, position - 1, other);
        if (add)
            collection.AddAll(*other);
        else
            collection.RemoveAll(*other);
    }
}
} // namespace

void AddAttributeArguments(lua_State* L, AttributeCollection& collection, int firstPosition)
{
    ApplyArguments(L, collection, firstPosition, true);
}

void RemoveAttributeArguments(lua_State* L, AttributeCollection& collection, int firstPosition)
{
    ApplyArguments(L, collection, firstPosition, false);
}
