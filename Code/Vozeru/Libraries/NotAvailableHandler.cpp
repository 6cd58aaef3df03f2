#include "Vozeru/Libraries/NotAvailableHandler.h"

#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptTypeName.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"

// The value a stand-in's prefix names: only its own name.
struct NotAvailableNamespace
{
    std::string myName;
    bool operator==(const NotAvailableNamespace& other) const { return myName == other.myName; }
};

WENDAX_SCRIPT_TYPE_NAME(NotAvailableNamespace, "class NotAvailableNamespace")

namespace
{
using Handler = UserDataTypeHandler<NotAvailableNamespace>;

std::string Text(const NotAvailableNamespace& space)
{
    return space.myName + " (not available yet)";
}

std::string KeyText(lua_State* L, int position)
{
    if (lua_type(L, position) == LUA_TSTRING || lua_type(L, position) == LUA_TNUMBER)
        return std::string(lua_tostring(L, position), lua_strlen(L, position));
    return "?";
}

// The tag method of every read and write of a field of the namespace value.
int RefuseField(lua_State* L)
{
    std::string name = "?";
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_tag(L, 1) == Handler::ourTag)
    {
        if (auto* space = static_cast<NotAvailableNamespace*>(lua_touserdata(L, 1)))
            name = space->myName;
    }
    ScriptError("%s.%s is not available yet.", name.c_str(), KeyText(L, 2).c_str());
}

// A bound stand-in function: its full name is its one upvalue, which comes after the arguments.
int RefuseCall(lua_State* L)
{
    ScriptError("%s is not available yet.", lua_tostring(L, lua_gettop(L)));
}
} // namespace

void NotAvailableHandler::Register()
{
    int tag = Handler::Register(Text);
    VM::RegisterTagMethod("gettable", tag, RefuseField);
    VM::RegisterTagMethod("settable", tag, RefuseField);
    lua_State* L = VM::ourState;
    Handler::Push(L, NotAvailableNamespace{myName});
    lua_setglobal(L, myName.c_str());
}

void RegisterNotAvailableFunctions(const std::string& path, std::initializer_list<const char*> names)
{
    lua_State* L = VM::ourState;
    VM::PushNamespace(path);
    for (const char* name : names)
    {
        std::string full = path + "." + name;
        lua_pushstring(L, full.c_str());
        lua_pushcclosure(L, RefuseCall, 1);
        lua_setglobal(L, name);
    }
    VM::PopNamespace();
}

bool IsNotAvailableFunction(lua_CFunction function)
{
    return function == RefuseCall;
}
