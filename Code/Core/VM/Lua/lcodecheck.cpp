/*
 * Decides whether the bytecode of a function prototype is well formed by replaying its stack level
 * once, in code order. luaU_checkcode tests the last instruction and hands over to Checker::run,
 * which notes the level before each instruction and queues jumps as edges, because the level at a
 * forward target is not known yet. Once the walk is over, the edges are compared with the noted
 * levels. Nested prototypes come last, through luaU_checkcode again, since the upvalue count they
 * can rely on is known only after the walk. The first failed test rejects the whole prototype.
 */
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lundump.h"

#include <vector>

// The code generator keeps the stack level of every instruction the same on every path
// that reaches it, so a level replayed in code order can be checked against each jump.
// Running code that passes these checks cannot leave its stack frame, read a constant,
// a local or an upvalue that does not exist, or jump out of its code.

namespace
{
// Cannot be mistaken for a level or an upvalue count, as neither is negative.
constexpr int kUnknown = -1;

// A jump waiting to be checked: the pc it goes to and the level on arrival there, which may differ
// from the level when the jump is not taken.
struct Edge
{
    int target;
    int depth;
};

struct Checker
{
    const Proto* f;
    // Upvalues that a closure of f is sure to have; OP_PUSHUPVALUE has to index below this.
    int nups;
    // Level before each instruction runs, counted from the first parameter.
    std::vector<int> depth;
    std::vector<char> open; // the instruction follows a call with all its results
    std::vector<Edge> edges;
    // For each nested prototype, the smallest upvalue count given by an OP_CLOSURE, or kUnknown if
    // none names it.
    std::vector<int> childUpvalues;

    bool jump(int pc, Instruction i, int d)
    {
        // The offset counts from the next instruction: at pc 4, an offset of -3 leads to 2 and an
        // offset of 0 to 5.
        int target = pc + 1 + GETARG_S(i);
        // Has to come before the edge is stored, because run() indexes depth and open with the
        // target without testing it again.
        if (target < 0 || target >= f->ncode)
            return false;
        edges.push_back({target, d});
        return true;
    }

    bool run()
    {
        int n = f->ncode;
        depth.assign(static_cast<size_t>(n) + 1, kUnknown);
        open.assign(static_cast<size_t>(n) + 1, 0);
        childUpvalues.assign(static_cast<size_t>(f->nkproto), kUnknown);
        int maxstack = f->maxstacksize;
        // A frame starts with its parameters, plus one slot for a vararg function: two parameters
        // and is_vararg give level 3.
        int d = f->numparams + (f->is_vararg ? 1 : 0);
        if (d > maxstack)
            return false;
        bool isopen = false;
        for (int pc = 0; pc < n; pc++)
        {
            depth[static_cast<size_t>(pc)] = d;
            open[static_cast<size_t>(pc)] = isopen;
            Instruction i = f->code[pc];
            OpCode op = GET_OPCODE(i);
            int u = GETARG_U(i);
            int a = GETARG_A(i);
            int b = GETARG_B(i);
            // After an open call d is only where the results begin, as their number is known at
            // run time. Only another call can follow, since it names its function slot and takes
            // what lies above as arguments.
            if (isopen && op != OP_CALL && op != OP_TAILCALL)
                return false;
            isopen = false;
            int next = d;
            switch (op)
            {
            case OP_END:
                break;
            case OP_RETURN:
                if (u > d)
                    return false;
                // A return does not fall through, so the code behind it is reached by jumps, and
                // those must arrive at level u.
                next = u;
                break;
            case OP_CALL:
                // Slot a holds the function, and the results replace it and its arguments: at
                // level 5, a = 2 and b = 1 leave 3. For f(g()), the open call of g at slot 1
                // leaves level 1, which still covers f at slot 0.
                if (a >= d)
                    return false;
                if (b == MULT_RET)
                {
                    next = a;
                    isopen = true;
                }
                else
                    next = a + b;
                break;
            case OP_TAILCALL:
                if (a >= d || b > d)
                    return false;
                next = b;
                break;
            case OP_PUSHFALSE:
            case OP_PUSHINT:
                next = d + 1;
                break;
            case OP_CREATETABLE:
                // Every item of a constructor takes an instruction of its own.
                if (u > f->ncode)
                    return false;
                next = d + 1;
                break;
            case OP_PUSHNIL:
                if (u < 1)
                    return false;
                next = d + u;
                break;
            case OP_POP:
                // Popping too much makes next negative, which the common test after the switch
                // catches.
                next = d - u;
                break;
            case OP_PUSHSTRING:
            case OP_GETGLOBAL:
                if (u >= f->nkstr)
                    return false;
                next = d + 1;
                break;
            case OP_PUSHNUM:
            case OP_PUSHNEGNUM:
                if (u >= f->nknum)
                    return false;
                next = d + 1;
                break;
            case OP_PUSHUPVALUE:
                if (u >= nups)
                    return false;
                next = d + 1;
                break;
            case OP_GETLOCAL:
                if (u >= d)
                    return false;
                next = d + 1;
                break;
            case OP_GETTABLE:
                next = d - 1;
                if (d < 2)
                    return false;
                break;
            case OP_GETDOTTED:
                if (u >= f->nkstr || d < 1)
                    return false;
                break;
            case OP_GETINDEXED:
                if (u >= d || d < 1)
                    return false;
                break;
            case OP_PUSHSELF:
                if (u >= f->nkstr || d < 1)
                    return false;
                next = d + 1;
                break;
            case OP_SETLOCAL:
                // The value sits in slot d - 1 and the local must lie below it: level 3 allows u
                // to be 0 or 1.
                if (d < 1 || u >= d - 1)
                    return false;
                next = d - 1;
                break;
            case OP_SETGLOBAL:
                if (u >= f->nkstr || d < 1)
                    return false;
                next = d - 1;
                break;
            case OP_SETTABLE:
                // a reaches from the top down to the table, with the key just above it and the
                // value on top, hence at least 3. b is how many slots are popped, which may be
                // fewer and leave the table in place.
                if (a < 3 || a > d || b > d)
                    return false;
                next = d - b;
                break;
            case OP_SETLIST:
                if (b + 1 > d)
                    return false;
                next = d - b;
                break;
            case OP_SETMAP:
                // The table lies under u key and value pairs: u = 2 needs level 5 and leaves 1,
                // the table.
                if (2 * u + 1 > d)
                    return false;
                next = d - 2 * u;
                break;
            case OP_ADD:
            case OP_SUB:
            case OP_MULT:
            case OP_DIV:
            case OP_POW:
                if (d < 2)
                    return false;
                next = d - 1;
                break;
            case OP_ADDI:
            case OP_MINUS:
            case OP_NOT:
                if (d < 1)
                    return false;
                break;
            case OP_CONCAT:
                if (u < 2 || u > d)
                    return false;
                next = d - u + 1;
                break;
            case OP_JMPNE:
            case OP_JMPEQ:
            case OP_JMPLT:
            case OP_JMPLE:
            case OP_JMPGT:
            case OP_JMPGE:
                if (d < 2 || !jump(pc, i, d - 2))
                    return false;
                next = d - 2;
                break;
            case OP_JMPT:
            case OP_JMPF:
                if (d < 1 || !jump(pc, i, d - 1))
                    return false;
                next = d - 1;
                break;
            case OP_JMPONT:
            case OP_JMPONF:
                // The tested value stays when the jump is taken and is popped when it is not, so
                // the two paths differ by one level.
                if (d < 1 || !jump(pc, i, d))
                    return false;
                next = d - 1;
                break;
            case OP_JMP:
                if (!jump(pc, i, d))
                    return false;
                break;
            case OP_PUSHNILJMP:
                if (pc + 2 >= n)
                    return false;
                // Pushes nil and skips one instruction. At pc 7 and level 3 the edge goes to 9 at
                // level 4, while next stays 3 because instruction 8 is entered by a jump that has
                // not pushed the nil.
                edges.push_back({pc + 2, d + 1});
                if (d + 1 > maxstack)
                    return false;
                break;
            case OP_FORPREP:
                // The loop keeps three control slots. Skipping the loop drops them at once;
                // entering it keeps them for the body.
                if (d < 3 || !jump(pc, i, d - 3))
                    return false;
                break;
            case OP_FORLOOP:
            case OP_LFORLOOP:
                if (d < 3 || !jump(pc, i, d))
                    return false;
                next = d - 3;
                break;
            case OP_LFORPREP:
                // Starts with just the table: skipping the loop drops it, entering adds two slots,
                // which makes up the three that OP_LFORLOOP drops at the end.
                if (d < 1 || !jump(pc, i, d - 1))
                    return false;
                next = d + 2;
                break;
            case OP_CLOSURE:
            {
                if (a >= f->nkproto || b > d)
                    return false;
                // One prototype may be instantiated in several places. With 3 upvalues in one and
                // 2 in another, its code is checked against 2, which holds for both.
                int& ups = childUpvalues[static_cast<size_t>(a)];
                if (ups == kUnknown || b < ups)
                    ups = b;
                next = d - b + 1;
                break;
            }
            default:
                break; // ignored by the interpreter
            }
            if (next < 0 || next > maxstack)
                return false;
            d = next;
        }
        for (const Edge& e : edges)
        {
            // The walk has filled in the level of each target by now. An open target is refused
            // too, because a jump would arrive there without the call results it expects.
            if (depth[static_cast<size_t>(e.target)] != e.depth || open[static_cast<size_t>(e.target)])
                return false;
        }
        for (int k = 0; k < f->nkproto; k++)
        {
            int ups = childUpvalues[static_cast<size_t>(k)];
            if (ups != kUnknown && !luaU_checkcode(f->kproto[k], ups))
                return false;
        }
        return true;
    }
};
} // namespace

bool luaU_checkcode(const Proto* f, int nupvalues)
{
    // The length test comes first, or the index could be -1. A final OP_END keeps execution from
    // running past the array.
    if (f->ncode < 1 || f->code[f->ncode - 1] != CREATE_0(OP_END))
        return false;
    Checker checker{f, nupvalues, {}, {}, {}, {}};
    return checker.run();
}
