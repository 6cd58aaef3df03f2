// The allocation entry points of the language core: every block it takes or gives back
// passes through one of these two functions. Fixed-size requests come from block pools,
// the rest from the heap; every block carries its owner (pool or heap) in a word before it.
#pragma once

#include <cstddef>

struct lua_State;

// Core objects and vectors grown step by step. A null state is allowed only while the
// state itself is being made; allocation failure then returns null instead of raising.
void* LuaMemoryPatchRealloc(lua_State* L, void* block, size_t size);

// Vectors set to an exact size: node vectors, the stack, hash arrays, buffers. Always heap.
void* LuaMemoryPatchReallocVector(lua_State* L, void* block, size_t size);

// Fails a release assertion when untracked allocations were recorded (none are).
void LuaMemoryPatchCheckLeaks();

// Request sizes that the pools serve, as the 32-bit original's objects had them.
inline constexpr unsigned int kTStringRequestSize = 24;
inline constexpr unsigned int kProtoRequestSize = 68;
inline constexpr unsigned int kInstructionRequestSize = 4;
inline constexpr unsigned int kLocVarRequestSize = 12;
inline constexpr unsigned int kNumberRequestSize = 8;
inline constexpr unsigned int kPointerRequestSize = 4;

// One reservation operation per pool; each returns the blocks held in reserve afterwards.
struct TStringMemoryManagement
{
    static int Reserve(int n);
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
