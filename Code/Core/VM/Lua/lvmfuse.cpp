#include "Core/VM/Lua/lvmfuse.h"

#include "Core/VM/Lua/lmem.h"

namespace
{
struct Sequence
{
    OpCode first;
    OpCode second;
    OpCode third; // OP_END for a pair
    FusedOpCode fused;
};

// Longer sequences first, so that the longest that starts at an instruction is taken.
constexpr Sequence kSequences[] = {
    {OP_GETLOCAL, OP_ADDI, OP_SETLOCAL, XOP_GETLOCAL_ADDI_SETLOCAL},
    {OP_GETLOCAL, OP_GETDOTTED, OP_SETLOCAL, XOP_GETLOCAL_GETDOTTED_SETLOCAL},
    {OP_GETLOCAL, OP_GETDOTTED, OP_ADD, XOP_FIELD_ADD},
    {OP_GETLOCAL, OP_GETDOTTED, OP_SUB, XOP_FIELD_SUB},
    {OP_GETLOCAL, OP_GETDOTTED, OP_MULT, XOP_FIELD_MULT},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPNE, XOP_FIELD_COMPARE},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPEQ, XOP_FIELD_COMPARE},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPLT, XOP_FIELD_COMPARE},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPLE, XOP_FIELD_COMPARE},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPGT, XOP_FIELD_COMPARE},
    {OP_GETLOCAL, OP_GETDOTTED, OP_JMPGE, XOP_FIELD_COMPARE},
    {OP_ADD, OP_ADDI, OP_SETLOCAL, XOP_ADD_ADDI_SETLOCAL},
    {OP_ADD, OP_SETLOCAL, OP_END, XOP_ADD_SETLOCAL},
    {OP_GETLOCAL, OP_GETLOCAL, OP_END, XOP_GETLOCAL_GETLOCAL},
    {OP_GETLOCAL, OP_PUSHINT, OP_END, XOP_GETLOCAL_PUSHINT},
    {OP_GETLOCAL, OP_PUSHSTRING, OP_END, XOP_GETLOCAL_PUSHSTRING},
    {OP_GETLOCAL, OP_ADDI, OP_END, XOP_GETLOCAL_ADDI},
    {OP_GETLOCAL, OP_ADD, OP_END, XOP_GETLOCAL_ADD},
    {OP_GETLOCAL, OP_SUB, OP_END, XOP_GETLOCAL_SUB},
    {OP_GETLOCAL, OP_MULT, OP_END, XOP_GETLOCAL_MULT},
    {OP_GETLOCAL, OP_GETDOTTED, OP_END, XOP_GETLOCAL_GETDOTTED},
    {OP_GETLOCAL, OP_PUSHSELF, OP_END, XOP_GETLOCAL_PUSHSELF},
    {OP_GETLOCAL, OP_JMPNE, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_GETLOCAL, OP_JMPEQ, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_GETLOCAL, OP_JMPLT, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_GETLOCAL, OP_JMPLE, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_GETLOCAL, OP_JMPGT, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_GETLOCAL, OP_JMPGE, OP_END, XOP_GETLOCAL_COMPARE},
    {OP_ADDI, OP_SETLOCAL, OP_END, XOP_ADDI_SETLOCAL},
    {OP_PUSHINT, OP_MULT, OP_END, XOP_PUSHINT_MULT},
    {OP_PUSHINT, OP_DIV, OP_END, XOP_PUSHINT_DIV},
};

// A local tested against nil: GETLOCAL a; PUSHNIL 1; JMPEQ or JMPNE.
bool TestsLocalForNil(const Proto* f, int pc)
{
    if (pc + 3 > f->ncode || GET_OPCODE(f->code[pc]) != OP_GETLOCAL)
        return false;
    Instruction nil = f->code[pc + 1];
    OpCode jump = GET_OPCODE(f->code[pc + 2]);
    return GET_OPCODE(nil) == OP_PUSHNIL && GETARG_U(nil) == 1 && (jump == OP_JMPEQ || jump == OP_JMPNE);
}

// The store of two locals and a third value pushed after them: t[k] = v.
bool StoresPushedTriple(const Proto* f, int pc)
{
    if (pc + 4 > f->ncode)
        return false;
    OpCode value = GET_OPCODE(f->code[pc + 2]);
    Instruction store = f->code[pc + 3];
    return (value == OP_PUSHINT || value == OP_GETLOCAL) && GET_OPCODE(store) == OP_SETTABLE &&
           GETARG_A(store) == 3 && GETARG_B(store) == 3;
}

// The fused opcode at pc with its note, as the word's opcode and the note bit of its U.
struct Fused
{
    int opcode;
    bool noted;
};

Fused FusedAt(const Proto* f, int pc);

int FusedOpcodeAt(const Proto* f, int pc)
{
    OpCode op = GET_OPCODE(f->code[pc]);
    for (const Sequence& s : kSequences)
    {
        int length = s.third == OP_END ? 2 : 3;
        if (s.first != op || pc + length > f->ncode)
            continue;
        if (GET_OPCODE(f->code[pc + 1]) != s.second)
            continue;
        if (length == 3 && GET_OPCODE(f->code[pc + 2]) != s.third)
            continue;
        return s.fused;
    }
    return op;
}

Fused FusedAt(const Proto* f, int pc)
{
    if (TestsLocalForNil(f, pc))
        return {XOP_GETLOCAL_NILTEST, false};
    if (escapedopcode(GET_OPCODE(f->code[pc])))
        return {XOP_ESCAPE, false};
    int opcode = FusedOpcodeAt(f, pc);
    if (opcode == XOP_GETLOCAL_GETLOCAL)
        return {opcode, StoresPushedTriple(f, pc)};
    if (opcode == OP_GETLOCAL && pc + 1 < f->ncode && GET_OPCODE(f->code[pc + 1]) == OP_GETINDEXED)
        return {XOP_GETLOCAL_GETDOTTED, true};
    return {opcode, false};
}

// Instructions that only push and pop a fixed number of values, and jump nowhere.
bool MovesStackOnly(OpCode op)
{
    switch (op)
    {
    case OP_PUSHINT:
    case OP_PUSHSTRING:
    case OP_PUSHNUM:
    case OP_PUSHNEGNUM:
    case OP_PUSHUPVALUE:
    case OP_GETLOCAL:
    case OP_GETGLOBAL:
    case OP_GETTABLE:
    case OP_GETDOTTED:
    case OP_GETINDEXED:
    case OP_ADD:
    case OP_ADDI:
    case OP_SUB:
    case OP_MULT:
    case OP_DIV:
    case OP_MINUS:
        return true;
    default:
        return false;
    }
}

// The local whose GETLOCAL pushed the value that the instruction at pc finds depth slots
// below the top, looking back through a few instructions of straight code; -1 if none did.
// Only a hint: the handler checks that the local still holds the pushed value.
int PushedLocal(const Proto* f, int pc, int depth)
{
    constexpr int kLookBack = 8;
    for (int j = pc - 1; j >= 0 && pc - j <= kLookBack; j--)
    {
        OpCode op = GET_OPCODE(f->code[j]);
        if (!MovesStackOnly(op))
            return -1;
        const OpProperties& properties = luaK_opproperties[op];
        if (depth <= properties.push)
            return op == OP_GETLOCAL ? GETARG_U(f->code[j]) : -1;
        depth += properties.pop - properties.push;
    }
    return -1;
}
// The sequences a noted GETGLOBAL starts (lvmfuse.h), over words that the copy leaves plain,
// so that the handler reads each of them as the instruction it is.
bool StartsGlobalSequence(const Proto* f, const Instruction* fused, int pc)
{
    auto plain = [&](int at, OpCode op)
    { return at < f->ncode && fused[at] == f->code[at] && GET_OPCODE(fused[at]) == op; };
    Instruction global = f->code[pc];
    if (plain(pc + 1, OP_GETDOTTED))
        return true;
    if (plain(pc + 1, OP_ADDI) && plain(pc + 2, OP_SETGLOBAL))
        return GETARG_U(f->code[pc + 2]) == GETARG_U(global);
    if (!plain(pc + 1, OP_PUSHSTRING) || !plain(pc + 3, OP_SETTABLE))
        return false;
    Instruction store = f->code[pc + 3];
    bool value = plain(pc + 2, OP_PUSHSTRING) || plain(pc + 2, OP_PUSHINT) || plain(pc + 2, OP_GETLOCAL);
    return value && GETARG_A(store) == 3 && GETARG_B(store) == 3;
}

// Notes in the U argument of GETGLOBAL, which no string constant's index reaches in a
// function of at most FUSED_NOTE of them (the handler tells so from the count).
void NoteGlobalSequences(const Proto* f, Instruction* fused)
{
    if (f->nkstr > FUSED_NOTE)
        return;
    for (int pc = 0; pc < f->ncode; pc++)
        if (fused[pc] == f->code[pc] && GET_OPCODE(fused[pc]) == OP_GETGLOBAL &&
            StartsGlobalSequence(f, fused, pc))
            SETARG_U(fused[pc], GETARG_U(fused[pc]) | FUSED_NOTE);
}

bool IsComparisonJump(OpCode op)
{
    return OP_JMPNE <= op && op <= OP_JMPGE;
}

// ADD, SUB, MULT or DIV left as it is in the copy: an ADD that starts a sum into a local
// keeps that, which takes as many steps and reads its left operand from the local.
bool IsPlainArithmetic(Instruction fused)
{
    static_assert(OP_SUB == OP_ADDI + 1 && OP_MULT == OP_SUB + 1 && OP_DIV == OP_MULT + 1,
                  "the arithmetic opcodes follow one another");
    OpCode op = GET_OPCODE(fused);
    return op == OP_ADD || (op >= OP_SUB && op <= OP_DIV);
}

// Notes the comparisons of a local with a constant or another local, and of a table's
// element with a constant: on the word of GETLOCAL x; PUSHINT k or GETLOCAL x; GETLOCAL y when
// a comparison jump follows, and on the GETINDEXED word of GETLOCAL t; GETINDEXED k; PUSHINT c
// when one follows that.
void NoteComparisons(const Proto* f, Instruction* fused)
{
    for (int pc = 0; pc + 2 < f->ncode; pc++)
    {
        int opcode = GET_OPCODE(fused[pc]);
        if ((opcode == XOP_GETLOCAL_PUSHINT || opcode == XOP_GETLOCAL_GETLOCAL) &&
            IsComparisonJump(GET_OPCODE(f->code[pc + 2])))
            SETARG_U(fused[pc], GETARG_U(fused[pc]) | FUSED_NOTE);
        else if (opcode == XOP_GETLOCAL_GETLOCAL && IsPlainArithmetic(fused[pc + 2]))
            SETARG_U(fused[pc], GETARG_U(fused[pc]) | FUSED_NOTE);
        else if (opcode == XOP_GETLOCAL_GETDOTTED && GET_OPCODE(f->code[pc + 1]) == OP_GETINDEXED &&
                 pc + 3 < f->ncode && GET_OPCODE(f->code[pc + 2]) == OP_PUSHINT &&
                 IsComparisonJump(GET_OPCODE(f->code[pc + 3])))
            SETARG_U(fused[pc + 1], GETARG_U(fused[pc + 1]) | FUSED_NOTE);
    }
}
} // namespace

const Instruction* luaV_fusedcode(lua_State* L, Proto* f)
{
    if (f->fused || f->ncode == 0)
        return f->fused ? f->fused : f->code;
    // Not counted among the bytes in use: the copy comes and goes with the code it mirrors.
    Instruction* fused = luaM_newvector(L, f->ncode, Instruction);
    for (int pc = 0; pc < f->ncode; pc++)
    {
        fused[pc] = f->code[pc];
        if (GET_OPCODE(f->code[pc]) >= NUM_OPCODES)
        {
            fused[pc] = XOP_NOTHING;
            continue;
        }
        auto [opcode, noted] = FusedAt(f, pc);
        SET_OPCODE(fused[pc], opcode);
        if (noted)
            SETARG_U(fused[pc], GETARG_U(fused[pc]) | FUSED_NOTE);
        if (opcode == XOP_ADD_SETLOCAL || opcode == XOP_ADD_ADDI_SETLOCAL)
            SETARG_U(fused[pc], PushedLocal(f, pc, 2) + 1);
    }
    NoteComparisons(f, fused);
    NoteGlobalSequences(f, fused);
    f->fused = fused;
    return fused;
}

void luaV_freefusedcode(lua_State* L, Proto* f)
{
    luaM_freevector(L, f->fused);
    f->fused = nullptr;
}
