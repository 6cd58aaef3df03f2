// The instruction set: 50 opcodes in 32-bit words.
#pragma once

#include "Core/VM/Lua/llimits.h"

#define GET_OPCODE(i) (static_cast<OpCode>((i) & ((1u << SIZE_OP) - 1)))
// U and A reach the top of the word, so a shift alone isolates them; B has bits above it and needs
// the mask.
#define GETARG_U(i) (static_cast<int>((i) >> POS_U))
// Signed arguments are stored with MAXARG_S added, so -1 is kept as MAXARG_S - 1.
#define GETARG_S(i) (GETARG_U(i) - MAXARG_S)
#define GETARG_A(i) (static_cast<int>((i) >> POS_A))
#define GETARG_B(i) (static_cast<int>(((i) >> POS_B) & ((1u << SIZE_B) - 1)))

#define SET_OPCODE(i, o)                                                                                     \
    ((i) = (((i) & ~static_cast<Instruction>((1u << SIZE_OP) - 1)) | static_cast<Instruction>(o)))
#define SETARG_U(i, u) ((i) = (((i) & ((1u << SIZE_OP) - 1)) | (static_cast<Instruction>(u) << POS_U)))
#define SETARG_S(i, s) SETARG_U((i), (s) + MAXARG_S)
#define SETARG_A(i, a) ((i) = (((i) & ((1u << POS_A) - 1)) | (static_cast<Instruction>(a) << POS_A)))
#define SETARG_B(i, b)                                                                                       \
    ((i) = (((i) & ~(static_cast<Instruction>((1u << SIZE_B) - 1) << POS_B)) |                               \
            (static_cast<Instruction>(b) << POS_B)))

// The CREATE macros do not mask their arguments: one too large would spill into other fields, so
// callers check limits such as MAXARG_U first.
#define CREATE_0(o) (static_cast<Instruction>(o))
#define CREATE_U(o, u) (static_cast<Instruction>(o) | (static_cast<Instruction>(u) << POS_U))
#define CREATE_S(o, s) CREATE_U((o), (s) + MAXARG_S)
#define CREATE_AB(o, a, b)                                                                                   \
    (static_cast<Instruction>(o) | (static_cast<Instruction>(a) << POS_A) |                                  \
     (static_cast<Instruction>(b) << POS_B))

// The values index luaK_opproperties and luaP_opnames, so a new opcode needs its entry at the same
// place in both tables, and ISJUMP relies on the jumps staying together.
enum OpCode
{
    OP_END,
    OP_RETURN,
    OP_CALL,
    OP_TAILCALL,
    OP_PUSHFALSE,
    OP_PUSHNIL,
    OP_POP,
    OP_PUSHINT,
    OP_PUSHSTRING,
    OP_PUSHNUM,
    OP_PUSHNEGNUM,
    OP_PUSHUPVALUE,
    OP_GETLOCAL,
    OP_GETGLOBAL,
    OP_GETTABLE,
    OP_GETDOTTED,
    OP_GETINDEXED,
    OP_PUSHSELF,
    OP_CREATETABLE,
    OP_SETLOCAL,
    OP_SETGLOBAL,
    OP_SETTABLE,
    OP_SETLIST,
    OP_SETMAP,
    OP_ADD,
    OP_ADDI,
    OP_SUB,
    OP_MULT,
    OP_DIV,
    OP_POW,
    OP_CONCAT,
    OP_MINUS,
    OP_NOT,
    OP_JMPNE,
    OP_JMPEQ,
    OP_JMPLT,
    OP_JMPLE,
    OP_JMPGT,
    OP_JMPGE,
    OP_JMPT,
    OP_JMPF,
    OP_JMPONT,
    OP_JMPONF,
    OP_JMP,
    OP_PUSHNILJMP,
    OP_FORPREP,
    OP_FORLOOP,
    OP_LFORPREP,
    OP_LFORLOOP,
    OP_CLOSURE
};

// Follows the last opcode, so OP_CLOSURE must stay last.
inline constexpr int NUM_OPCODES = OP_CLOSURE + 1;

// OP_PUSHNILJMP and the four loop instructions fall outside the range, though the loops carry a
// signed jump argument too.
#define ISJUMP(o) (OP_JMPNE <= (o) && (o) <= OP_JMP)

inline constexpr int NO_JUMP = -1;
// As the result count of OP_CALL it marks a call left open, to be settled by luaK_setcallreturns.
inline constexpr int MULT_RET = 255;

enum OpMode
{
    iO,
    iU,
    iS,
    iAB
};

// A count that depends on the instruction's arguments.
inline constexpr int VD = 100;

struct OpProperties
{
    char mode;
    unsigned char push;
    unsigned char pop;
};

extern const OpProperties luaK_opproperties[NUM_OPCODES];
extern const char* const luaP_opnames[NUM_OPCODES];
