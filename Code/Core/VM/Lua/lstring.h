// Interned strings and user data.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lstate.h"

#include <cstddef>

inline size_t sizestring(size_t l)
{
    return offsetof(TString, str) + l + 1;
}

// The memory a user datum with a payload of s bytes takes.
inline size_t sizeudata(size_t s)
{
    return sizeof(TString) + s;
}

// The hash that places a string in script tables, and so fixes their traversal order.
lu_hash luaS_hash(const char* s, size_t l);
// The hash of the string table, which nothing but the table sees.
lu_hash luaS_bucket(const char* s, size_t l);
void luaS_hashkey(TString* ts);
// A string gets its key hash when it first goes into a script table: most strings never do,
// and a lookup of one that is in no table finds nothing wherever it looks.
inline void luaS_makekey(TString* ts)
{
    if (!ts->u.s.keyhashed)
        luaS_hashkey(ts);
}
inline int luaS_bucketof(const stringtable& tb, const TString* ts)
{
    return static_cast<int>(ts->u.s.bucket & static_cast<lu_hash>(tb.size - 1));
}
void luaS_init(lua_State* L);
void luaS_resize(lua_State* L, stringtable* tb, int newsize);
TString* luaS_newudata(lua_State* L, size_t s, void* udata);
TString* luaS_createudata(lua_State* L, void* udata, int tag);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);

// A piece of a string being made: the text is read, not kept.
struct StringPiece
{
    const char* text;
    size_t length;
};
// The string made of the pieces, total bytes in all. When the string table has it already,
// that one is returned, with no block taken and nothing copied; otherwise a new string is
// written straight from the pieces, with no buffer between them.
TString* luaS_newpieces(lua_State* L, const StringPiece* pieces, int n, size_t total);
// The text s of l bytes n times over, the same way.
TString* luaS_newrepeated(lua_State* L, const char* s, size_t l, size_t n);
TString* luaS_new(lua_State* L, const char* str);
TString* luaS_newfixed(lua_State* L, const char* str);
