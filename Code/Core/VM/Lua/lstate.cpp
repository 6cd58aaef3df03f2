/*
 * Builds a language state and tears it down. lua_open first gives the fields plain starting
 * values, then runs the steps that can fail under a protected call. lua_close takes both a
 * finished state and one whose building stopped halfway, so the starting values must be in place
 * before anything else is allocated.
 */
#include "Core/VM/Lua/lstate.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lgc.h"
#include "Core/VM/Lua/llex.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

#include <cstdio>

// The globals table is made for this many entries.
static constexpr int kInitialGlobals = 10;

static int errormessage(lua_State* L)
{
    const char* s = lua_tostring(L, 1);
    if (s == nullptr)
        s = "(no message)";
    std::fprintf(stderr, "error: %s\n", s);
    return 0;
}

static void f_luaopen(lua_State* L, void* ud)
{
    int stacksize = *static_cast<int*>(ud);
    // A given size does not include LUA_MINSTACK, which is added to it; zero takes the default
    // unchanged.
    if (stacksize == 0)
        stacksize = DEFAULT_STACK_SIZE;
    else
        stacksize += LUA_MINSTACK;
    L->gt = luaH_new(L, kInitialGlobals);
    luaD_init(L, stacksize);
    luaS_init(L);
    luaX_init(L);
    luaT_init(L);
    // The stack must exist by now, as the table passes over it to lua_ref; a reference made
    // earlier would take number 0.
    lua_newtable(L);
    lua_ref(L, 1); // the registry is reference 0
    lua_register(L, LUA_ERRORMESSAGE, errormessage);
}

lua_State* lua_open(int stacksize)
{
    lua_State* L = luaM_new(nullptr, lua_State);
    if (L == nullptr)
        return nullptr;
    L->stack = nullptr;
    L->top = nullptr;
    L->stack_last = nullptr;
    L->stacksize = 0;
    L->Cbase = nullptr;
    L->strt.size = L->udt.size = 0;
    L->strt.nuse = L->udt.nuse = 0;
    L->strt.hash = L->udt.hash = nullptr;
    L->Mbuffer = nullptr;
    L->Mbuffsize = 0;
    L->rootproto = nullptr;
    InitPointerVector(L->youngstrings);
    InitPointerVector(L->recentstrings);
    InitObjectList(L->closures);
    InitObjectList(L->tables);
    L->TMtable = nullptr;
    L->last_tag = -1;
    L->getglobalmethods = 0;
    L->refArray = nullptr;
    L->refSize = 0;
    InitFreeRefSet(L->refFree);
    // The state was allocated with no state to count it in, so its own size is entered here.
    L->nblocks = sizeof(lua_State);
    L->stringbytes = 0;
    L->GCthreshold = MAX_INT; // no collection while the state is built
    L->collectionstepper = nullptr;
    L->callhook = nullptr;
    L->linehook = nullptr;
    L->allowhooks = 1;
    L->errorhandlers = 0;
    L->errorJmp = nullptr;
    L->gt = nullptr;
    // The stack does not exist yet, so the protected call can restore nothing but the chain.
    lua_longjmp lj{nullptr, 0};
    L->errorJmp = &lj;
    bool ok = true;
    try
    {
        f_luaopen(L, &stacksize);
    }
    catch (const LuaError&)
    {
        ok = false;
    }
    // lj is a local, so the chain must not point to it once this function returns.
    L->errorJmp = nullptr;
    if (!ok)
    {
        lua_close(L);
        return nullptr;
    }
    // The bytes in use may double before the first collection is due.
    L->GCthreshold = 2 * L->nblocks;
    return L;
}

void lua_close(lua_State* L)
{
    CollectOnClose(L, true);
    // Null when the build failed before the string tables were made.
    if (L->strt.hash)
        luaM_freevector(L, L->strt.hash);
    if (L->udt.hash)
        luaM_freevector(L, L->udt.hash);
    luaM_freevector(L, L->stack);
    luaM_free(L, L->TMtable);
    luaM_free(L, L->refArray);
    FreeFreeRefSet(L, L->refFree);
    luaM_freevector(L, L->Mbuffer);
    FreeVector(L, L->youngstrings);
    FreeVector(L, L->recentstrings);
    FreeObjectList(L, L->closures);
    FreeObjectList(L, L->tables);
    luaM_free(nullptr, L);
}
