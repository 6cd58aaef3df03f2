// Tag methods.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lstate.h"

// Event order matters: it indexes the per-tag method slots.
enum TMS
{
    TM_GETTABLE = 0,
    TM_SETTABLE,
    TM_INDEX,
    TM_GETGLOBAL,
    TM_SETGLOBAL,
    TM_ADD,
    TM_SUB,
    TM_MUL,
    TM_DIV,
    TM_POW,
    TM_UNM,
    TM_LT,
    TM_CONCAT,
    TM_GC,
    TM_FUNCTION,
    TM_N
};

struct TM
{
    Closure* method[TM_N];
    TString* collected; // user data of this tag waiting to be finalized
};

#define luaT_gettm(L, tag, event) (L->TMtable[tag].method[event])

extern const char* const luaT_eventname[];

void luaT_init(lua_State* L);
void luaT_realtag(lua_State* L, int tag);
int luaT_tag(const TObject* o);
int luaT_validevent(int t, int e);

// The method of the value's tag for the event, or null.
inline Closure* luaT_gettmbyObj(lua_State* L, const TObject* o, TMS event)
{
    int t;
    switch (ttype(o))
    {
    case LUA_TUSERDATA:
        t = tsvalue(o)->u.d.tag;
        if (t > L->last_tag)
            return nullptr;
        break;
    case LUA_TTABLE:
        t = hvalue(o)->htag;
        break;
    case LUA_TMARK:
        t = LUA_TFUNCTION;
        break;
    default:
        t = ttype(o);
    }
    return luaT_gettm(L, t, event);
}
