// The allocation entry points of the language core: every block it takes or gives back
// passes through one of these two functions.
#pragma once

#include <cstddef>

struct lua_State;

// Core objects and vectors grown step by step. A null state is allowed only while the
// state itself is being made; allocation failure then returns null instead of raising.
void* LuaMemoryPatchRealloc(lua_State* L, void* block, size_t size);

// Vectors set to an exact size: node vectors, the stack, hash arrays, buffers.
void* LuaMemoryPatchReallocVector(lua_State* L, void* block, size_t size);

// Size of the owner word in front of every block the core sees.
inline constexpr size_t kLuaBlockHeaderSize = sizeof(void*);
