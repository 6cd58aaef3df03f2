#include "Core/VM/Lua/ltable.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
    if (isslotform(t))
    {
        if (ttype(key) == LUA_TNIL)
            lua_error(L, "table index is nil");
        return &luaO_nilobject; // slots hold number keys only
    }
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

int luaH_next(lua_State* L, const Hash* t, const TObject* key)
{
    int i;
    if (ttype(key) == LUA_TNIL)
        i = 0;
    else
    {
        const TObject* v = luaH_get(L, t, key);
        if (v == &luaO_nilobject)
            lua_error(L, "invalid key for `next'");
        if (isslotform(t))
            i = static_cast<int>(v - t->slots) + 1;
        else
            i = static_cast<int>(
                    (reinterpret_cast<const char*>(v) - reinterpret_cast<const char*>(&t->node[0].val)) /
                    static_cast<ptrdiff_t>(sizeof(Node))) +
                1;
    }
    for (; i < t->size; i++)
    {
        if (ttype(luaH_valat(t, i)) != LUA_TNIL)
            return i;
    }
    return -1;
}

void luaH_clearat(Hash* t, int i)
{
    if (isslotform(t))
    {
        setnilvalue(&t->slots[i]);
        slotkeybits(t)[i >> 5] &= ~(1u << (i & 31));
        return;
    }
    setnilvalue(&t->node[i].key);
    setnilvalue(&t->node[i].val);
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

namespace
{
// Empty slot vectors shared by every new small table until its first store, so that a table
// that is made and then given named fields takes no vector it would give up at once.
template <int N>
struct EmptySlots
{
    TObject slots[N];
    uint32_t bits[(N + 63) / 64 * 2];
    Number zerokey;
    constexpr EmptySlots() : slots{}, bits{}, zerokey(0)
    {
        for (TObject& slot : slots)
        {
            slot.ttype = LUA_TNIL;
            slot.forinteger = 0;
            slot.value.n = 0;
        }
    }
};
static_assert(offsetof(EmptySlots<4>, bits) == 4 * sizeof(TObject) &&
                  offsetof(EmptySlots<4>, zerokey) == 4 * sizeof(TObject) + sizeof(Number) &&
                  sizeof(EmptySlots<64>) == 64 * sizeof(TObject) + 2 * sizeof(Number),
              "the layout of slotkeybits and slotzerokey");

constinit EmptySlots<4> empty4;
constinit EmptySlots<8> empty8;
constinit EmptySlots<16> empty16;
constinit EmptySlots<32> empty32;
constinit EmptySlots<luaH_largestsharedempty> empty64;

TObject* sharedemptyslots(int size)
{
    switch (size)
    {
    case 4:
        return empty4.slots;
    case 8:
        return empty8.slots;
    case 16:
        return empty16.slots;
    case 32:
        return empty32.slots;
    case luaH_largestsharedempty:
        return empty64.slots;
    default:
        return nullptr;
    }
}

bool sharesemptyslots(const Hash* t)
{
    return t->size <= luaH_largestsharedempty && t->slots == sharedemptyslots(t->size);
}

// The bytes the table's vector takes, in either form.
size_t vectorbytes(const Hash* t)
{
    if (!isslotform(t))
        return static_cast<size_t>(t->size) * sizeof(Node);
    return sharesemptyslots(t) ? 0 : slotvectorbytes(t->size);
}

// A large vector's new half is fresh memory, which the clearing touches page by page: in
// pages of 2 MB the kernel takes one fault where it would take 512.
void askforlargepages(void* block, size_t bytes)
{
#if defined(__linux__)
    constexpr size_t kLargePage = size_t{2} << 20;
    if (bytes < 4 * kLargePage)
        return;
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void clearslots(TObject* slots, int from, int to)
{
    for (int i = from; i < to; i++)
        setnilvalue(&slots[i]);
}

// The key bits after a rehash: the live entries keep their keys; dead keys and the pending
// one are dropped, as a rehash of the nodes drops them. Values can lie only in the places
// below filled (a doubled vector holds none in its new half); each word of bits is made
// whole from its 32 places, as every pass over a large vector costs a trip through memory.
void setlivekeybits(Hash* t, int filled)
{
    uint32_t* bits = slotkeybits(t);
    const TObject* slots = t->slots;
    for (int w = 0; w < slotkeywords(t->size); w++)
    {
        int first = w * 32;
        int last = std::min(first + 32, filled);
        uint32_t word = 0;
        for (int i = first; i < last; i++)
            word |= static_cast<uint32_t>(ttype(&slots[i]) != LUA_TNIL) << (i - first);
        bits[w] = word;
    }
}

// The free pointer where the nodes would leave it: at the highest free place.
void settopfreeslot(Hash* t)
{
    int i = t->size - 1;
    while (i > 0 && slotholdskey(t, static_cast<lu_hash>(i)))
        i--;
    t->freeslot = i;
}

// A cleared slot vector of size places: nil values, no keys.
TObject* newslotvector(lua_State* L, int size)
{
    auto* slots = static_cast<TObject*>(LuaMemoryPatchReallocVector(L, nullptr, slotvectorbytes(size)));
    clearslots(slots, 0, size);
    auto* bits = reinterpret_cast<uint32_t*>(slots + size);
    for (int w = 0; w < slotkeywords(size); w++)
        bits[w] = 0;
    *(reinterpret_cast<Number*>(slots + size) + (slotkeywords(size) + 1) / 2) = 0;
    L->nblocks += slotvectorbytes(size);
    return slots;
}

// A slot vector of its own for a table that shares the empty one.
void ownslots(lua_State* L, Hash* t)
{
    if (sharesemptyslots(t))
        t->slots = newslotvector(L, t->size);
}

// The node vector the slots stand for: the same places, keys and free pointer.
void leaveslotform(lua_State* L, Hash* t)
{
    int size = t->size;
    Node* nodes = luaM_newvector(L, static_cast<size_t>(size), Node);
    for (int i = 0; i < size; i++)
    {
        Node* n = &nodes[i];
        luaH_keyat(t, i, &n->key);
        setobj(&n->val, &t->slots[i]);
        setnextnode(n, nullptr);
    }
    L->nblocks -= vectorbytes(t);
    if (!sharesemptyslots(t))
        luaM_freevector(L, t->slots);
    t->node = nodes;
    t->firstfree = &nodes[t->freeslot];
    L->nblocks += static_cast<size_t>(size) * sizeof(Node);
}

// The place of a new number key that the slot form can keep: its main place, free, which
// is its own place or place 0.
bool slotplace(const Hash* t, const TObject* key, int* place)
{
    if (ttype(key) != LUA_TNUMBER)
        return false;
    Number n = nvalue(key);
    lu_hash h = luaH_hashnum(n);
    lu_hash main = h & static_cast<lu_hash>(t->size - 1);
    if (main != 0 && (main != h || static_cast<Number>(static_cast<int32_t>(h)) != n))
        return false;
    if (slotholdskey(t, main))
        return false; // it would chain
    *place = static_cast<int>(main);
    return true;
}
} // namespace

Hash* luaH_new(lua_State* L, int size)
{
    ReserveVectorRoom(L, L->tables);
    Hash* t = luaM_new(L, Hash);
    t->htag = LUA_TTABLE;
    AddToObjectList(L->tables, t);
    t->mark = t;
    t->node = nullptr;
    L->nblocks += sizeof(Hash);
    lu_hash places = luaO_power2(static_cast<lu_hash>(size));
    if (places > static_cast<lu_hash>(MAX_INT))
        lua_error(L, "table overflow");
    int wanted = static_cast<int>(places);
    // A shared empty vector first, so that the table is whole should the allocation fail.
    t->size = wanted <= luaH_largestsharedempty ? wanted : luaH_largestsharedempty;
    t->slots = sharedemptyslots(t->size);
    t->freeslot = t->size - 1;
    if (wanted > luaH_largestsharedempty)
    {
        t->slots = newslotvector(L, wanted);
        t->size = wanted;
        t->freeslot = wanted - 1;
    }
    return t;
}

void luaH_free(lua_State* L, Hash* t)
{
    L->nblocks -= sizeof(Hash) + vectorbytes(t);
    if (!isslotform(t))
        luaM_freevector(L, t->node);
    else if (!sharesemptyslots(t))
        luaM_freevector(L, t->slots);
    luaM_free(L, t);
}

static int numuse(const Hash* t)
{
    int realuse = 0;
    for (int i = 0; i < t->size; i++)
        if (ttype(luaH_valat(t, i)) != LUA_TNIL)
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

// The rehash of the slot form, ending where the rehash of its nodes would: every live key
// stays in its place, dead keys and the pending one go, and the free pointer is set at the
// highest free place. False, with nothing done, when the table halves and a live key lies
// in the upper half, where it would meet a key of the lower one.
namespace
{
// The live entries of the slot form, counted in the same pass that notes the places that
// hold a key without a value (dead keys and the pending one), up to kNotedPlaces of them: the
// key bits after a rehash are the old ones without those, so that few of them spare a second
// pass over the whole vector.
constexpr int kNotedPlaces = 4;
struct SlotCount
{
    int live = 0;
    int keyless = 0; // places with a key and no value
    int noted[kNotedPlaces];
};

SlotCount countslots(const Hash* t)
{
    SlotCount count;
    const uint32_t* bits = slotkeybits(t);
    for (int w = 0; w < slotkeywords(t->size); w++)
    {
        int first = w * 32;
        int last = std::min(first + 32, t->size);
        uint32_t live = 0;
        for (int i = first; i < last; i++)
            live |= static_cast<uint32_t>(ttype(&t->slots[i]) != LUA_TNIL) << (i - first);
        count.live += std::popcount(live);
        for (uint32_t keyless = bits[w] & ~live; keyless != 0; keyless &= keyless - 1)
        {
            if (count.keyless < kNotedPlaces)
                count.noted[count.keyless] = first + std::countr_zero(keyless);
            count.keyless++;
        }
    }
    return count;
}
} // namespace

static bool rehashslots(lua_State* L, Hash* t)
{
    int oldsize = t->size;
    SlotCount count = countslots(t);
    int nelems = count.live;
    long long size = oldsize;
    bool zerokeymoves = false;
    if (nelems >= oldsize - oldsize / 4)
    {
        size = static_cast<long long>(oldsize) * 2;
        // Place 0's key goes to place 0 or to place oldsize of the doubled table; only the
        // number oldsize itself is at home there.
        if (ttype(&t->slots[0]) != LUA_TNIL &&
            (luaH_hashnum(*slotzerokey(t)) & static_cast<lu_hash>(size - 1)) != 0)
        {
            if (*slotzerokey(t) != oldsize)
                return false;
            zerokeymoves = true;
        }
    }
    else if (nelems <= oldsize / 4 && oldsize > MINPOWER2)
    {
        size = oldsize / 2;
        for (int i = static_cast<int>(size); i < oldsize; i++)
            if (ttype(&t->slots[i]) != LUA_TNIL)
                return false;
    }
    if (size > MAX_INT)
        lua_error(L, "table overflow");
    Number zerokey = *slotzerokey(t); // its word moves with the size
    // The old key bits serve when the vector keeps its size or doubles and few places lose
    // their keys; after a doubling they move from the new half to behind it.
    bool keepbits = size >= oldsize && count.keyless <= kNotedPlaces;
    if (size != oldsize)
    {
        size_t oldbytes = slotvectorbytes(oldsize);
        size_t bytes = slotvectorbytes(static_cast<int>(size));
        t->slots = static_cast<TObject*>(LuaMemoryPatchReallocVector(L, t->slots, bytes));
        t->size = static_cast<int>(size);
        if (size > oldsize)
            askforlargepages(t->slots, bytes);
        if (keepbits)
        {
            uint32_t* bits = slotkeybits(t);
            int oldwords = slotkeywords(oldsize);
            std::memcpy(bits, t->slots + oldsize, static_cast<size_t>(oldwords) * sizeof(uint32_t));
            for (int w = oldwords; w < slotkeywords(t->size); w++)
                bits[w] = 0;
        }
        clearslots(t->slots, oldsize, t->size); // over the old key bits too
        L->nblocks += bytes;
        L->nblocks -= oldbytes;
    }
    *slotzerokey(t) = zerokey;
    if (keepbits)
    {
        for (int k = 0; k < count.keyless; k++)
            slotkeybits(t)[count.noted[k] >> 5] &= ~(1u << (count.noted[k] & 31));
    }
    else
        setlivekeybits(t, std::min(oldsize, t->size));
    if (zerokeymoves)
    {
        setobj(&t->slots[oldsize], &t->slots[0]);
        setnilvalue(&t->slots[0]);
        *slotzerokey(t) = 0;
        slotkeybits(t)[0] &= ~1u;
        slotkeybits(t)[oldsize >> 5] |= 1u << (oldsize & 31);
    }
    settopfreeslot(t);
    return true;
}

// pending is the key whose insertion ran out of room; it is no dead key.
static void rehash(lua_State* L, Hash* t, const TObject* pending)
{
    if (isslotform(t))
    {
        if (rehashslots(L, t))
            return;
        leaveslotform(L, t);
    }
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
    // The store that fills an array: a new whole number in its own free place. The free
    // pointer, at a free place, moves only when that place is the one taken.
    if (ttype(key) == LUA_TNUMBER && isslotform(t))
    {
        Number n = nvalue(key);
        lu_hash h = luaH_hashnum(n);
        if (h - 1 < static_cast<lu_hash>(t->size - 1) && static_cast<Number>(static_cast<int32_t>(h)) == n)
        {
            TObject* slot = &t->slots[h];
            if (ttype(slot) != LUA_TNIL || slotholdskey(t, h))
                return slot;
            if (t->freeslot != static_cast<int>(h) && !sharesemptyslots(t))
            {
                slotkeybits(t)[h >> 5] |= 1u << (h & 31);
                return slot;
            }
        }
    }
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
    if (isslotform(t))
    {
        if (ttype(key) == LUA_TNIL)
            lua_error(L, "table index is nil");
        leaveslotform(L, t); // only number keys fit the slots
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
    if (isslotform(t))
    {
        int place;
        if (slotplace(t, key, &place))
        {
            ownslots(L, t);
            slotkeybits(t)[place >> 5] |= 1u << (place & 31);
            if (place == 0)
                *slotzerokey(t) = nvalue(key);
            // The free pointer moves as it does over the nodes.
            for (;;)
            {
                if (!slotholdskey(t, static_cast<lu_hash>(t->freeslot)))
                    return &t->slots[place];
                else if (t->freeslot == 0)
                    break;
                else
                    t->freeslot--;
            }
            rehash(L, t, key);
            return luaH_set(L, t, key);
        }
        leaveslotform(L, t);
    }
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

// A count read from a field n or a key beyond the range of an int saturates; NaN counts nothing.
static int SaturatedCount(Number count)
{
    if (!(count == count))
        return 0;
    if (count >= static_cast<Number>(INT_MAX))
        return INT_MAX;
    if (count <= static_cast<Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(count);
}

int luaH_getn(lua_State* L, const Hash* t)
{
    const TObject* value = luaH_getstr(t, luaS_new(L, "n"));
    if (ttype(value) == LUA_TNUMBER)
        return SaturatedCount(nvalue(value));
    if (isslotform(t))
    {
        Number max = 0;
        for (int i = t->size - 1; i > 0; i--)
            if (ttype(&t->slots[i]) != LUA_TNIL)
            {
                max = i;
                break;
            }
        if (ttype(&t->slots[0]) != LUA_TNIL && *slotzerokey(t) > max)
            max = *slotzerokey(t);
        return SaturatedCount(max);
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
    return SaturatedCount(max);
}
