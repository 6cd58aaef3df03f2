// Precompiled chunks in: loads them and runs what loads, bounded; must never crash.
#include "../SprockFuzzCommon.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lzio.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = OpenFuzzState();
    ZIO z;
    luaZ_mopen(&z, reinterpret_cast<const char*>(data), size, "@fuzz");
    // The loader proper, as lua_dofile reaches it for a file starting with byte 27.
    if (luaD_protectedparser(L, &z, 1) == 0)
        RunBounded(L);
    lua_close(L);
    return 0;
}
