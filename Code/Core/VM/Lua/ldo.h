// Calls, the stack and error recovery of the language core.
#pragma once

#include "Core/VM/Lua/lstate.h"

struct ZIO;

// A script error on its way to the innermost protected call. Deliberately not derived
// from std::exception, so that native code catching engine exceptions leaves it alone.
struct LuaError
{
    int status;
};

// Called, when set, as an exception of the program leaves a native function, before the stack
// unwinds: the script's position is still there to be read. It must not throw.
extern void (*luaD_nativefailure)(lua_State* L);

void luaD_init(lua_State* L, int stacksize);
void luaD_adjusttop(lua_State* L, StkId base, int extra);
void luaD_lineHook(lua_State* L, StkId func, int line, lua_Hook linehook);
void luaD_call(lua_State* L, StkId func, int nResults);
// luaD_call of a native function while no call hook is set; returns the new top.
StkId luaD_callnative(lua_State* L, StkId func, int nResults);
void luaD_callTM(lua_State* L, Closure* f, int nParams, int nResults);
void luaD_openstack(lua_State* L, StkId pos);
// Throws "stack overflow", or ends the run when the reserve is already in use.
[[noreturn]] void luaD_stackerror(lua_State* L);

inline void luaD_checkstack(lua_State* L, int n)
{
    if (L->stack_last - L->top <= n)
        luaD_stackerror(L);
}

inline void incr_top(lua_State* L)
{
    if (L->top == L->stack_last)
        luaD_checkstack(L, 1);
    L->top++;
}

// Marks func's slot as a running call of cl, with ci as its record. The line hook's fields
// are left alone: a function traced at all is traced from its first instruction, whose
// report sets them.
inline void luaD_enterframe(StkId func, CallInfo* ci, Closure* cl)
{
    ci->func = cl;
    ci->pc = nullptr;
    infovalue(func) = ci;
    ttype(func) = LUA_TMARK;
}

// Moves a finished call's results, from firstResult up to the top, into place from func on:
// all of them for LUA_MULTRET, else nResults, nil for those missing. The top ends past them.
inline void luaD_moveresults(lua_State* L, StkId func, StkId firstResult, int nResults)
{
    if (nResults == LUA_MULTRET)
    {
        while (firstResult < L->top)
            setobj(func++, firstResult++);
        L->top = func;
        return;
    }
    for (; nResults > 0 && firstResult < L->top; nResults--)
        setobj(func++, firstResult++);
    L->top = func;
    for (; nResults > 0; nResults--)
    {
        setnilvalue(L->top);
        incr_top(L);
    }
}

[[noreturn]] void luaD_breakrun(lua_State* L, int errcode);
[[noreturn]] void luaD_error(lua_State* L, const char* s);
int luaD_runprotected(lua_State* L, void (*f)(lua_State*, void*), void* ud);
// Compiles (or, with bin, loads a precompiled chunk) and pushes the main function.
int luaD_protectedparser(lua_State* L, ZIO* z, int bin);
