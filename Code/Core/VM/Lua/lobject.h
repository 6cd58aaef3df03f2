// Script values and the collectable objects behind them.
#pragma once

#include "Core/VM/Lua/llimits.h"
#include "Core/VM/Lua/lua.h"

#include <cstddef>
#include <cstdint>

struct TString;
struct Closure;
struct Hash;
struct CallInfo;

union Value
{
    TString* ts;
    Closure* cl;
    Hash* a;
    CallInfo* i;
    Number n;
};

// A script value: a 32-bit type tag followed by its payload.
struct lua_TObject
{
    int32_t ttype;
    // No part of the value, and copies leave it behind: the numeric for loop keeps its index
    // and step here as integers too (see op_forloop in lvm.cpp), and a table node's key the
    // link of its chain (see nextnode in ltable.h). Unused in every other slot.
    int32_t forinteger;
    Value value;
};
typedef lua_TObject TObject;
typedef TObject* StkId;

#define ttype(o) ((o)->ttype)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) ((o)->value.ts)
#define clvalue(o) ((o)->value.cl)
#define hvalue(o) ((o)->value.a)
#define infovalue(o) ((o)->value.i)
#define svalue(o) (tsvalue(o)->str)

// Copies field by field. The interpreter writes a tag and a payload with separate stores;
// reading them back with one wide load would wait for both stores to leave the processor.
inline void setobj(TObject* to, const TObject* from)
{
    to->value = from->value;
    to->ttype = from->ttype;
}

inline void setnilvalue(TObject* o)
{
    o->ttype = LUA_TNIL;
}
inline void setfalsevalue(TObject* o)
{
    o->ttype = LUA_TFALSE;
}
inline void setnvalue(TObject* o, Number n)
{
    o->ttype = LUA_TNUMBER;
    o->value.n = n;
}

// Strings and user data share one record; user data keep their tag and pointer.
// A link of a chain of the string or user data table (see luaS_target in lstring.h): the address
// of the object it leads to, with, on 64-bit platforms, a few bits of that string's bucket
// hash and whether another object may follow it in the bits no address of the process uses.
using StringLink = uintptr_t;

// The header takes 28 bytes on 64-bit platforms, so that the text starts there: the length
// is 32 bits wide (no block reaches 4 GiB, see LuaMemoryPatch.cpp), and a user datum's
// pointer and tag take the place of a string's three hashes.
struct TString
{
    StringLink nexthash;
    uint32_t len;
    int32_t marked;
    union
    {
        struct
        {
            lu_hash bucket; // where it sits in the string table (luaS_bucket)
            int constindex; // hint for the compiler's constant reuse
            // Where the string goes in script tables (luaS_hash), made when it first becomes
            // a key; 0 until then (a text whose hash is 0 has it made again each time), as a
            // lookup cannot find a string in no table wherever it looks.
            lu_hash hash;
        } s;
        // Packed so that the text follows the tag; the pointer still lies on its 8-byte
        // boundary, as the record does.
        struct __attribute__((packed))
        {
            void* value;
            int tag;
        } d;
    } u;
    char str[]; // the text follows, with its terminator
};
static_assert(sizeof(void*) != 8 || offsetof(TString, str) == 28,
              "a string's text follows its 28-byte header");
static_assert(offsetof(TString, u) % alignof(void*) == 0, "a user datum's pointer lies on its boundary");

// String marks: 0 unmarked, 1 marked by a collection, 2 fixed, 3 on reserved words.
inline constexpr int FIXMARK = 2;
inline constexpr int RESERVEDMARK = 3;

struct LocVar
{
    TString* varname;
    int startpc;
    int endpc;
};

struct Proto
{
    Number* knum;
    int nknum;
    TString** kstr;
    int nkstr;
    Proto** kproto;
    int nkproto;
    Instruction* code;
    int ncode;
    Instruction* fused; // the copy the interpreter runs, made at the first call (lvmfuse.h)
    short numparams;
    short is_vararg;
    short maxstacksize;
    int32_t marked; // wider than the original 16 bits, so that counts cannot wrap
    Proto* next;
    int* lineinfo;
    int nlineinfo;
    LocVar* locvars;
    int nlocvars;
    int lineDefined;
    TString* source;
};

struct Closure
{
    union
    {
        lua_CFunction c;
        Proto* l;
    } f;
    Closure* mark;         // its own address when unmarked
    unsigned int listslot; // its place in the state's closures (lobjectlist.h)
    short isC;
    short nupvalues;
    TObject upvalue[];
};

// The link to the next node of the chain lives in the key's spare word (nextnode in ltable.h),
// so that a node takes 32 bytes.
struct Node
{
    TObject key;
    TObject val;
};

// A table keeps its entries in one of two forms. Nodes: the vector of key and value pairs.
// Slots: while every key is a whole number that sits in its own place (key i in place i),
// as an array filled in order has it, only the values are kept, 16 bytes each, followed
// by a bit a place telling a place that holds a key (live or dead) from a free one. The
// slots are the node vector with the keys left out: the same places, the same free place,
// so the layout and the `next` order are those the nodes would have. A table leaves the
// slot form for good when a key that does not fit comes (ltable.cpp).
struct Hash
{
    Node* node; // null in the slot form
    int htag;
    int size; // places in either form, a power of two
    union
    {
        Node* firstfree; // nodes
        TObject* slots;  // slots: the values, then the key bits (ltable.h)
    };
    Hash* mark;            // its own address when unmarked
    unsigned int listslot; // its place in the state's tables (lobjectlist.h)
    int freeslot;          // slots: the place of the free pointer
};

// Record of an active call; the function's stack slot holds a mark pointing here.
struct CallInfo
{
    Closure* func;
    const Instruction** pc; // the interpreter's pc while it runs, null otherwise
    int lastpc;             // for the line hook, set by its first report
    int line;
};

extern const TObject luaO_nilobject;
extern const TObject luaO_falseobject;
extern const char* const luaO_typenames[];

inline const char* luaO_typename(const TObject* o)
{
    return ttype(o) == LUA_TMARK ? luaO_typenames[LUA_TFUNCTION] : luaO_typenames[ttype(o)];
}

lu_hash luaO_power2(lu_hash n);
char* luaO_openspace(lua_State* L, size_t n);

// Raw equality: strings are interned, so every collectable value compares by identity.
inline int luaO_equalObj(const TObject* t1, const TObject* t2)
{
    if (ttype(t1) != ttype(t2))
        return 0;
    switch (ttype(t1))
    {
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TSTRING:
    case LUA_TUSERDATA:
        return tsvalue(t1) == tsvalue(t2);
    case LUA_TTABLE:
        return hvalue(t1) == hvalue(t2);
    case LUA_TFUNCTION:
        return clvalue(t1) == clvalue(t2);
    default: // nil and false have a single value each
        return 1;
    }
}
// Decimal numbers only, with optional surrounding blanks.
int luaO_str2d(const char* s, Number* result);
void luaO_number2str(Number n, char* buffer);
[[noreturn]] void luaO_verror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void luaO_chunkid(char* out, const char* source, int len);

inline constexpr int kNumberBufferSize = 32;
