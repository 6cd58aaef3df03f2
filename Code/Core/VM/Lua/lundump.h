// The precompiled-chunk loader.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lzio.h"

inline constexpr int ID_CHUNK = 27;
inline constexpr char SIGNATURE[] = "Lua";
inline constexpr int VERSION = 0x40;
inline constexpr int VERSION0 = 0x40; // the oldest version read
inline constexpr double TEST_NUMBER = 314159265.358979;

// Sizes a chunk must have been written with: those of the 32-bit original.
inline constexpr int kChunkIntSize = 4;
inline constexpr int kChunkSizeTSize = 4;
inline constexpr int kChunkInstructionSize = 4;
inline constexpr int kChunkNumberSize = 8;

// Loads one precompiled chunk from a stream whose n covers the whole remaining input.
Proto* luaU_undump(lua_State* L, ZIO* Z);
// Checks that running the function cannot leave its stack, constants or upvalues.
bool luaU_checkcode(const Proto* f, int nupvalues);
