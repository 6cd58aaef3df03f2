// The parser and the per-function compilation state.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lzio.h"

enum expkind
{
    VGLOBAL,  // info is constant index of global name
    VLOCAL,   // info is stack index
    VINDEXED, // table and key are on the stack
    VEXP      // the value is on the stack, with jump lists t and f
};

struct expdesc
{
    expkind k;
    union
    {
        int index;
        struct
        {
            int t; // patch list of "exit when true"
            int f; // patch list of "exit when false"
        } l;
    } u;
};

struct Breaklabel;
struct LexState;

struct FuncState
{
    Proto* f;
    FuncState* prev;
    LexState* ls;
    lua_State* L;
    int pc;         // next position to code
    int lasttarget; // pc of the last jump target
    int jlt;        // jumps to lasttarget, patched when a newer label is taken
    short stacklevel;
    short nactloc;
    short nupvalues;
    int lastline; // line of the last instruction coded
    Breaklabel* bl;
    expdesc upvalues[MAXUPVALUES];
    int actloc[MAXLOCALS];
};

Proto* luaY_parser(lua_State* L, ZIO* z);
