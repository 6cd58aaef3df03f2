// Basic types and limits shared by every module of the language core.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

typedef double Number;
typedef uint32_t Instruction;
typedef uint32_t lu_hash;

// The largest int the core hands out as a count (lines, references, tags, code size).
inline constexpr int MAX_INT = INT_MAX - 2;
// Blocks are limited to what a 32-bit size can describe.
inline constexpr uint64_t MAX_SIZET = 0xFFFFFFFFull - 2;

inline constexpr int MINPOWER2 = 4;

inline constexpr int SIZE_INSTRUCTION = 32;
inline constexpr int SIZE_OP = 6;
inline constexpr int SIZE_U = SIZE_INSTRUCTION - SIZE_OP;
inline constexpr int POS_U = SIZE_OP;
inline constexpr int SIZE_B = 9;
inline constexpr int POS_B = SIZE_OP;
inline constexpr int SIZE_A = SIZE_INSTRUCTION - (SIZE_OP + SIZE_B);
inline constexpr int POS_A = SIZE_OP + SIZE_B;

inline constexpr int MAXARG_U = (1 << SIZE_U) - 1;
inline constexpr int MAXARG_S = MAXARG_U >> 1;
inline constexpr int MAXARG_A = (1 << SIZE_A) - 1;
inline constexpr int MAXARG_B = (1 << SIZE_B) - 1;

inline constexpr int MAXSTACK = 250;
inline constexpr int MAXLOCALS = 200;
inline constexpr int MAXUPVALUES = 32;
inline constexpr int MAXVARSLH = 254;
inline constexpr int MAXPARAMS = 100;
inline constexpr int LFIELDS_PER_FLUSH = 62;
inline constexpr int RFIELDS_PER_FLUSH = 31;
inline constexpr int LOOKBACKNUMS = 20;

// Extra slots the interpreter checks at the entry of a script function.
inline constexpr int EXTRA_STACK = 8;

// Hash of a pointer as the tables and the user-data table use it.
inline lu_hash IntPoint(const void* p)
{
    return static_cast<lu_hash>(reinterpret_cast<uintptr_t>(p) >> 3);
}
