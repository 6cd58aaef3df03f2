// The language state and the records it owns.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lobjectlist.h"
#include "Core/VM/Lua/lrefset.h"
#include "Core/VM/Lua/luadebug.h"

// Reference states; a free slot holds NONEXT, and its number is in the state's free set.
inline constexpr int LOCK = -4;
inline constexpr int HOLD = -2;
inline constexpr int COLLECTED = -3;
inline constexpr int NONEXT = -1;

struct Ref
{
    TObject o;
    int st;
};

struct stringtable
{
    int size;
    lu_hash nuse;
    StringLink* hash; // the first link of each chain
};

struct TM;

// The record of one protected call; the innermost is the recovery point of an error.
struct lua_longjmp
{
    lua_longjmp* previous;
    int status;
};

struct lua_State
{
    StkId top;
    StkId stack;
    StkId stack_last; // last usable slot
    int stacksize;
    StkId Cbase; // base of the running native function
    lua_longjmp* errorJmp;
    char* Mbuffer; // shared text buffer
    size_t Mbuffsize;
    Proto* rootproto;
    ObjectList<Closure> closures; // every closure (lobjectlist.h)
    ObjectList<Hash> tables;      // every table
    stringtable strt;
    stringtable udt;
    // The strings made since the last collection step, which the next step looks at first:
    // most die young, and waiting for the sweep to reach their bucket would keep them for up
    // to forty steps.
    PointerVector<TString> youngstrings;
    // The young strings that the last step reached, their marks taken off again: the next step
    // frees those it does not reach, as a text grown in a loop lives through one step only.
    PointerVector<TString> recentstrings;
    Hash* gt; // the globals
    TM* TMtable;
    int last_tag;
    // Nonzero once a "getglobal" method has been set for any tag, and from then on: until
    // then the interpreter's GETGLOBAL looks up no method for the value it reads.
    int getglobalmethods;
    Ref* refArray;
    int refSize;
    FreeRefSet refFree; // the references given back
    unsigned long GCthreshold;
    unsigned long nblocks;     // bytes in use
    unsigned long stringbytes; // the part of them that the string table's strings take
    lua_Hook callhook;
    lua_Hook linehook;
    int allowhooks;
    // Error handlers running (_ERRORMESSAGE called for an error being raised). The engine's stop
    // waits while one runs: a handler stopped at its first call would be called again for that
    // stop, and again, one level deeper each time, until the stack runs out.
    int errorhandlers;
    // Called where a new table, closure or concatenation has taken the bytes in use past the
    // threshold; null in the engine, whose tick runs the collection steps instead.
    lua_CollectionStepper collectionstepper;
};
