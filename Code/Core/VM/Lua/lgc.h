// The collection of the language core. The core never collects by itself: the program runs
// one incremental step at a time, a full collection before closing, and lua_close the last.
#pragma once

#include "Core/VM/Lua/lobject.h"

// The controls of the collector, kept across a close and reopen of the state.
struct LuaCollectorControls
{
    static int ourGCUserDataSlices; // a user-data sweep covers size / slices + 1 entries
    static int ourGCSweepPeriod;    // every period-th step sweeps user data, the others finalize
    static int ourGCStringSlices;   // a string sweep covers size / slices + 1 buckets
    static int ourStringPoolSize;   // floor of the string hash table (256 while 0)
    static int ourUserDataPoolSize; // floor of the user-data hash table
    static double ourGCTime;        // seconds spent in steps since the last reset
};

// The native finalizer of the user data of one tag; it receives the user datum's pointer.
typedef void (*LuaUserDataGC)(void* udata);
void SetUserDataGC(int tag, LuaUserDataGC gc);
LuaUserDataGC GetUserDataGC(int tag);

// One step: marks what the stack, the references and the tag methods reach outside owned
// objects, sweeps a slice of the string and user-data tables and every table, prototype
// and closure, and finalizes a budget of collected user data.
void CollectStep(lua_State* L, bool fromClass);
// A step for a program without a tick of its own, run each time the bytes in use reach the
// threshold (twice what the last step left, as in Lua 4.0): it sweeps the whole string table
// instead of a slice once the strings that lived through two steps since the last whole sweep
// come to a quarter of the bytes of the strings that sweep kept, so that the dead among them
// cannot pile up while they wait for their slice, and what a step leaves is mostly what is alive.
void CollectPacedStep(lua_State* L);
// Frees every object of the state (calling every user-data finalizer); the state is closed next.
void CollectFully(lua_State* L);
// The collection inside lua_close.
void CollectOnClose(lua_State* L, bool all);
// The next bucket the string sweep starts at.
int GetStringSweepCursor();

// Sets the string pool size: reserves the user-data and string pool sizes in the TString
// pool and sizes the string hash table; keeps and returns the old size when the pool
// cannot reserve that much.
int SetStringPoolSize(lua_State* L, int n);
// Reserves the user-data and string pool sizes in the TString pool; returns its reserve.
int UpdatePools();
// Sizes the user-data hash table to the user-data pool size (after a type registers).
void ResizeUserDataTable(lua_State* L);

// Puts the cursors and the step counter back to their start (they outlive states).
void ResetCollectionCursors();
// The marking of a step without its sweeps.
void MarkRoots(lua_State* L);
