// The interpreter.
#pragma once

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/ltm.h"

#include <atomic>

// Set from any thread to ask the running script to stop: while it is set, every backward jump
// (every turn of a loop), every entry into a script function and every so many steps of a
// pattern match call luaV_interrupthook, which may raise an error there. The hook too may be set
// from another thread (the one that asks the engine to stop), so it is read as an atomic as well.
using luaV_Hook = void (*)(lua_State* L);
extern std::atomic<bool> luaV_interruptrequested;
extern std::atomic<luaV_Hook> luaV_interrupthook;

// Runs the hook when a stop is asked for; one load while none is.
inline void luaV_checkinterrupt(lua_State* L)
{
    if (luaV_interruptrequested.load(std::memory_order_relaxed)) [[unlikely]]
    {
        if (luaV_Hook hook = luaV_interrupthook.load(std::memory_order_acquire))
            hook(L);
    }
}

// Converts in place; non-zero when the value is no number nor a convertible string.
int luaV_tonumber(TObject* obj);
int luaV_tostring(lua_State* L, TObject* obj);
const TObject* luaV_gettable(lua_State* L, StkId t);
const TObject* luaV_getglobal(lua_State* L, TString* s);
StkId luaV_execute(lua_State* L, const Closure* cl, StkId base);
void luaV_Cclosure(lua_State* L, lua_CFunction c, int nelems);
void luaV_Lclosure(lua_State* L, Proto* l, int nelems);
int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top);
// The tag method of the event for the two values below top (the first's, else the second's,
// else the global one) called with them and the event's name; 0 when there is none.
int luaV_callbinTM(lua_State* L, StkId top, TMS event);
void luaV_strconc(lua_State* L, int total, StkId top);
[[noreturn]] void luaV_nilcondition(lua_State* L);

// The truth of a condition; nil is an error.
inline int luaV_condition(lua_State* L, const TObject* o)
{
    if (ttype(o) == LUA_TNIL)
        luaV_nilcondition(L);
    return ttype(o) != LUA_TFALSE;
}

inline bool tonumber(TObject* o)
{
    return ttype(o) != LUA_TNUMBER && luaV_tonumber(o) != 0;
}

inline bool tostring(lua_State* L, TObject* o)
{
    return ttype(o) != LUA_TSTRING && luaV_tostring(L, o) != 0;
}
