// The process-wide registry of user-data types, indexed by tag, and what scripts see of it:
// the tostring and type replacements.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lualib.h"
#include "Core/VM/VM.h"

// These six vectors run in parallel: a type's registration grows them together and fills the slot
// at its tag. An empty name marks a slot not yet filled, and a new language state uses this
// vector's size to make the same tags again.
std::vector<std::string> VM::ourTypeNames;
std::vector<VM::GcFunction> VM::ourGcFunctions;
std::vector<VM::CloneFunction> VM::ourCloneFunctions;
std::vector<VM::CompareFunction> VM::ourCompareFunctions;
std::vector<VM::ToStringFunction> VM::ourToStringFunctions;
std::vector<VM::ExportFunction> VM::ourExportFunctions;

namespace
{
// The base library's own tostring and type, which the replacements fall back to.
lua_CFunction ourCoreToString = nullptr;
lua_CFunction ourCoreType = nullptr;

// The null test matters because growing the vectors up to a high tag leaves empty slots below it.
bool IsRegisteredTag(int tag, const std::vector<VM::ToStringFunction>& functions)
{
    return tag >= 0 && static_cast<std::size_t>(tag) < functions.size() && functions[tag] != nullptr;
}
} // namespace

void VM::OpenBaseLibrary(lua_State* L)
{
    int top = lua_gettop(L);
    lua_baselibopen(L);
    lua_reducebaselib(L);
    lua_getglobal(L, "tostring");
    // Both originals must be taken before the replacements are registered under the same names, or
    // the fallback would call itself forever.
    ourCoreToString = lua_tocfunction(L, -1);
    lua_getglobal(L, "type");
    ourCoreType = lua_tocfunction(L, -1);
    lua_settop(L, top);
    lua_register(L, "tostring", ScriptToString);
    lua_register(L, "type", ScriptType);
}

// On false, out is left as it was, so callers supply their own fallback.
bool VM::UserDataText(const TObject& value, std::string& out)
{
    if (ttype(&value) != LUA_TUSERDATA)
        return false;
    int tag = CoreTagOf(value);
    void* block = CoreUserDataPointer(value);
    // A datum can carry a null block when its pool had none to give, and text functions
    // dereference the block.
    if (!IsRegisteredTag(tag, ourToStringFunctions) || !block)
        return false;
    out = ourToStringFunctions[static_cast<std::size_t>(tag)](block);
    return true;
}

int VM::ScriptToString(lua_State* L)
{
    std::string text;
    if (lua_type(L, 1) == LUA_TUSERDATA && UserDataText(CoreGetValue(L, 1), text))
    {
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    return ourCoreToString(L);
}

int VM::ScriptType(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA)
    {
        int tag = lua_tag(L, 1);
        // The block is not looked at, so a datum with a null block still reports its type name,
        // though tostring falls back to the core for it.
        if (IsRegisteredTag(tag, ourToStringFunctions))
        {
            std::string name = UserDataTypeName(tag);
            lua_pushlstring(L, name.data(), name.size());
            return 1;
        }
    }
    return ourCoreType(L);
}

// Gives an empty string for a tag out of range, and also for a slot that no type has filled.
std::string VM::UserDataTypeName(int tag)
{
    if (tag < 0 || static_cast<std::size_t>(tag) >= ourTypeNames.size())
        return std::string();
    return ourTypeNames[static_cast<std::size_t>(tag)];
}
