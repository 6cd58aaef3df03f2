// Tables: a node vector with chained scatter and a free pointer, as in Lua 4.0.
#pragma once

#include "Core/VM/Lua/lobject.h"

inline Node* node(const Hash* t, int i)
{
    return &t->node[i];
}
inline TObject* key(Node* n)
{
    return &n->key;
}
inline TObject* val(Node* n)
{
    return &n->val;
}

// The chain link is the distance to the next node of the chain, 0 at its end: it stays right
// when the vector grows where it lies.
inline Node* nextnode(Node* n)
{
    int32_t distance = n->key.forinteger;
    return distance != 0 ? n + distance : nullptr;
}
inline const Node* nextnode(const Node* n)
{
    int32_t distance = n->key.forinteger;
    return distance != 0 ? n + distance : nullptr;
}
inline void setnextnode(Node* n, const Node* next)
{
    n->key.forinteger = next != nullptr ? static_cast<int32_t>(next - n) : 0;
}

Hash* luaH_new(lua_State* L, int nhash);
void luaH_free(lua_State* L, Hash* t);

// A number key hashes as its truncation to a 32-bit long; values out of that range give
// what the original processor's conversion gives.
inline lu_hash luaH_hashnum(Number n)
{
    if (n >= -2147483648.0 && n < 2147483648.0)
        return static_cast<lu_hash>(static_cast<int32_t>(n));
    return 0x80000000u;
}

// The lookups return luaO_nilobject for a missing key; they are inline because the
// interpreter makes them for nearly every table access.
inline const TObject* luaH_getnum(const Hash* t, Number key)
{
    const Node* n = &t->node[luaH_hashnum(key) & static_cast<lu_hash>(t->size - 1)];
    do
    {
        if (ttype(&n->key) == LUA_TNUMBER && nvalue(&n->key) == key)
            return &n->val;
        n = nextnode(n);
    } while (n);
    return &luaO_nilobject;
}

inline const TObject* luaH_getstr(const Hash* t, TString* key)
{
    const Node* n = &t->node[key->u.s.hash & static_cast<lu_hash>(t->size - 1)];
    do
    {
        if (ttype(&n->key) == LUA_TSTRING && tsvalue(&n->key) == key)
            return &n->val;
        n = nextnode(n);
    } while (n);
    return &luaO_nilobject;
}

// Keys other than numbers and strings; a nil key raises "table index is nil".
const TObject* luaH_getany(lua_State* L, const Hash* t, const TObject* key);

inline const TObject* luaH_get(lua_State* L, const Hash* t, const TObject* key)
{
    switch (ttype(key))
    {
    case LUA_TNUMBER:
        return luaH_getnum(t, nvalue(key));
    case LUA_TSTRING:
        return luaH_getstr(t, tsvalue(key));
    default:
        return luaH_getany(L, t, key);
    }
}

void luaH_remove(Hash* t, TObject* key);
// The value slot for key, made when missing; the caller stores into it.
TObject* luaH_set(lua_State* L, Hash* t, const TObject* key);
Node* luaH_next(lua_State* L, const Hash* t, const TObject* r);
TObject* luaH_setint(lua_State* L, Hash* t, int key);
TObject* luaH_setstr(lua_State* L, Hash* t, TString* key);
const TObject* luaH_getglobal(lua_State* L, const char* name);
Node* luaH_mainposition(const Hash* t, const TObject* key);
int luaH_getn(lua_State* L, const Hash* t);

inline size_t sizetable(int size)
{
    return sizeof(Hash) + static_cast<size_t>(size) * sizeof(Node);
}
