// The code the interpreter runs: a copy of a function's instructions in which the first
// instruction of a common short sequence names a handler that runs the whole sequence.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lopcodes.h"

// The copy keeps one word per instruction, with every argument in place, so that jumps,
// line numbers and positions are those of the function's own code. Only the opcode field of
// a sequence's first word changes. A fused handler runs its whole sequence when its operands
// are plain numbers or tables without tag methods; otherwise it does only what its first
// instruction does and the next one runs on its own, so every error and tag method happens
// at the instruction it belongs to. The opcode field has room for 64 values; the fused ones
// take those past the last opcode.
//
// ADD has no argument, so its word in a fused addition carries a note instead: the local
// plus one that a GETLOCAL in the straight code before pushed as the left operand (0 when
// none did). The handler reads that local in place of the pushed copy while the two hold
// the same bits: in `s = s + x` the local comes straight from the last round's store,
// the copy only after a second trip through memory.
//
// The first word of a pair of GETLOCALs, or of a GETLOCAL and a GETDOTTED, may carry a note in
// the top bit of its U argument, which no local's index reaches (fusedlocal reads the local
// without it): on a pair of GETLOCALs it tells that a PUSHINT or a GETLOCAL and a SETTABLE
// of the three pushed values follow, t[k] = v of three locals or a local and a constant, or
// that a comparison jump or an ADD, SUB, MULT or DIV that the copy leaves plain follows, a op b
// of two locals; on
// the other it tells that the second word is a GETINDEXED, t[k] of two locals; on a GETLOCAL
// and a PUSHINT it tells that a comparison jump follows, x op k. That GETINDEXED word may
// carry the note too (op_getindexed reads its local with fusedlocal): a PUSHINT and a
// comparison jump follow, t[k] op c.
//
// A GETGLOBAL g may carry the note too, in a function of at most FUSED_NOTE string constants:
// then GETDOTTED k follows (g.k), or ADDI n and SETGLOBAL g (g = g + n), or PUSHSTRING k, a
// PUSHSTRING, PUSHINT or GETLOCAL, and SETTABLE 3 3 (g.k = v).
inline constexpr int FUSED_NOTE = 1 << (SIZE_U - 1);

inline int fusedlocal(Instruction i)
{
    return GETARG_U(i) & (FUSED_NOTE - 1);
}

enum FusedOpCode
{
    XOP_GETLOCAL_GETLOCAL =
        NUM_OPCODES,            // GETLOCAL a; GETLOCAL b (noted: PUSHINT k or GETLOCAL c; SETTABLE 3 3,
                                //   or JMPNE..JMPGE)
    XOP_GETLOCAL_PUSHINT,       // GETLOCAL a; PUSHINT k (noted: JMPNE..JMPGE)
    XOP_GETLOCAL_PUSHSTRING,    // GETLOCAL a; PUSHSTRING k
    XOP_GETLOCAL_ADDI,          // GETLOCAL a; ADDI k
    XOP_GETLOCAL_ADD,           // GETLOCAL a; ADD
    XOP_GETLOCAL_GETDOTTED,     // GETLOCAL a; GETDOTTED k (noted: GETLOCAL a; GETINDEXED b)
    XOP_GETLOCAL_PUSHSELF,      // GETLOCAL a; PUSHSELF k
    XOP_GETLOCAL_ADDI_SETLOCAL, // GETLOCAL a; ADDI k; SETLOCAL b
    XOP_ADDI_SETLOCAL,          // ADDI k; SETLOCAL b
    XOP_GETLOCAL_COMPARE,       // GETLOCAL a; JMPNE..JMPGE
    XOP_PUSHINT_MULT,           // PUSHINT k; MULT
    XOP_PUSHINT_DIV,            // PUSHINT k; DIV
    XOP_ADD_SETLOCAL,           // ADD; SETLOCAL b
    XOP_ADD_ADDI_SETLOCAL,      // ADD; ADDI k; SETLOCAL b
    XOP_LAST = XOP_ADD_ADDI_SETLOCAL,
    // The copy holds each of the opcodes below as XOP_ESCAPE, whose handler finds the
    // instruction in the function's own code: they run once a call, a loop or a table, or
    // are slow anyway, and their values then stand for more sequences in the copy.
    XOP_ESCAPE = OP_TAILCALL,
    XOP_GETLOCAL_NILTEST = OP_POW,                 // GETLOCAL a; PUSHNIL 1; JMPEQ or JMPNE
    XOP_GETLOCAL_GETDOTTED_SETLOCAL = OP_LFORPREP, // GETLOCAL a; GETDOTTED k; SETLOCAL b
    // The arithmetic and comparisons of a value on the stack with a local's field, as in
    // `a.x - b.x` or `v.x < p.x`, and with a local.
    XOP_FIELD_ADD = OP_SETLIST,        // GETLOCAL a; GETDOTTED k; ADD
    XOP_FIELD_SUB = OP_SETMAP,         // GETLOCAL a; GETDOTTED k; SUB
    XOP_FIELD_MULT = OP_CLOSURE,       // GETLOCAL a; GETDOTTED k; MULT
    XOP_FIELD_COMPARE = OP_FORPREP,    // GETLOCAL a; GETDOTTED k; JMPNE..JMPGE
    XOP_GETLOCAL_MULT = OP_PUSHNILJMP, // GETLOCAL a; MULT
    XOP_GETLOCAL_SUB = OP_CREATETABLE  // GETLOCAL a; SUB
};
static_assert(XOP_LAST < (1 << SIZE_OP), "the fused opcodes fit the opcode field");

// Whether the copy holds the opcode as XOP_ESCAPE.
inline bool escapedopcode(OpCode op)
{
    switch (op)
    {
    case OP_TAILCALL:
    case OP_POW:
    case OP_LFORPREP:
    case OP_SETLIST:
    case OP_SETMAP:
    case OP_CLOSURE:
    case OP_FORPREP:
    case OP_PUSHNILJMP:
    case OP_CREATETABLE:
        return true;
    default:
        return false;
    }
}

// What the copy holds in place of an opcode past the last one, which does nothing: a jump to
// the next instruction, as the opcode's own value may stand for a fused sequence here.
inline constexpr Instruction XOP_NOTHING = CREATE_S(OP_JMP, 0);

// The copy of f's code that the interpreter runs, made at the first call.
const Instruction* luaV_fusedcode(lua_State* L, Proto* f);
// Frees the copy (with the prototype).
void luaV_freefusedcode(lua_State* L, Proto* f);
