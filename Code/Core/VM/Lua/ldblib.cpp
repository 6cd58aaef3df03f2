/*
 * Gives Lua scripts access to the call stack and to the call and line hooks. The inspecting
 * functions fill a lua_Debug through lua_getstack or lua_getinfo and turn it into Lua values. The
 * hook setters install a C function in the state and keep the script's function in the registry;
 * when an event fires, callf or linef pushes its argument and hookf looks up and calls that
 * function.
 */
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/Lua/lualib.h"

#include <climits>
#include <cstdio>
#include <cstring>

// Expects the table on top of the stack; the two pushes move it to -3, and lua_settable takes them
// off again.
static void settabss(lua_State* L, const char* i, const char* v)
{
    lua_pushstring(L, i);
    lua_pushstring(L, v);
    lua_settable(L, -3);
}

static void settabsi(lua_State* L, const char* i, int v)
{
    lua_pushstring(L, i);
    lua_pushnumber(L, v);
    lua_settable(L, -3);
}

// Longest option string kept for an inspected function.
static constexpr int kMaxOptions = 10;

static int getinfo(lua_State* L)
{
    lua_Debug ar;
    const char* options = luaL_opt_string(L, 2, "flnSu");
    char buff[20];
    if (lua_isnumber(L, 1))
    {
        double level = lua_tonumber(L, 1);
        // The negated test also turns away NaN, which fails both comparisons, and it precedes the
        // cast because a double outside the int range has no defined conversion. A level of 2.7
        // becomes 2.
        if (!(level >= 0 && level < INT_MAX) || !lua_getstack(L, static_cast<int>(level), &ar))
        {
            lua_pushnil(L); // level out of range
            return 1;
        }
    }
    else if (lua_isfunction(L, 1))
    {
        // With a leading '>' lua_getinfo takes the function from the top of the stack and pops it,
        // so it gets a copy. The prefix, ten option characters and the terminator need 12 of the
        // 20 bytes.
        lua_pushvalue(L, 1);
        std::snprintf(buff, sizeof(buff), ">%.*s", kMaxOptions, options);
        options = buff;
    }
    else
        luaL_argerror(L, 1, "function or level expected");
    if (!lua_getinfo(L, options, &ar))
        luaL_argerror(L, 2, "invalid option");
    lua_newtable(L);
    for (; *options; options++)
    {
        switch (*options)
        {
        case 'S':
            settabss(L, "source", ar.source);
            if (ar.source)
                settabss(L, "short_src", ar.short_src);
            settabsi(L, "linedefined", ar.linedefined);
            settabss(L, "what", ar.what);
            break;
        case 'l':
            settabsi(L, "currentline", ar.currentline);
            break;
        case 'u':
            settabsi(L, "nups", ar.nups);
            break;
        case 'n':
            settabss(L, "name", ar.name);
            settabss(L, "namewhat", ar.namewhat);
            break;
        case 'f':
            lua_pushstring(L, "func");
            // lua_getinfo left the function below the new table, so with the key pushed it is at
            // -3.
            lua_pushvalue(L, -3);
            lua_settable(L, -3);
            break;
        default:
            break;
        }
    }
    return 1; // the table
}

static int getlocal(lua_State* L)
{
    lua_Debug ar;
    if (!lua_getstack(L, luaL_check_int(L, 1), &ar))
        luaL_argerror(L, 1, "level out of range");
    const char* name = lua_getlocal(L, &ar, luaL_check_int(L, 2));
    if (name)
    {
        // lua_getlocal has pushed the value; pushing the name and then a copy of the value puts
        // the two results in order.
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        return 2;
    }
    lua_pushnil(L);
    return 1;
}

static int setlocal(lua_State* L)
{
    lua_Debug ar;
    if (!lua_getstack(L, luaL_check_int(L, 1), &ar))
        luaL_argerror(L, 1, "level out of range");
    luaL_checkany(L, 3);
    // Called with three arguments, the new value is on top, where lua_setlocal takes it before the
    // name is pushed.
    lua_pushstring(L, lua_setlocal(L, &ar, luaL_check_int(L, 2)));
    return 1;
}

// Private keys of the registry, one per hook.
static int linehookKey;
// Only the address serves as the key; the int itself is not read or written.
static int callhookKey;

// Expects the event's argument on top and leaves it there for the caller to pop. Without a
// function under the key, the event is dropped.
static void hookf(lua_State* L, void* key)
{
    lua_getregistry(L);
    lua_pushuserdata(L, key);
    lua_gettable(L, -2);
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, -3); // the original argument, below the table
        lua_rawcall(L, 1, 0);
    }
    else
        lua_pop(L, 1);
    lua_pop(L, 1); // the registry
}

static void callf(lua_State* L, lua_Debug* ar)
{
    lua_pushstring(L, ar->event);
    hookf(L, &callhookKey);
    lua_pop(L, 1);
}

static void linef(lua_State* L, lua_Debug* ar)
{
    lua_pushnumber(L, ar->currentline);
    hookf(L, &linehookKey);
    lua_pop(L, 1);
}

static void sethook(lua_State* L, void* key, lua_Hook hook, lua_Hook (*sethookf)(lua_State* L, lua_Hook h))
{
    // Makes a missing argument nil, which switches the hook off, and fixes the stack positions
    // used below.
    lua_settop(L, 1);
    if (lua_isnil(L, 1))
        (*sethookf)(L, nullptr);
    else if (lua_isfunction(L, 1))
        (*sethookf)(L, hook);
    else
        luaL_argerror(L, 1, "function expected");
    lua_getregistry(L);
    lua_pushuserdata(L, key);
    lua_pushvalue(L, -1); // the key again
    lua_gettable(L, -3);  // the old value
    lua_pushvalue(L, -2); // the key
    lua_pushvalue(L, 1);
    // The stack is now new, registry, key, old, key, new, so -5 is the registry. Afterwards the
    // old value is on top, and the setters return it.
    lua_settable(L, -5); // registry[key] = new
}

static int setcallhook(lua_State* L)
{
    sethook(L, &callhookKey, callf, lua_setcallhook);
    return 1;
}

static int setlinehook(lua_State* L)
{
    sethook(L, &linehookKey, linef, lua_setlinehook);
    return 1;
}

static const luaL_reg dblib[] = {{"getlocal", getlocal},
                                 {"getinfo", getinfo},
                                 {"setcallhook", setcallhook},
                                 {"setlinehook", setlinehook},
                                 {"setlocal", setlocal}};

void lua_dblibopen(lua_State* L)
{
    luaL_openl(L, dblib);
}
