#include "Core/VM/Lua/lgc.h"

#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

void CollectOnClose(lua_State* L, bool)
{
    for (int t = 0; t <= L->last_tag; t++)
        L->TMtable[t].collected = nullptr;
    luaS_freeall(L);
    while (L->roottable)
    {
        Hash* next = L->roottable->next;
        luaH_free(L, L->roottable);
        L->roottable = next;
    }
    while (L->rootproto)
    {
        Proto* next = L->rootproto->next;
        luaF_freeproto(L, L->rootproto);
        L->rootproto = next;
    }
    while (L->rootcl)
    {
        Closure* next = L->rootcl->next;
        luaF_freeclosure(L, L->rootcl);
        L->rootcl = next;
    }
}
