// The public interface of the Sprock language core (Lua 4.0 with a false value).
#pragma once

#include <cstddef>

#define LUA_VERSION "Lua 4.0"
#define LUA_COPYRIGHT "Copyright (C) 1994-2000 TeCGraf, PUC-Rio"
#define LUA_AUTHORS "W. Celes, R. Ierusalimschy & L. H. de Figueiredo"

inline constexpr int LUA_ANYTAG = -1;
inline constexpr int LUA_NOTAG = -2;
inline constexpr int LUA_MULTRET = -1;

inline constexpr int LUA_MINSTACK = 20;
inline constexpr int DEFAULT_STACK_SIZE = 1024;
// Slots beyond the stack size, handed to the error handler on overflow.
inline constexpr int LUA_EXTRA_STACK = 2 * LUA_MINSTACK;

inline constexpr int LUA_NOREF = -2;
inline constexpr int LUA_REFNIL = -1;
inline constexpr int LUA_REFFALSE = -2;
inline constexpr int LUA_REFREGISTRY = 0;

// Type tags; false sits at 2, every published tag from number on is one higher.
inline constexpr int LUA_TNONE = -1;
inline constexpr int LUA_TUSERDATA = 0;
inline constexpr int LUA_TNIL = 1;
inline constexpr int LUA_TFALSE = 2;
inline constexpr int LUA_TNUMBER = 3;
inline constexpr int LUA_TSTRING = 4;
inline constexpr int LUA_TTABLE = 5;
inline constexpr int LUA_TFUNCTION = 6;
inline constexpr int LUA_TMARK = 7;
inline constexpr int NUM_TAGS = 7;

inline constexpr int LUA_ERRRUN = 1;
inline constexpr int LUA_ERRFILE = 2;
inline constexpr int LUA_ERRSYNTAX = 3;
inline constexpr int LUA_ERRMEM = 4;
inline constexpr int LUA_ERRERR = 5;

#define LUA_ERRORMESSAGE "_ERRORMESSAGE"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

// State manipulation
lua_State* lua_open(int stacksize);
void lua_close(lua_State* L);

// Basic stack manipulation
int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int index);
void lua_pushvalue(lua_State* L, int index);
void lua_remove(lua_State* L, int index);
void lua_insert(lua_State* L, int index);
int lua_stackspace(lua_State* L);

// Access functions
int lua_type(lua_State* L, int index);
const char* lua_typename(lua_State* L, int t);
int lua_isnumber(lua_State* L, int index);
int lua_isstring(lua_State* L, int index);
int lua_iscfunction(lua_State* L, int index);
int lua_tag(lua_State* L, int index);

int lua_equal(lua_State* L, int index1, int index2);
int lua_lessthan(lua_State* L, int index1, int index2);

double lua_tonumber(lua_State* L, int index);
const char* lua_tostring(lua_State* L, int index);
size_t lua_strlen(lua_State* L, int index);
lua_CFunction lua_tocfunction(lua_State* L, int index);
void* lua_touserdata(lua_State* L, int index);
const void* lua_topointer(lua_State* L, int index);

// Truth of a value: 0 for no value or false, 1 otherwise; nil raises "condition evaluated to nil".
int lua_testcondition(lua_State* L, int index);

// Push functions
void lua_pushnil(lua_State* L);
void lua_pushfalse(lua_State* L);
void lua_pushnumber(lua_State* L, double n);
void lua_pushlstring(lua_State* L, const char* s, size_t len);
void lua_pushstring(lua_State* L, const char* s);
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
void lua_pushusertag(lua_State* L, void* u, int tag);

// Get functions
void lua_getglobal(lua_State* L, const char* name);
void lua_gettable(lua_State* L, int index);
void lua_rawget(lua_State* L, int index);
void lua_rawgeti(lua_State* L, int index, int n);
void lua_getglobals(lua_State* L);
void lua_gettagmethod(lua_State* L, int tag, const char* event);
int lua_getref(lua_State* L, int ref);
void lua_newtable(lua_State* L);

// Set functions (all table stores are raw and accounted)
void lua_setglobal(lua_State* L, const char* name);
void lua_settable(lua_State* L, int index);
void lua_rawset(lua_State* L, int index);
void lua_rawseti(lua_State* L, int index, int n);
void lua_setglobals(lua_State* L);
void lua_settagmethod(lua_State* L, int tag, const char* event);
int lua_ref(lua_State* L, int lock);

// "do" functions (run code)
int lua_call(lua_State* L, int nargs, int nresults);
void lua_rawcall(lua_State* L, int nargs, int nresults);
int lua_dofile(lua_State* L, const char* filename);
int lua_dostring(lua_State* L, const char* str);
int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name);
// Compile without running: the main function is pushed on success. Buffers are always
// source; files may hold precompiled chunks.
int lua_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name);
int lua_loadfile(lua_State* L, const char* filename);
// The file stage of lua_dofile (open, name the chunk, parse, push the main function) may be
// the program's own; null puts back the core's plain-file reader.
typedef int (*lua_FileLoader)(lua_State* L, const char* filename);
lua_FileLoader lua_setfileloader(lua_FileLoader loader);

// Garbage-collection controls (the core never collects by itself)
int lua_getgcthreshold(lua_State* L);
int lua_getgccount(lua_State* L);
void lua_setgcthreshold(lua_State* L, int newthreshold);
// A program without a tick of its own (the command-line runner) can have its collection
// steps run from inside scripts: the stepper is called, with every live value on the stack,
// after an instruction that made a table, a closure or a concatenation once the bytes in use
// have reached the threshold. It sets the next threshold itself.
typedef void (*lua_CollectionStepper)(lua_State* L);
void lua_setcollectionstepper(lua_State* L, lua_CollectionStepper stepper);

// Miscellaneous
int lua_newtag(lua_State* L);
int lua_copytagmethods(lua_State* L, int tagto, int tagfrom);
void lua_settag(lua_State* L, int tag);

[[noreturn]] void lua_error(lua_State* L, const char* s);

void lua_unref(lua_State* L, int ref);

int lua_next(lua_State* L, int index);
int lua_getn(lua_State* L, int index);

void lua_concat(lua_State* L, int n);

void* lua_newuserdata(lua_State* L, size_t size);

// Helpers that Lua 4.0 provides as macros
inline void lua_pop(lua_State* L, int n)
{
    lua_settop(L, -(n)-1);
}
inline void lua_pushcfunction(lua_State* L, lua_CFunction f)
{
    lua_pushcclosure(L, f, 0);
}
inline void lua_register(lua_State* L, const char* n, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    lua_setglobal(L, n);
}
inline void lua_pushuserdata(lua_State* L, void* u)
{
    lua_pushusertag(L, u, 0);
}
inline int lua_clonetag(lua_State* L, int t)
{
    return lua_copytagmethods(L, lua_newtag(L), t);
}
inline bool lua_isfunction(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TFUNCTION;
}
inline bool lua_istable(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TTABLE;
}
inline bool lua_isuserdata(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TUSERDATA;
}
inline bool lua_isnil(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TNIL;
}
inline bool lua_isfalse(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TFALSE;
}
inline bool lua_isnull(lua_State* L, int n)
{
    return lua_type(L, n) == LUA_TNONE;
}
inline void lua_getregistry(lua_State* L)
{
    lua_getref(L, LUA_REFREGISTRY);
}
