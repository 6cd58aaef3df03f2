#include "Core/VM/Lua/lmem.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lobject.h"

// Vectors grow to the smallest power of two above what is needed, at least MINPOWER2
// entries, and stay put while the count does not cross a power of two.
void* luaM_growaux(lua_State* L, void* block, size_t nelems, int inc, size_t size, const char* errormsg,
                   size_t limit)
{
    size_t newn = nelems + static_cast<size_t>(inc);
    if (nelems >= limit - static_cast<size_t>(inc))
        lua_error(L, errormsg);
    if ((newn ^ nelems) <= nelems || (nelems > 0 && newn < MINPOWER2))
        return block;
    return LuaMemoryPatchRealloc(L, block, luaO_power2(static_cast<lu_hash>(newn)) * size);
}
