// Interned strings and user data.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lstate.h"

#include <cstddef>

inline size_t sizestring(size_t l)
{
    return offsetof(TString, str) + l + 1;
}

// The memory a user datum with a payload of s bytes takes.
inline size_t sizeudata(size_t s)
{
    return sizeof(TString) + s;
}

lu_hash luaS_hash(const char* s, size_t l);
void luaS_init(lua_State* L);
void luaS_resize(lua_State* L, stringtable* tb, int newsize);
TString* luaS_newudata(lua_State* L, size_t s, void* udata);
TString* luaS_createudata(lua_State* L, void* udata, int tag);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
TString* luaS_new(lua_State* L, const char* str);
TString* luaS_newfixed(lua_State* L, const char* str);
