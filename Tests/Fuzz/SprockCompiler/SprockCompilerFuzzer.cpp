// Source text in: compiles it and runs what compiles, bounded; must never crash.
#include "../SprockFuzzCommon.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lundump.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = OpenFuzzState();
    int status = lua_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz");
    if (status == 0)
    {
        // Whatever the compiler makes, the chunk loader's checks must accept.
        if (!luaU_checkcode(clvalue(L->top - 1)->f.l, 0))
            std::abort();
        RunBounded(L);
    }
    lua_close(L);
    return 0;
}
