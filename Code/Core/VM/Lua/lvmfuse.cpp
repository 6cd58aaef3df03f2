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
    {OP_GETLOCAL, OP_GETLOCAL, OP_END, XOP_GETLOCAL_GETLOCAL},
    {OP_GETLOCAL, OP_PUSHINT, OP_END, XOP_GETLOCAL_PUSHINT},
    {OP_GETLOCAL, OP_PUSHSTRING, OP_END, XOP_GETLOCAL_PUSHSTRING},
    {OP_GETLOCAL, OP_ADDI, OP_END, XOP_GETLOCAL_ADDI},
    {OP_GETLOCAL, OP_ADD, OP_END, XOP_GETLOCAL_ADD},
    {OP_GETLOCAL, OP_GETDOTTED, OP_END, XOP_GETLOCAL_GETDOTTED},
    {OP_GETLOCAL, OP_PUSHSELF, OP_END, XOP_GETLOCAL_PUSHSELF},
    {OP_ADDI, OP_SETLOCAL, OP_END, XOP_ADDI_SETLOCAL},
    {OP_PUSHINT, OP_SUB, OP_END, XOP_PUSHINT_SUB},
    {OP_PUSHINT, OP_MULT, OP_END, XOP_PUSHINT_MULT},
    {OP_PUSHINT, OP_DIV, OP_END, XOP_PUSHINT_DIV},
};

int FusedOpcodeAt(const Proto* f, int pc)
{
    OpCode op = GET_OPCODE(f->code[pc]);
    if (op >= NUM_OPCODES)
        return XOP_IGNORED;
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
        SET_OPCODE(fused[pc], FusedOpcodeAt(f, pc));
    }
    f->fused = fused;
    return fused;
}

void luaV_freefusedcode(lua_State* L, Proto* f)
{
    luaM_freevector(L, f->fused);
    f->fused = nullptr;
}
