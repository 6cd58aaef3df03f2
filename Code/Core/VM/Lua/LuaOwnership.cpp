#include "Core/VM/Lua/LuaOwnership.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

void AccountedRawSet(lua_State* L, Hash* t, const TObject* key, const TObject* value)
{
    *luaH_set(L, t, key) = *value;
}

void AccountedSetTable(lua_State* L, TObject* table, TObject* key)
{
    if (ttype(table) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    AccountedRawSet(L, hvalue(table), key, L->top - 1);
}

void AccountedSetGlobal(lua_State* L, TString* name)
{
    const TObject* oldvalue = luaH_getstr(L->gt, name);
    Closure* tm = luaT_gettmbyObj(L, oldvalue, TM_SETGLOBAL);
    if (tm == nullptr)
    {
        TObject key;
        ttype(&key) = LUA_TSTRING;
        tsvalue(&key) = name;
        AccountedRawSet(L, L->gt, &key, L->top - 1);
        return;
    }
    luaD_checkstack(L, 3);
    *(L->top + 2) = *(L->top - 1); // new value
    *(L->top + 1) = *oldvalue;
    ttype(L->top) = LUA_TSTRING;
    tsvalue(L->top) = name;
    clvalue(L->top - 1) = tm;
    ttype(L->top - 1) = LUA_TFUNCTION;
    L->top += 3;
    luaD_call(L, L->top - 4, 0);
}

void AccountedSetList(lua_State* L, StkId* top, Instruction i)
{
    int n = GETARG_B(i);
    int aux = GETARG_A(i) * LFIELDS_PER_FLUSH;
    *top -= n;
    StkId values = *top;
    if (ttype(values - 1) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    Hash* arr = hvalue(values - 1);
    L->top = values;
    for (; n; n--)
    {
        TObject key;
        setnvalue(&key, n + aux);
        AccountedRawSet(L, arr, &key, values + n - 1);
    }
}

void AccountedSetMap(lua_State* L, StkId* top, Instruction i)
{
    int n = GETARG_U(i);
    StkId finaltop = *top - 2 * n;
    if (ttype(finaltop - 1) != LUA_TTABLE)
        lua_error(L, "Table assignment attempted to a non-table type");
    Hash* arr = hvalue(finaltop - 1);
    L->top = finaltop;
    StkId pair = *top;
    for (; n; n--)
    {
        pair -= 2;
        AccountedRawSet(L, arr, pair, pair + 1);
    }
    *top = finaltop;
}
