/*
 * Runs calls on the Lua stack, raises and catches script errors, and guards the stack's limit. A
 * call turns the function's slot into a frame record, runs the function with its arguments just
 * above that slot, then moves the results down over it. Errors travel as LuaError to the innermost
 * luaD_runprotected, which puts back the base, top and hook flag it saved; other exceptions are
 * rethrown after the same clean-up. luaD_init must come first, since the rest works on the stack
 * it allocates.
 */
#include "Core/VM/Lua/ldo.h"

#include "Core/VM/Lua/ldebug.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lparser.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"
#include "Core/VM/Lua/lundump.h"
#include "Core/VM/Lua/lvm.h"
#include "Core/VM/Lua/lzio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void luaD_init(lua_State* L, int stacksize)
{
    L->stack = luaM_newvector(L, stacksize + LUA_EXTRA_STACK, TObject);
    L->nblocks += (stacksize + LUA_EXTRA_STACK) * sizeof(TObject);
    for (int i = 0; i < stacksize + LUA_EXTRA_STACK; i++)
        setnilvalue(L->stack + i);
    // LUA_EXTRA_STACK slots lie beyond this limit, held back until luaD_stackerror hands them to
    // the error handler.
    L->stack_last = L->stack + (stacksize - 1);
    L->stacksize = stacksize;
    L->Cbase = L->top = L->stack;
}

void luaD_stackerror(lua_State* L)
{
    if (L->stack_last == L->stack + L->stacksize + LUA_EXTRA_STACK - 1)
    {
        // Overflow while the reserve is already in use.
        luaD_breakrun(L, LUA_ERRERR);
    }
    else
    {
        L->stack_last += LUA_EXTRA_STACK; // the reserve serves the error handler
        lua_error(L, "stack overflow");
    }
}

// Takes the reserve back after an error, but only once the top lies below the ordinary limit;
// otherwise live values would sit above stack_last.
static void restore_stack_limit(lua_State* L)
{
    if (L->top - L->stack < L->stacksize - 1)
        L->stack_last = L->stack + (L->stacksize - 1);
}

// Leaves exactly extra values from base on. With 3 values there and extra 5, diff is 2 and two
// nils are pushed; with extra 2, diff is -1 and the top drops to base + 2.
void luaD_adjusttop(lua_State* L, StkId base, int extra)
{
    int diff = extra - static_cast<int>(L->top - base);
    if (diff <= 0)
        L->top = base + extra;
    else
    {
        luaD_checkstack(L, diff);
        while (diff--)
            setnilvalue(L->top++);
    }
}

void luaD_openstack(lua_State* L, StkId pos)
{
    // Copying runs from the top down so that no value is overwritten before it has moved: with
    // three values, pos[2] goes to pos[3] first and pos[0] to pos[1] last.
    int i = static_cast<int>(L->top - pos);
    while (i--)
        pos[i + 1] = pos[i];
    incr_top(L);
}

namespace
{
// Puts back what a hook may have changed, whichever way it leaves.
struct HookGuard
{
    lua_State* L;
    StkId oldCbase;
    StkId oldTop;
    ~HookGuard()
    {
        L->allowhooks = 1;
        L->top = oldTop;
        L->Cbase = oldCbase;
    }
};
} // namespace

static void dohook(lua_State* L, lua_Debug* ar, lua_Hook hook)
{
    if (L->stack_last - L->top <= LUA_MINSTACK)
    {
        luaD_stackerror(L);
        return;
    }
    HookGuard guard{L, L->Cbase, L->top};
    L->Cbase = L->top;
    // With the flag down, calls and lines run by the hook itself raise no further hooks.
    L->allowhooks = 0;
    try
    {
        (*hook)(L, ar);
    }
    catch (const LuaError&)
    {
        throw;
    }
    catch (...)
    {
        // A failure of the program inside a debugger hook must not end the script.
    }
}

void luaD_lineHook(lua_State* L, StkId func, int line, lua_Hook linehook)
{
    if (L->allowhooks)
    {
        lua_Debug ar;
        ar._func = func;
        ar.event = "line";
        ar.currentline = line;
        dohook(L, &ar, linehook);
    }
}

// Needs func already marked by luaD_enterframe, since it writes into the CallInfo the slot points
// to.
static void luaD_callHook(lua_State* L, StkId func, lua_Hook callhook, const char* event)
{
    if (L->allowhooks)
    {
        lua_Debug ar;
        ar._func = func;
        ar.event = event;
        infovalue(func)->pc = nullptr; // not running while the hook looks at it
        dohook(L, &ar, callhook);
    }
}

void (*luaD_nativefailure)(lua_State* L) = nullptr;

static StkId callCclosure(lua_State* L, const Closure* cl, StkId base)
{
    int nup = cl->nupvalues;
    StkId old_Cbase = L->Cbase;
    L->Cbase = base;
    luaD_checkstack(L, nup + LUA_MINSTACK);
    for (int n = 0; n < nup; n++)
        *(L->top++) = cl->upvalue[n];
    int n = (*cl->f.c)(L);
    L->Cbase = old_Cbase;
    return L->top - n;
}

void luaD_callTM(lua_State* L, Closure* f, int nParams, int nResults)
{
    StkId base = L->top - nParams;
    luaD_openstack(L, base);
    clvalue(base) = f;
    ttype(base) = LUA_TFUNCTION;
    luaD_call(L, base, nResults);
}

StkId luaD_callnative(lua_State* L, StkId func, int nResults)
{
    // Read first, because luaD_enterframe overwrites the slot with the frame record.
    Closure* cl = clvalue(func);
    CallInfo ci;
    luaD_enterframe(func, &ci, cl);
    StkId oldCbase = L->Cbase;
    L->Cbase = func + 1;
    int nup = cl->nupvalues;
    luaD_checkstack(L, nup + LUA_MINSTACK);
    for (int n = 0; n < nup; n++)
        *(L->top++) = cl->upvalue[n];
    int n;
    try
    {
        n = (*cl->f.c)(L);
    }
    catch (const LuaError&)
    {
        // Nothing is restored here, as luaD_runprotected resets the base and top where the error
        // is caught.
        throw;
    }
    catch (...)
    {
        // As luaD_call leaves a native function that fails.
        if (luaD_nativefailure)
            luaD_nativefailure(L);
        L->Cbase = oldCbase;
        L->top = func;
        throw;
    }
    L->Cbase = oldCbase;
    StkId firstResult = L->top - n;
    // Most library functions give back one value to a call that asks for one.
    if (nResults == 1 && n == 1)
    {
        setobj(func, firstResult);
        L->top = func + 1;
    }
    else
        luaD_moveresults(L, func, firstResult, nResults);
    return L->top;
}

void luaD_call(lua_State* L, StkId func, int nResults)
{
    if (ttype(func) != LUA_TFUNCTION)
    {
        // A value that is not a function is called through its TM_FUNCTION tag method and becomes
        // the first argument: o(1, 2) turns into tm(o, 1, 2).
        Closure* tm = luaT_gettmbyObj(L, func, TM_FUNCTION);
        if (tm == nullptr)
            luaG_typeerror(L, func, "call");
        luaD_openstack(L, func);
        clvalue(func) = tm;
        ttype(func) = LUA_TFUNCTION;
    }
    Closure* cl = clvalue(func);
    CallInfo ci;
    luaD_enterframe(func, &ci, cl);
    StkId oldCbase = L->Cbase;
    // Read once, so that the call and return events go to the same hook even if L->callhook
    // changes in between.
    lua_Hook callhook = L->callhook;
    StkId firstResult;
    try
    {
        if (callhook)
            luaD_callHook(L, func, callhook, "call");
        firstResult = cl->isC ? callCclosure(L, cl, func + 1) : luaV_execute(L, cl, func + 1);
        ci.pc = nullptr;
        if (callhook)
            luaD_callHook(L, func, callhook, "return");
    }
    catch (const LuaError&)
    {
        throw;
    }
    catch (...)
    {
        if (cl->isC && luaD_nativefailure)
            luaD_nativefailure(L);
        // An exception of the program leaves the call as an error would: the function and
        // everything above it gone, the caller's frame back in place.
        L->Cbase = oldCbase;
        L->top = func;
        throw;
    }
    luaD_moveresults(L, func, firstResult, nResults);
}

static void message(lua_State* L, const char* s)
{
    const TObject* em = luaH_getglobal(L, LUA_ERRORMESSAGE);
    if (ttype(em) == LUA_TFUNCTION)
    {
        setobj(L->top, em);
        incr_top(L);
        lua_pushstring(L, s);
        struct Running
        {
            lua_State* L;
            explicit Running(lua_State* state) : L(state) { L->errorhandlers++; }
            ~Running() { L->errorhandlers--; }
        } running(L);
        luaD_call(L, L->top - 2, 0);
    }
}

void luaD_breakrun(lua_State* L, int errcode)
{
    // errorJmp is set while a luaD_runprotected is active; without one nothing here would catch
    // the exception, so the process ends instead.
    if (L->errorJmp)
        throw LuaError{errcode};
    // Running out of memory skips the message, which would have to make a string.
    if (errcode != LUA_ERRMEM)
        message(L, "unable to recover; exiting\n");
    std::exit(EXIT_FAILURE);
}

void luaD_error(lua_State* L, const char* s)
{
    // The handler runs before the throw, while the failing call's frames are still on the stack. A
    // null s raises the error without a message.
    if (s)
        message(L, s);
    luaD_breakrun(L, LUA_ERRRUN);
}

void lua_error(lua_State* L, const char* s)
{
    luaD_error(L, s);
}

int luaD_runprotected(lua_State* L, void (*f)(lua_State*, void*), void* ud)
{
    StkId oldCbase = L->Cbase;
    StkId oldtop = L->top;
    int allowhooks = L->allowhooks;
    lua_longjmp lj;
    lj.status = 0;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    auto restore = [&]()
    {
        L->Cbase = oldCbase;
        // The top goes back before restore_stack_limit, which compares it with the ordinary limit.
        L->top = oldtop;
        L->allowhooks = allowhooks;
        L->errorJmp = lj.previous;
        restore_stack_limit(L);
    };
    try
    {
        f(L, ud);
    }
    catch (const LuaError& error)
    {
        restore();
        return error.status;
    }
    catch (...)
    {
        restore();
        throw;
    }
    // On success only the link is undone: base and top stay as f left them, which is how the
    // closure pushed by f_parser reaches the caller.
    L->errorJmp = lj.previous;
    return 0;
}

namespace
{
struct ParserS
{
    ZIO* z;
    int bin;
};
} // namespace

static void f_parser(lua_State* L, void* ud)
{
    ParserS* p = static_cast<ParserS*>(ud);
    Proto* tf = p->bin ? luaU_undump(L, p->z) : luaY_parser(L, p->z);
    luaV_Lclosure(L, tf, 0);
}

// A run error raised while compiling is reported as LUA_ERRSYNTAX, while other codes such as
// LUA_ERRMEM pass unchanged.
int luaD_protectedparser(lua_State* L, ZIO* z, int bin)
{
    ParserS p{z, bin};
    unsigned long old_blocks = L->nblocks;
    int status = luaD_runprotected(L, f_parser, &p);
    if (status == 0)
    {
        // The chunk's memory probably stays, so the threshold follows it.
        L->GCthreshold += (L->nblocks - old_blocks);
    }
    else if (status == LUA_ERRRUN)
        status = LUA_ERRSYNTAX;
    return status;
}
