#include "Core/VM/Lua/lstring.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"

#include <cstring>
#include <initializer_list>

// Tables stop doubling here.
static constexpr int kMaxStringTableSize = 1 << 30;

void luaS_init(lua_State* L)
{
    L->strt.hash = luaM_newvector(L, 1, TString*);
    L->udt.hash = luaM_newvector(L, 1, TString*);
    L->nblocks += 2 * sizeof(TString*);
    L->strt.size = L->udt.size = 1;
    L->strt.nuse = L->udt.nuse = 0;
    L->strt.hash[0] = L->udt.hash[0] = nullptr;
}

// 32-bit arithmetic throughout, so that traversal orders match the original platform.
lu_hash luaS_hash(const char* s, size_t l)
{
    lu_hash h = static_cast<lu_hash>(l);
    size_t step = (l >> 5) | 1;
    for (; l >= step; l -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(*(s++)));
    return h;
}

void luaS_resize(lua_State* L, stringtable* tb, int newsize)
{
    TString** newhash = luaM_newvector(L, newsize, TString*);
    for (int i = 0; i < newsize; i++)
        newhash[i] = nullptr;
    bool isudata = tb == &L->udt;
    for (int i = 0; i < tb->size; i++)
    {
        TString* p = tb->hash[i];
        while (p)
        {
            TString* next = p->nexthash;
            lu_hash h = isudata ? IntPoint(p->u.d.value) : p->u.s.hash;
            int h1 = static_cast<int>(h & static_cast<lu_hash>(newsize - 1));
            p->nexthash = newhash[h1];
            newhash[h1] = p;
            p = next;
        }
    }
    luaM_freevector(L, tb->hash);
    L->nblocks += (newsize - tb->size) * sizeof(TString*);
    tb->size = newsize;
    tb->hash = newhash;
}

static void newentry(lua_State* L, stringtable* tb, TString* ts, int h)
{
    ts->nexthash = tb->hash[h];
    tb->hash[h] = ts;
    tb->nuse++;
    if (tb->nuse > static_cast<lu_hash>(tb->size) && tb->size < kMaxStringTableSize)
        luaS_resize(L, tb, tb->size * 2);
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l)
{
    lu_hash h = luaS_hash(str, l);
    int h1 = static_cast<int>(h & static_cast<lu_hash>(L->strt.size - 1));
    for (TString* ts = L->strt.hash[h1]; ts; ts = ts->nexthash)
    {
        if (ts->len == l && std::memcmp(str, ts->str, l) == 0)
            return ts;
    }
    TString* ts = static_cast<TString*>(luaM_malloc(L, sizestring(l)));
    ts->marked = 0;
    ts->nexthash = nullptr;
    ts->len = l;
    ts->u.s.hash = h;
    ts->u.s.constindex = 0;
    std::memcpy(ts->str, str, l);
    ts->str[l] = 0;
    L->nblocks += sizestring(l);
    L->stringbytes += sizestring(l);
    newentry(L, &L->strt, ts, h1);
    return ts;
}

TString* luaS_newudata(lua_State* L, size_t s, void* udata)
{
    TString* ts = static_cast<TString*>(luaM_malloc(L, sizeudata(s)));
    ts->marked = 0;
    ts->nexthash = nullptr;
    ts->len = s;
    ts->u.d.tag = 0;
    // Without a pointer the payload is the block itself, so every such datum is distinct.
    ts->u.d.value = (udata == nullptr) ? static_cast<void*>(ts + 1) : udata;
    L->nblocks += sizeudata(s);
    int h1 = static_cast<int>(IntPoint(ts->u.d.value) & static_cast<lu_hash>(L->udt.size - 1));
    newentry(L, &L->udt, ts, h1);
    return ts;
}

TString* luaS_createudata(lua_State* L, void* udata, int tag)
{
    int h1 = static_cast<int>(IntPoint(udata) & static_cast<lu_hash>(L->udt.size - 1));
    for (TString* ts = L->udt.hash[h1]; ts; ts = ts->nexthash)
    {
        if (udata == ts->u.d.value && (tag == ts->u.d.tag || tag == LUA_ANYTAG))
            return ts;
    }
    TString* ts = luaS_newudata(L, 0, udata);
    if (tag != LUA_ANYTAG)
        ts->u.d.tag = tag;
    return ts;
}

TString* luaS_new(lua_State* L, const char* str)
{
    return luaS_newlstr(L, str, std::strlen(str));
}

TString* luaS_newfixed(lua_State* L, const char* str)
{
    TString* ts = luaS_new(L, str);
    if (ts->marked == 0)
        ts->marked = FIXMARK;
    return ts;
}

void luaS_freeall(lua_State* L)
{
    for (stringtable* tb : {&L->strt, &L->udt})
    {
        bool isudata = tb == &L->udt;
        for (int i = 0; i < tb->size; i++)
        {
            TString* p = tb->hash[i];
            while (p)
            {
                TString* next = p->nexthash;
                size_t size = isudata ? sizeudata(p->len) : sizestring(p->len);
                L->nblocks -= size;
                if (!isudata)
                    L->stringbytes -= size;
                luaM_free(L, p);
                p = next;
            }
            tb->hash[i] = nullptr;
        }
        tb->nuse = 0;
        L->nblocks -= tb->size * sizeof(TString*);
        luaM_freevector(L, tb->hash);
        tb->hash = nullptr;
        tb->size = 0;
    }
}
