/*
 * Renders compiled functions as text by decoding each instruction according to the operand mode
 * its opcode has in luaK_opproperties. luaU_listtop checks the value on top of the stack and
 * passes its prototype to luaU_listing, where listfunction appends the function and then,
 * recursively, its nested ones to a single string.
 */
#include "Core/VM/Lua/llisting.h"

#include "Core/VM/Lua/ldebug.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstate.h"

#include <cstdio>

static void listfunction(const Proto* f, std::string& out)
{
    char line[160];
    std::snprintf(line, sizeof(line), "function <%s:%d> (%d instructions)\n",
                  f->source ? f->source->str : "?", f->lineDefined, f->ncode);
    out += line;
    for (int pc = 0; pc < f->ncode; pc++)
    {
        Instruction i = f->code[pc];
        OpCode op = GET_OPCODE(i);
        // An opcode outside the table is shown as "?" without operands, since both tables are
        // indexed by it.
        const char* name = op < NUM_OPCODES ? luaP_opnames[op] : "?";
        int n = std::snprintf(line, sizeof(line), "%6d [%d] %-12s", pc, luaG_getline(f, pc), name);
        if (op < NUM_OPCODES)
        {
            char* p = line + n;
            size_t room = sizeof(line) - static_cast<size_t>(n);
            switch (static_cast<OpMode>(luaK_opproperties[op].mode))
            {
            case iO:
                break;
            case iU:
                std::snprintf(p, room, " %d", GETARG_U(i));
                break;
            case iS:
                // Jump distances count from the following instruction: at pc 10 an operand of -4
                // leads to 10 + 1 - 4 = 7.
                if (ISJUMP(op) || op == OP_FORPREP || op == OP_FORLOOP || op == OP_LFORPREP ||
                    op == OP_LFORLOOP)
                    std::snprintf(p, room, " %d\t; to %d", GETARG_S(i), pc + 1 + GETARG_S(i));
                else
                    std::snprintf(p, room, " %d", GETARG_S(i));
                break;
            case iAB:
                std::snprintf(p, room, " %d %d", GETARG_A(i), GETARG_B(i));
                break;
            }
        }
        out += line;
        out += '\n';
    }
    for (int k = 0; k < f->nkproto; k++)
        listfunction(f->kproto[k], out);
}

std::string luaU_listing(const Proto* f)
{
    std::string out;
    listfunction(f, out);
    return out;
}

std::string luaU_listtop(lua_State* L)
{
    const TObject* o = L->top - 1;
    // The type has to be tested first, as clvalue is meaningful only for a function.
    if (ttype(o) != LUA_TFUNCTION || clvalue(o)->isC)
        return std::string();
    return luaU_listing(clvalue(o)->f.l);
}
