// Tables: a node vector with chained scatter and a free pointer, as in Lua 4.0.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

inline Node* node(const Hash* t, int i)
{
    return &t->node[i];
}
inline TObject* key(Node* n)
{
    return &n->key;
}
inline TObject* val(Node* n)
{
    return &n->val;
}

// The chain link is the distance to the next node of the chain, 0 at its end: it stays right
// when the vector grows where it lies.
inline Node* nextnode(Node* n)
{
    int32_t distance = n->key.forinteger;
    return distance != 0 ? n + distance : nullptr;
}
inline const Node* nextnode(const Node* n)
{
    int32_t distance = n->key.forinteger;
    return distance != 0 ? n + distance : nullptr;
}
inline void setnextnode(Node* n, const Node* next)
{
    n->key.forinteger = next != nullptr ? static_cast<int32_t>(next - n) : 0;
}

Hash* luaH_new(lua_State* L, int nhash);
void luaH_free(lua_State* L, Hash* t);

// New tables of up to this many places share one empty slot vector of their size until
// their first store, which gives them their own (ltable.cpp).
inline constexpr int luaH_largestsharedempty = 64;

// The slot form (see Hash in lobject.h).
inline bool isslotform(const Hash* t)
{
    return t->node == nullptr;
}
inline const uint32_t* slotkeybits(const Hash* t)
{
    return reinterpret_cast<const uint32_t*>(t->slots + t->size);
}
inline uint32_t* slotkeybits(Hash* t)
{
    return reinterpret_cast<uint32_t*>(t->slots + t->size);
}
inline bool slotholdskey(const Hash* t, lu_hash i)
{
    return (slotkeybits(t)[i >> 5] >> (i & 31)) & 1u;
}
inline int slotkeywords(int size)
{
    return (size + 31) / 32;
}
// Place 0 is the main place of every number that hashes to a multiple of the size (the
// size itself, 0.5, -0, 1e10, ...): its key, whichever it is, follows the key bits.
inline Number* slotzerokey(Hash* t)
{
    return reinterpret_cast<Number*>(t->slots + t->size) + (slotkeywords(t->size) + 1) / 2;
}
inline const Number* slotzerokey(const Hash* t)
{
    return reinterpret_cast<const Number*>(t->slots + t->size) + (slotkeywords(t->size) + 1) / 2;
}

// A number key hashes as its truncation to a 32-bit long; values out of that range give
// what the original processor's conversion gives.
inline lu_hash luaH_hashnum(Number n)
{
    if (n >= -2147483648.0 && n < 2147483648.0)
        return static_cast<lu_hash>(static_cast<int32_t>(n));
    return 0x80000000u;
}

// The number truncated toward zero when that fits 64 bits, INT64_MIN otherwise (not a
// number too): what the processor's conversion gives, without a test of the range first.
inline int64_t luaH_truncate(Number n)
{
#if defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(n));
#else
    if (n >= -9223372036854775808.0 && n < 9223372036854775808.0)
        return static_cast<int64_t>(n);
    return INT64_MIN;
#endif
}

// The place of the slot form that only key can hold, a whole number from 1 to below the
// size (place i from 1 on holds key i); 0 when there is none.
inline lu_hash luaH_ownslot(const Hash* t, Number key)
{
    int64_t whole = luaH_truncate(key);
    if (static_cast<uint64_t>(whole) - 1 < static_cast<uint64_t>(t->size - 1) &&
        static_cast<Number>(whole) == key)
        return static_cast<lu_hash>(whole);
    return 0;
}

// The lookups return luaO_nilobject for a missing key; they are inline because the
// interpreter makes them for nearly every table access.
inline const TObject* luaH_getnum(const Hash* t, Number key)
{
    if (isslotform(t))
    {
        int64_t whole = luaH_truncate(key);
        // Within the size but not whole: a number whose truncation has its own place there
        // is at home in that place, where it is not. The test subtracts without a sign, so that
        // the conversion's INT64_MIN wraps to a place beyond every size.
        if (static_cast<uint64_t>(whole) - 1 < static_cast<uint64_t>(t->size - 1))
        {
            const TObject* slot = &t->slots[whole];
            if (static_cast<Number>(whole) == key && (ttype(slot) != LUA_TNIL || slotholdskey(t, whole)))
                return slot;
            return &luaO_nilobject;
        }
        if ((luaH_hashnum(key) & static_cast<lu_hash>(t->size - 1)) == 0 && slotholdskey(t, 0) &&
            *slotzerokey(t) == key)
            return &t->slots[0];
        return &luaO_nilobject;
    }
    lu_hash h = luaH_hashnum(key);
    const Node* n = &t->node[h & static_cast<lu_hash>(t->size - 1)];
    do
    {
        if (ttype(&n->key) == LUA_TNUMBER && nvalue(&n->key) == key)
            return &n->val;
        n = nextnode(n);
    } while (n);
    return &luaO_nilobject;
}

inline const TObject* luaH_getstr(const Hash* t, TString* key)
{
    if (isslotform(t))
        return &luaO_nilobject;
    const Node* n = &t->node[key->u.s.hash & static_cast<lu_hash>(t->size - 1)];
    do
    {
        if (ttype(&n->key) == LUA_TSTRING && tsvalue(&n->key) == key)
            return &n->val;
        n = nextnode(n);
    } while (n);
    return &luaO_nilobject;
}

// Keys other than numbers and strings; a nil key raises "table index is nil".
const TObject* luaH_getany(lua_State* L, const Hash* t, const TObject* key);

inline const TObject* luaH_get(lua_State* L, const Hash* t, const TObject* key)
{
    switch (ttype(key))
    {
    case LUA_TNUMBER:
        return luaH_getnum(t, nvalue(key));
    case LUA_TSTRING:
        return luaH_getstr(t, tsvalue(key));
    default:
        return luaH_getany(L, t, key);
    }
}

// The entries by place, 0 .. size - 1, in either form: the key (nil in a free place) and
// the value; clearing a place frees it.
inline void luaH_keyat(const Hash* t, int i, TObject* key)
{
    if (!isslotform(t))
        setobj(key, &t->node[i].key);
    else if (slotholdskey(t, static_cast<lu_hash>(i)))
        setnvalue(key, i == 0 ? *slotzerokey(t) : i);
    else
    {
        setnvalue(key, 0); // the payload too, so that copies of the key are whole values
        setnilvalue(key);
    }
}
inline TObject* luaH_valat(Hash* t, int i)
{
    return isslotform(t) ? &t->slots[i] : &t->node[i].val;
}
inline const TObject* luaH_valat(const Hash* t, int i)
{
    return isslotform(t) ? &t->slots[i] : &t->node[i].val;
}
void luaH_clearat(Hash* t, int i);

void luaH_remove(Hash* t, TObject* key);
// The value slot for key, made when missing; the caller stores into it.
TObject* luaH_set(lua_State* L, Hash* t, const TObject* key);
// The place of the first entry with a value after key (nil: from the start), -1 past the last.
int luaH_next(lua_State* L, const Hash* t, const TObject* key);
TObject* luaH_setint(lua_State* L, Hash* t, int key);
TObject* luaH_setstr(lua_State* L, Hash* t, TString* key);
const TObject* luaH_getglobal(lua_State* L, const char* name);
Node* luaH_mainposition(const Hash* t, const TObject* key);
int luaH_getn(lua_State* L, const Hash* t);

// The bytes of a slot vector of size places: the values, a word of key bits for each 32,
// the key of place 0.
inline size_t slotvectorbytes(int size)
{
    return static_cast<size_t>(size) * sizeof(TObject) +
           static_cast<size_t>((slotkeywords(size) + 1) / 2 + 1) * sizeof(Number);
}
