// Function prototypes and closures.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <cstddef>

// The upvalues share the closure's block; allocation and freeing must use the same n, or
// L->nblocks would drift.
inline size_t sizeclosure(int n)
{
    return sizeof(Closure) + static_cast<size_t>(n) * sizeof(TObject);
}

Proto* luaF_newproto(lua_State* L);
void luaF_protook(lua_State* L, Proto* f, int pc);
Closure* luaF_newclosure(lua_State* L, int nelems);
// The caller unlinks f from L->rootproto first.
void luaF_freeproto(lua_State* L, Proto* f);
void luaF_freeclosure(lua_State* L, Closure* c);
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);
