// The auxiliary library: argument checks and string buffers for native functions.
#pragma once

#include "Core/VM/Lua/lua.h"

#include <cstddef>

struct luaL_reg
{
    const char* name;
    lua_CFunction func;
};

// n is the number of entries in l; the luaL_openl macro below works it out from the array.
void luaL_openlib(lua_State* L, const luaL_reg* l, int n);
[[noreturn]] void luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len);
const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len);
double luaL_check_number(lua_State* L, int numArg);
double luaL_opt_number(lua_State* L, int numArg, double def);

void luaL_checkstack(lua_State* L, int space, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);

[[noreturn]] void luaL_verror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int luaL_findstring(const char* name, const char* const list[]);

// luaL_argerror does not return, so the code after a call may rely on cond being true.
inline void luaL_arg_check(lua_State* L, bool cond, int numarg, const char* extramsg)
{
    if (!cond)
        luaL_argerror(L, numarg, extramsg);
}
inline const char* luaL_check_string(lua_State* L, int n)
{
    return luaL_check_lstr(L, n, nullptr);
}
inline const char* luaL_opt_string(lua_State* L, int n, const char* d)
{
    return luaL_opt_lstr(L, n, d, nullptr);
}
int luaL_check_int(lua_State* L, int n);
long luaL_check_long(lua_State* L, int n);
int luaL_opt_int(lua_State* L, int n, int d);
long luaL_opt_long(lua_State* L, int n, long d);
// The argument a must be a real array, since a pointer would give a wrong count. The list
// therefore needs no closing null entry.
#define luaL_openl(L, a) luaL_openlib(L, a, static_cast<int>(sizeof(a) / sizeof(a[0])))

// A string being built on the stack; pieces are merged so that few stay pending.
inline constexpr int LUAL_BUFFERSIZE = 512;

struct luaL_Buffer
{
    // It marks the next free byte, so p - buffer bytes are waiting.
    char* p; // current position in buffer
    int level;
    lua_State* L;
    char buffer[LUAL_BUFFERSIZE];
};

char* luaL_prepbuffer(luaL_Buffer* B);
inline void luaL_putchar(luaL_Buffer* B, char c)
{
    // The test comes before the store because p may rest one past the last byte: after 512
    // characters room has to be made before the next is written.
    if (B->p >= B->buffer + LUAL_BUFFERSIZE)
        luaL_prepbuffer(B);
    *B->p++ = c;
}
// There is no bound check here: the caller has already written n bytes at p, and they must fit in
// the space left.
inline void luaL_addsize(luaL_Buffer* B, size_t n)
{
    B->p += n;
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addvalue(luaL_Buffer* B);
void luaL_pushresult(luaL_Buffer* B);
