#include "Core/VM/Lua/LuaMemoryPatch.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/llimits.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Every block starts with an owner word: the pool it came from, or null for the heap.
void** HeaderOf(void* block)
{
    return static_cast<void**>(block) - 1;
}

// Block sizes are bounded as on the 32-bit original: the request plus its 4-byte owner
// word must stay below this.
constexpr uint64_t kLargestBlockWithHeader = 4294967292ull;
constexpr uint64_t kOwnerWordSize32 = 4;

bool TooBig(size_t size)
{
    return static_cast<uint64_t>(size) + kOwnerWordSize32 > kLargestBlockWithHeader;
}

void* HeapResize(lua_State* L, void* block, size_t size)
{
    if (TooBig(size))
    {
        if (L)
            luaD_error(L, "memory allocation error: block too big");
        return nullptr;
    }
    void* raw = block ? HeaderOf(block) : nullptr;
    void* grown = std::realloc(raw, size + kLuaBlockHeaderSize);
    if (!grown)
    {
        if (L)
            luaD_breakrun(L, LUA_ERRMEM);
        return nullptr;
    }
    void** header = static_cast<void**>(grown);
    *header = nullptr;
    return header + 1;
}

void Release(void* block)
{
    if (block)
        std::free(HeaderOf(block));
}
} // namespace

void* LuaMemoryPatchRealloc(lua_State* L, void* block, size_t size)
{
    if (size == 0)
    {
        Release(block);
        return nullptr;
    }
    return HeapResize(L, block, size);
}

void* LuaMemoryPatchReallocVector(lua_State* L, void* block, size_t size)
{
    if (size == 0)
    {
        Release(block);
        return nullptr;
    }
    return HeapResize(L, block, size);
}
