#include "SprockHost.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/Lua/lualib.h"

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Reports a script error through _ALERT with the place it happened, as the engine's own
// handler does; the reduced base library has no _ERRORMESSAGE of its own.
static int ReportError(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    lua_getglobal(L, "_ALERT");
    if (!lua_isfunction(L, -1))
        return 0;
    lua_pushstring(L, "error: ");
    lua_pushstring(L, message ? message : "(no message)");
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar))
    {
        lua_getinfo(L, "Sl", &ar);
        if (ar.source && ar.currentline > 0)
        {
            char where[100];
            std::snprintf(where, sizeof(where), "\n  <%.70s: line %d>", ar.short_src, ar.currentline);
            lua_pushstring(L, where);
            lua_concat(L, 2);
        }
    }
    lua_pushstring(L, "\n");
    lua_concat(L, 3);
    lua_rawcall(L, 1, 0);
    return 0;
}

// Opens a library with a fresh table as the globals, then stores that table under name.
static void OpenInNamespace(lua_State* L, const char* name, void (*opener)(lua_State*))
{
    lua_getglobals(L);
    int globals = lua_gettop(L);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobals(L);
    opener(L);
    lua_pushvalue(L, globals);
    lua_setglobals(L);
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

lua_State* OpenSprockHost(bool full)
{
    lua_State* L = lua_open(0);
    if (!L)
        return nullptr;
    TObject globals;
    ttype(&globals) = LUA_TTABLE;
    hvalue(&globals) = L->gt;
    HoldValue(L, &globals, true);
    lua_baselibopen(L);
    if (!full)
    {
        lua_reducebaselib(L);
        lua_register(L, LUA_ERRORMESSAGE, ReportError);
    }
    OpenInNamespace(L, "String", lua_strlibopen);
    OpenInNamespace(L, "Number", lua_mathlibopen);
    OpenInNamespace(L, "Debug", lua_dblibopen);
    return L;
}

void DriveSprockCollection(lua_State* L)
{
    // The step leaves the threshold at twice the bytes it left in use, as a collection of Lua
    // 4.0 does, and gcinfo reports.
    lua_setcollectionstepper(L, CollectPacedStep);
#if defined(__GLIBC__)
    // A step frees the dead strings of a whole sweep at once, large texts among them: blocks
    // past the C library's mapping threshold (128 KiB at first, raised as mapped blocks are
    // freed) were unmapped, and the freed top of the heap went back to the system, only to be
    // faulted in again by the texts and vectors of the next round. Blocks up to 32 MiB (the
    // most the C library itself would raise the threshold to) come from the heap, and up to
    // 32 MiB of freed heap stay.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}
