#include "Core/VM/Lua/ltable.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"

#include <climits>
#include <cmath>

Node* luaH_mainposition(const Hash* t, const TObject* key)
{
    lu_hash h;
    switch (ttype(key))
    {
    case LUA_TNUMBER:
        h = luaH_hashnum(nvalue(key));
        break;
    case LUA_TSTRING:
        h = tsvalue(key)->u.s.hash;
        break;
    case LUA_TUSERDATA:
        h = IntPoint(tsvalue(key));
        break;
    case LUA_TTABLE:
        h = IntPoint(hvalue(key));
        break;
    case LUA_TFUNCTION:
        h = IntPoint(clvalue(key));
        break;
    case LUA_TFALSE:
        h = 0;
        break;
    default:
        return nullptr; // nil is no key
    }
    return &t->node[h & static_cast<lu_hash>(t->size - 1)];
}

const TObject* luaH_getany(lua_State* L, const Hash* t, const TObject* key)
{
    Node* n = luaH_mainposition(t, key);
    if (!n)
        lua_error(L, "table index is nil");
    do
    {
        if (luaO_equalObj(key, &n->key))
            return &n->val;
        n = nextnode(n);
    } while (n);
    return &luaO_nilobject;
}

Node* luaH_next(lua_State* L, const Hash* t, const TObject* key)
{
    int i;
    if (ttype(key) == LUA_TNIL)
        i = 0;
    else
    {
        const TObject* v = luaH_get(L, t, key);
        if (v == &luaO_nilobject)
            lua_error(L, "invalid key for `next'");
        i = static_cast<int>(
                (reinterpret_cast<const char*>(v) - reinterpret_cast<const char*>(&t->node[0].val)) /
                static_cast<ptrdiff_t>(sizeof(Node))) +
            1;
    }
    for (; i < t->size; i++)
    {
        Node* n = node(t, i);
        if (ttype(val(n)) != LUA_TNIL)
            return n;
    }
    return nullptr;
}

// Dead keys that would keep an object alive become numbers with the same main position.
void luaH_remove(Hash* t, TObject* key)
{
    if (ttype(key) == LUA_TNUMBER || ttype(key) == LUA_TFALSE ||
        (ttype(key) == LUA_TSTRING && tsvalue(key)->len <= 30))
        return;
    Node* mp = luaH_mainposition(t, key);
    int n = static_cast<int>(mp - &t->node[0]);
    while (luaH_getnum(t, n) != &luaO_nilobject)
    {
        if (n >= MAX_INT - t->size)
            return;
        n += t->size;
    }
    ttype(key) = LUA_TNUMBER;
    nvalue(key) = n;
}

static void setnodevector(lua_State* L, Hash* t, long long size)
{
    if (size > MAX_INT)
        lua_error(L, "table overflow");
    t->node = luaM_newvector(L, static_cast<size_t>(size), Node);
    for (int i = 0; i < static_cast<int>(size); i++)
    {
        setnilvalue(&t->node[i].key);
        setnilvalue(&t->node[i].val);
        setnextnode(&t->node[i], nullptr);
    }
    L->nblocks += static_cast<unsigned long>((size - t->size) * static_cast<long long>(sizeof(Node)));
    t->size = static_cast<int>(size);
    t->firstfree = &t->node[size - 1];
}

Hash* luaH_new(lua_State* L, int size)
{
    ReserveVectorRoom(L, L->tables);
    Hash* t = luaM_new(L, Hash);
    t->htag = LUA_TTABLE;
    AddToObjectList(L->tables, t);
    t->mark = t;
    t->size = 0;
    t->node = nullptr;
    L->nblocks += sizeof(Hash);
    setnodevector(L, t, luaO_power2(static_cast<lu_hash>(size)));
    return t;
}

void luaH_free(lua_State* L, Hash* t)
{
    L->nblocks -= sizetable(t->size);
    luaM_freevector(L, t->node);
    luaM_free(L, t);
}

static int numuse(const Hash* t)
{
    int realuse = 0;
    for (int i = 0; i < t->size; i++)
        if (ttype(&t->node[i].val) != LUA_TNIL)
            realuse++;
    return realuse;
}

// Places a key known to be absent, as luaH_set does after its lookups find nothing.
static TObject* placenewkey(lua_State* L, Hash* t, const TObject* key);

// A doubling where every live entry sits in its own main position: each one's place in the
// twice larger vector is its old place or that place plus the old size, so none meets
// another and the vector can grow where it lies, moving the entries of the upper places.
// The layout is the one that inserting them anew in node order makes. Dead keys that carry
// counts, which leave the table through a walk, take the general path instead.
static bool growinplace(lua_State* L, Hash* t, const TObject* pending)
{
    int oldsize = t->size;
    for (int i = 0; i < oldsize; i++)
    {
        Node* n = node(t, i);
        if (ttype(val(n)) != LUA_TNIL)
        {
            if (luaH_mainposition(t, key(n)) != n)
                return false;
        }
        else if (ttype(key(n)) != LUA_TNIL && ttype(key(n)) != LUA_TNUMBER && ttype(key(n)) != LUA_TFALSE &&
                 !luaO_equalObj(key(n), pending))
            return false;
    }
    long long size = static_cast<long long>(oldsize) * 2;
    if (size > MAX_INT)
        lua_error(L, "table overflow");
    luaM_reallocvector(L, t->node, static_cast<size_t>(size), Node);
    L->nblocks += static_cast<unsigned long>(oldsize * static_cast<long long>(sizeof(Node)));
    t->size = static_cast<int>(size);
    for (int i = oldsize; i < t->size; i++)
    {
        setnilvalue(&t->node[i].key);
        setnilvalue(&t->node[i].val);
        setnextnode(&t->node[i], nullptr);
    }
    for (int i = 0; i < oldsize; i++)
    {
        Node* n = node(t, i);
        setnextnode(n, nullptr);
        if (ttype(val(n)) == LUA_TNIL)
            setnilvalue(key(n)); // a dead key or the pending one: neither is carried over
        else if (Node* mp = luaH_mainposition(t, key(n)); mp != n)
        {
            setobj(key(mp), key(n));
            setobj(val(mp), val(n));
            setnilvalue(key(n));
            setnilvalue(val(n));
        }
    }
    Node* free = &t->node[t->size - 1];
    while (ttype(&free->key) != LUA_TNIL)
        free--; // the upper half holds at most half the entries, so a free node lies above 0
    t->firstfree = free;
    return true;
}

// pending is the key whose insertion ran out of room; it is no dead key.
static void rehash(lua_State* L, Hash* t, const TObject* pending)
{
    int oldsize = t->size;
    Node* nold = t->node;
    int nelems = numuse(t);
    if (nelems >= oldsize - oldsize / 4)
    {
        if (growinplace(L, t, pending))
            return;
        setnodevector(L, t, static_cast<long long>(oldsize) * 2);
    }
    else if (nelems <= oldsize / 4 && oldsize > MINPOWER2)
        setnodevector(L, t, oldsize / 2);
    else
        setnodevector(L, t, oldsize);
    // Every live key is distinct and none is in the new vector yet, so each is placed
    // without the lookups of a store.
    for (int i = 0; i < oldsize; i++)
    {
        Node* old = nold + i;
        if (ttype(&old->val) != LUA_TNIL)
            setobj(placenewkey(L, t, &old->key), &old->val);
        else if (ttype(&old->key) != LUA_TNIL && !luaO_equalObj(&old->key, pending))
            ReleaseDroppedKey(L, t, &old->key); // a dead key leaves the table here
    }
    luaM_freevector(L, nold);
}

TObject* luaH_set(lua_State* L, Hash* t, const TObject* key)
{
    // Most stores find their key already there; dead keys count as there. A number or a
    // string that the lookup misses is in no node of its chain.
    if (ttype(key) == LUA_TNUMBER || ttype(key) == LUA_TSTRING)
    {
        const TObject* slot = luaH_get(L, t, key);
        if (slot != &luaO_nilobject)
            return const_cast<TObject*>(slot);
        if (ttype(key) == LUA_TSTRING)
            luaS_makekey(tsvalue(key));
        return placenewkey(L, t, key);
    }
    Node* mp = luaH_mainposition(t, key);
    if (!mp)
        lua_error(L, "table index is nil");
    Node* n = mp;
    do
    {
        if (luaO_equalObj(key, &n->key))
            return &n->val;
        n = nextnode(n);
    } while (n);
    return placenewkey(L, t, key);
}

static TObject* placenewkey(lua_State* L, Hash* t, const TObject* key)
{
    Node* mp = luaH_mainposition(t, key);
    if (ttype(&mp->key) != LUA_TNIL)
    {
        Node* othern;
        Node* n = t->firstfree;
        // The occupant moves out only when it is not in its own main position.
        if (mp > n && (othern = luaH_mainposition(t, &mp->key)) != mp)
        {
            while (nextnode(othern) != mp)
                othern = nextnode(othern);
            setnextnode(othern, n);
            Node* follower = nextnode(mp);
            *n = *mp;
            setnextnode(n, follower);
            setnextnode(mp, nullptr);
        }
        else
        {
            setnextnode(n, nextnode(mp));
            setnextnode(mp, n);
            mp = n;
        }
    }
    setobj(&mp->key, key); // the chain link stays
    for (;;)
    {
        if (ttype(&t->firstfree->key) == LUA_TNIL)
            return &mp->val;
        else if (t->firstfree == t->node)
            break;
        else
            (t->firstfree)--;
    }
    rehash(L, t, key);
    return luaH_set(L, t, key);
}

TObject* luaH_setint(lua_State* L, Hash* t, int key)
{
    TObject index;
    setnvalue(&index, key);
    return luaH_set(L, t, &index);
}

TObject* luaH_setstr(lua_State* L, Hash* t, TString* key)
{
    TObject index;
    ttype(&index) = LUA_TSTRING;
    tsvalue(&index) = key;
    return luaH_set(L, t, &index);
}

const TObject* luaH_getglobal(lua_State* L, const char* name)
{
    return luaH_getstr(L->gt, luaS_new(L, name));
}

int luaH_getn(lua_State* L, const Hash* t)
{
    const TObject* value = luaH_getstr(t, luaS_new(L, "n"));
    if (ttype(value) == LUA_TNUMBER)
    {
        // A field n out of the range of a count saturates; NaN counts nothing.
        Number count = nvalue(value);
        if (!(count == count))
            return 0;
        if (count >= static_cast<Number>(INT_MAX))
            return INT_MAX;
        if (count <= static_cast<Number>(INT_MIN))
            return INT_MIN;
        return static_cast<int>(count);
    }
    Number max = 0;
    int i = t->size;
    Node* n = t->node;
    while (i--)
    {
        if (ttype(key(n)) == LUA_TNUMBER && ttype(val(n)) != LUA_TNIL && nvalue(key(n)) > max)
            max = nvalue(key(n));
        n++;
    }
    return static_cast<int>(max);
}
