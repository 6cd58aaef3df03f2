// The allocation entry points of the language core: every block it takes or gives back
// passes through one of these two functions. Fixed-size requests come from block pools,
// the rest from the heap; every block carries its owner (pool or heap) in a word before it.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <cstddef>

// Core objects and vectors grown step by step. A null state is allowed only while the
// state itself is being made; allocation failure then returns null instead of raising.
void* LuaMemoryPatchRealloc(lua_State* L, void* block, size_t size);

// Vectors set to an exact size: node vectors, the stack, hash arrays, buffers. Always heap.
void* LuaMemoryPatchReallocVector(lua_State* L, void* block, size_t size);
// Gives back a block that was asked for with size bytes, as a realloc to 0 does; a large one is
// kept as the spare that serves the next large request (strings, whose size is known when they go).
void LuaMemoryPatchReleaseSized(void* block, size_t size);

// Fails a release assertion when untracked allocations were recorded (none are).
void LuaMemoryPatchCheckLeaks();

// Request sizes that the pools serve, taken from this platform's objects. On the 32-bit
// original the same objects made the requests below; the 64-bit layouts are larger, and a
// pool sized by the old figures would never see a request.
inline constexpr size_t kTStringRequestSize32 = 24;
inline constexpr size_t kProtoRequestSize32 = 68;
inline constexpr size_t kInstructionRequestSize32 = 4;
inline constexpr size_t kLocVarRequestSize32 = 12;
inline constexpr size_t kNumberRequestSize32 = 8;
inline constexpr size_t kPointerRequestSize32 = 4;

// The string pool's block: a table, and a closure with one upvalue, make requests of its size,
// and so do a string of eleven characters and a user datum of an 8-byte payload on 64-bit
// platforms (a string's header is 28 bytes there, see TString).
inline constexpr size_t kTStringRequestSize =
    sizeof(void*) == 8 ? offsetof(TString, str) + 11 + 1 : offsetof(TString, str) + 3 + 1;
// A table and a closure without upvalues: no larger than the pool's blocks, so they are
// served there too.
inline constexpr size_t kTableRequestSize = sizeof(Hash);
inline constexpr size_t kClosureRequestSize = sizeof(Closure);
inline constexpr size_t kProtoRequestSize = sizeof(Proto);
inline constexpr size_t kInstructionRequestSize = sizeof(Instruction);
inline constexpr size_t kLocVarRequestSize = sizeof(LocVar);
inline constexpr size_t kNumberRequestSize = sizeof(Number);
// The three pools that are reserved but never asked: pointers to strings and prototypes, ints.
inline constexpr size_t kPointerRequestSize = sizeof(void*);
inline constexpr size_t kIntRequestSize = sizeof(int);

static_assert(sizeof(TString) <= kTStringRequestSize,
              "a bare user-data header fits the string pool's blocks");
static_assert(kTableRequestSize <= kTStringRequestSize, "a table fits the string pool's blocks");
static_assert(kClosureRequestSize <= kTStringRequestSize, "a closure fits the string pool's blocks");
// A prototype keeps one pointer more than the original's: the copy of its code that runs.
static_assert(sizeof(void*) != 4 || (kTStringRequestSize == kTStringRequestSize32 &&
                                     kProtoRequestSize == kProtoRequestSize32 + sizeof(Instruction*) &&
                                     kLocVarRequestSize == kLocVarRequestSize32),
              "a 32-bit build makes the 32-bit requests");

// One reservation operation per pool; each returns the blocks held in reserve afterwards.
struct TStringMemoryManagement
{
    static int Reserve(int n);
    // The same reservation with no block taken ahead (MemoryManager::ReserveOnDemand).
    static int ReserveOnDemand(int n);
};
struct ProtoMemoryManagement
{
    static int Reserve(int n);
};
struct InstructionMemoryManagement
{
    static int Reserve(int n);
};
struct LocVarMemoryManagement
{
    static int Reserve(int n);
};
struct TStringPointerMemoryManagement
{
    static int Reserve(int n);
};
struct NumberMemoryManagement
{
    static int Reserve(int n);
};
struct ProtoPointerMemoryManagement
{
    static int Reserve(int n);
};
struct IntMemoryManagement
{
    static int Reserve(int n);
};

class MemoryManager;
// The pool that serves requests of this size, or null for the heap.
MemoryManager* LuaMemoryPoolFor(size_t size);
