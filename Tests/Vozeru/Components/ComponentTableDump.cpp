/*
 * Walks a script value on the Lua stack and writes it as one line of text, which scripts reach
 * through DumpTable. Dump calls itself for each value in a table and gathers the entries in a
 * sorted map, because Lua visits keys in no fixed order.
 */
#include "ComponentTableDump.h"

#include "Core/VM/VM.h"

#include <cstdio>
#include <map>

namespace
{
std::string NumberText(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.14g", value);
    return text;
}

int DumpTable(lua_State* L)
{
    std::string text = TableDumpHandler::Dump(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
} // namespace

std::string TableDumpHandler::Dump(lua_State* L, int index)
{
    // A fixed index is needed because lua_next and the recursive call move the top: -1 with five
    // values becomes 5.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        return NumberText(lua_tonumber(L, index));
    case LUA_TSTRING:
        return "\"" + std::string(lua_tostring(L, index), lua_strlen(L, index)) + "\"";
    case LUA_TNIL:
        return "nil";
    case LUA_TNONE:
        return "(nothing)";
    case LUA_TTABLE:
    {
        // Number keys sort before names, and among themselves by value.
        std::map<std::pair<int, std::string>, std::string> entries;
        lua_pushnil(L);
        while (lua_next(L, index))
        {
            std::pair<int, std::string> key;
            // Checking the type first keeps lua_tostring off number keys; it would turn the key
            // into a string in place and upset lua_next.
            if (lua_type(L, -2) == LUA_TNUMBER)
            {
                double number = lua_tonumber(L, -2);
                // Blanks on the left put 9 before 10.
                key = {0, std::string(20 - NumberText(number).size(), ' ') + NumberText(number)};
            }
            else if (lua_type(L, -2) == LUA_TSTRING)
                key = {1, std::string(lua_tostring(L, -2), lua_strlen(L, -2))};
            else
                key = {2, "?"};
            entries[key] = Dump(L, -1);
            // The key stays on the stack for the next lua_next.
            lua_pop(L, 1);
        }
        std::string text = "{";
        for (const auto& [key, value] : entries)
        {
            if (text.size() > 1)
                text += ",";
            std::string name = key.second;
            if (key.first == 0)
                name = "[" + name.substr(name.find_first_not_of(' ')) + "]";
            text += name + "=" + value;
        }
        return text + "}";
    }
    default:
        return "(other)";
    }
}

void TableDumpHandler::Register()
{
    RegisterFunction("Table", DumpTable);
}

const std::string& TableDumpHandler::GetName()
{
    static const std::string ourName = "Dump";
    return ourName;
}
