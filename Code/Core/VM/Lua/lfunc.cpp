/*
 * Makes and frees function prototypes and closures, keeping the collector's lists and the byte
 * count L->nblocks in step with them. A prototype is linked at once by luaF_newproto, but its
 * bytes enter nblocks only when luaF_protook fixes the code length. Freeing subtracts a freshly
 * computed size, so the counts must not change in between.
 */
#include "Core/VM/Lua/lfunc.h"

#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lvmfuse.h"

Closure* luaF_newclosure(lua_State* L, int nelems)
{
    // Room in the list is made before the block is allocated, so a failure to grow it cannot
    // strand a new closure.
    ReserveVectorRoom(L, L->closures);
    Closure* c = static_cast<Closure*>(luaM_malloc(L, sizeclosure(nelems)));
    AddToObjectList(L->closures, c);
    c->mark = c;
    c->nupvalues = static_cast<short>(nelems);
    L->nblocks += sizeclosure(nelems);
    return c;
}

Proto* luaF_newproto(lua_State* L)
{
    Proto* f = luaM_new(L, Proto);
    f->knum = nullptr;
    f->nknum = 0;
    f->kstr = nullptr;
    f->nkstr = 0;
    f->kproto = nullptr;
    f->nkproto = 0;
    f->code = nullptr;
    f->ncode = 0;
    f->fused = nullptr;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->marked = 0;
    f->lineinfo = nullptr;
    f->nlineinfo = 0;
    f->nlocvars = 0;
    f->locvars = nullptr;
    f->lineDefined = 0;
    f->source = nullptr;
    // Linked at once so that a compilation that fails leaves nothing unreachable.
    f->next = L->rootproto;
    L->rootproto = f;
    return f;
}

static size_t protosize(const Proto* f)
{
    return sizeof(Proto) + f->nknum * sizeof(Number) + f->nkstr * sizeof(TString*) +
           f->nkproto * sizeof(Proto*) + f->ncode * sizeof(Instruction) + f->nlocvars * sizeof(LocVar) +
           f->nlineinfo * sizeof(int);
}

void luaF_protook(lua_State* L, Proto* f, int pc)
{
    f->ncode = pc;
    L->nblocks += protosize(f);
}

void luaF_freeproto(lua_State* L, Proto* f)
{
    // An ncode of 0 marks a prototype that never reached luaF_protook, so its bytes were not
    // added.
    if (f->ncode > 0)
        L->nblocks -= protosize(f);
    luaM_freevector(L, f->code);
    luaV_freefusedcode(L, f);
    luaM_freevector(L, f->locvars);
    luaM_freevector(L, f->kstr);
    luaM_freevector(L, f->knum);
    luaM_freevector(L, f->kproto);
    luaM_freevector(L, f->lineinfo);
    luaM_free(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c)
{
    L->nblocks -= sizeclosure(c->nupvalues);
    luaM_free(L, c);
}

// The name of the local_number-th local active at pc, or null.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc)
{
    // Locals count from 1; a number below would be counted down past the smallest integer.
    if (local_number <= 0)
        return nullptr;
    // Entries must be in order of startpc, since the scan stops at the first that starts after pc.
    // With a live over 0 to 9, b over 2 to 5 and c over 6 to 9, local 2 at pc 7 is c, as b has
    // ended.
    for (int i = 0; i < f->nlocvars && f->locvars[i].startpc <= pc; i++)
    {
        if (pc < f->locvars[i].endpc)
        {
            local_number--;
            if (local_number == 0)
                return f->locvars[i].varname ? f->locvars[i].varname->str : nullptr;
        }
    }
    return nullptr;
}
