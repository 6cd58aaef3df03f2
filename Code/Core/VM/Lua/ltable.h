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

Hash* luaH_new(lua_State* L, int nhash);
void luaH_free(lua_State* L, Hash* t);
const TObject* luaH_get(lua_State* L, const Hash* t, const TObject* key);
const TObject* luaH_getnum(const Hash* t, Number key);
const TObject* luaH_getstr(const Hash* t, TString* key);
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
