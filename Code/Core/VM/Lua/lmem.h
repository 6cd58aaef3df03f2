// Allocation helpers of the core, over the two entry points.
#pragma once

#include "Core/VM/Lua/LuaMemoryPatch.h"
#include "Core/VM/Lua/llimits.h"

struct lua_State;

void* luaM_growaux(lua_State* L, void* block, size_t nelems, int inc, size_t size, const char* errormsg,
                   size_t limit);

#define luaM_free(L, b) LuaMemoryPatchRealloc(L, (b), 0)
#define luaM_freevector(L, b) LuaMemoryPatchReallocVector(L, (b), 0)
#define luaM_malloc(L, t) LuaMemoryPatchRealloc(L, nullptr, (t))
#define luaM_new(L, t) static_cast<t*>(LuaMemoryPatchRealloc(L, nullptr, sizeof(t)))
#define luaM_newvector(L, n, t) static_cast<t*>(LuaMemoryPatchReallocVector(L, nullptr, (n) * sizeof(t)))
// The count is passed but not changed: the caller adds to nelems itself once the new entry is in.
// v is both read and assigned, so it must be a plain variable or field.
#define luaM_growvector(L, v, nelems, inc, t, e, l)                                                          \
    ((v) = static_cast<t*>(luaM_growaux(L, v, nelems, inc, sizeof(t), e, l)))
// The block may move, so v is reassigned and older pointers into the vector go stale.
#define luaM_reallocvector(L, v, n, t)                                                                       \
    ((v) = static_cast<t*>(LuaMemoryPatchReallocVector(L, v, (n) * sizeof(t))))
