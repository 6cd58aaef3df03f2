/*
 * Emits a function's instructions in one pass, as its source is read. Expressions are described by
 * expdesc records that may not have been coded yet: luaK_infix settles a left operand before the
 * right one is read, luaK_posfix joins the two, and luaK_tostack or luaK_goiftrue turns the
 * outcome into a value or a branch. Emission goes through luaK_code2, which folds an instruction
 * into the previous one where it can and keeps the stack level current. Unresolved jumps form
 * lists linked through their own offset fields; pc, lasttarget and jlt in FuncState decide where
 * they land and when folding is allowed.
 */
#include "Core/VM/Lua/lcode.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"

#include <cstdlib>

void luaK_error(LexState* ls, const char* msg)
{
    luaX_error(ls, msg, ls->t.token);
}

// No rewriting across a jump target: the previous instruction is then treated as absent.
static Instruction previous_instruction(FuncState* fs)
{
    if (fs->pc > fs->lasttarget)
        return fs->f->code[fs->pc - 1];
    // OP_END matches none of the rewriting cases, so it stands for "nothing to fold with".
    return CREATE_0(OP_END);
}

int luaK_jump(FuncState* fs)
{
    int j = luaK_code1(fs, OP_JMP, NO_JUMP);
    if (j == fs->lasttarget)
    {
        // A jump right at a label takes over the jumps waiting for that label.
        luaK_concat(fs, &j, fs->jlt);
        fs->jlt = NO_JUMP;
    }
    return j;
}

// Offsets count from the instruction after the jump: a jump at 5 to 9 stores 3. The same field
// links a list, with dest then being the next jump in it, so the range limit applies to links as
// well.
static void luaK_fixjump(FuncState* fs, int pc, int dest)
{
    Instruction* jmp = &fs->f->code[pc];
    if (dest == NO_JUMP)
        SETARG_S(*jmp, NO_JUMP);
    else
    {
        int offset = dest - (pc + 1);
        if (std::abs(offset) > MAXARG_S)
            luaK_error(fs->ls, "control structure too long");
        SETARG_S(*jmp, offset);
    }
}

static int luaK_getjump(FuncState* fs, int pc)
{
    int offset = GETARG_S(fs->f->code[pc]);
    if (offset == NO_JUMP)
        return NO_JUMP;
    return (pc + 1) + offset;
}

// Marks the current pc as a jump target and returns it, which also stops the next instruction from
// being folded into the previous one.
int luaK_getlabel(FuncState* fs)
{
    if (fs->pc != fs->lasttarget)
    {
        int lasttarget = fs->lasttarget;
        // Must change before the patch: luaK_patchlist puts jumps to the current lasttarget back
        // into jlt instead of resolving them.
        fs->lasttarget = fs->pc;
        luaK_patchlist(fs, fs->jlt, lasttarget);
        fs->jlt = NO_JUMP;
    }
    return fs->pc;
}

// Follows the stack height at run time and records its peak in maxstacksize, which the function
// needs reserved.
void luaK_deltastack(FuncState* fs, int delta)
{
    fs->stacklevel = static_cast<short>(fs->stacklevel + delta);
    if (fs->stacklevel > fs->f->maxstacksize)
    {
        if (fs->stacklevel > MAXSTACK)
            luaK_error(fs->ls, "function or expression too complex");
        fs->f->maxstacksize = fs->stacklevel;
    }
}

void luaK_kstr(LexState* ls, int c)
{
    luaK_code1(ls->fs, OP_PUSHSTRING, c);
}

static int number_constant(FuncState* fs, Number r)
{
    Proto* f = fs->f;
    int c = f->nknum;
    // Only the last LOOKBACKNUMS constants are searched, which bounds the time per number; an
    // older equal constant is simply stored again.
    int lim = c < LOOKBACKNUMS ? 0 : c - LOOKBACKNUMS;
    while (--c >= lim)
        if (f->knum[c] == r)
            return c;
    luaM_growvector(fs->L, f->knum, f->nknum, 1, Number, "constant table overflow", MAXARG_U);
    c = f->nknum++;
    f->knum[c] = r;
    return c;
}

void luaK_number(FuncState* fs, Number f)
{
    // The bound is tested before the cast, so a large value is not converted to int. 3 travels in
    // the instruction, while 3.5 truncates to 3, differs and goes to the constant table.
    if (f <= static_cast<Number>(MAXARG_S) && static_cast<Number>(static_cast<int>(f)) == f)
        luaK_code1(fs, OP_PUSHINT, static_cast<int>(f));
    else
        luaK_code1(fs, OP_PUSHNUM, number_constant(fs, f));
}

// A positive n drops values and a negative one pushes nils; for 0 luaK_code2 emits nothing.
void luaK_adjuststack(FuncState* fs, int n)
{
    if (n > 0)
        luaK_code1(fs, OP_POP, n);
    else
        luaK_code1(fs, OP_PUSHNIL, -n);
}

int luaK_lastisopen(FuncState* fs)
{
    Instruction i = previous_instruction(fs);
    return GET_OPCODE(i) == OP_CALL && GETARG_B(i) == MULT_RET;
}

void luaK_setcallreturns(FuncState* fs, int nresults)
{
    if (luaK_lastisopen(fs))
    {
        SETARG_B(fs->f->code[fs->pc - 1], nresults);
        // The results were not counted while their number was open, so they are added now.
        luaK_deltastack(fs, nresults);
    }
}

// Emits the load for a variable and makes it a plain value with empty jump lists. Returns 0 when
// the expression was already coded, so that the caller knows whether more may be pending.
static int discharge(FuncState* fs, expdesc* var)
{
    switch (var->k)
    {
    case VLOCAL:
        luaK_code1(fs, OP_GETLOCAL, var->u.index);
        break;
    case VGLOBAL:
        luaK_code1(fs, OP_GETGLOBAL, var->u.index);
        break;
    case VINDEXED:
        luaK_code0(fs, OP_GETTABLE);
        break;
    case VEXP:
        return 0;
    }
    var->k = VEXP;
    var->u.l.t = var->u.l.f = NO_JUMP;
    return 1;
}

static void discharge1(FuncState* fs, expdesc* var)
{
    discharge(fs, var);
    // With jumps the value is already made.
    if (var->u.l.t == NO_JUMP && var->u.l.f == NO_JUMP)
        luaK_setcallreturns(fs, 1);
}

void luaK_storevar(LexState* ls, const expdesc* var)
{
    FuncState* fs = ls->fs;
    switch (var->k)
    {
    case VLOCAL:
        luaK_code1(fs, OP_SETLOCAL, var->u.index);
        break;
    case VGLOBAL:
        luaK_code1(fs, OP_SETGLOBAL, var->u.index);
        break;
    case VINDEXED: // table at top-3; three values go after the store
        luaK_code2(fs, OP_SETTABLE, 3, 3);
        break;
    default:
        luaK_error(ls, "syntax error");
    }
}

// The two jumps that keep their value turn into plain ones, because the kept operand is not the
// value of the negated expression.
static OpCode invertjump(OpCode op)
{
    switch (op)
    {
    case OP_JMPNE:
        return OP_JMPEQ;
    case OP_JMPEQ:
        return OP_JMPNE;
    case OP_JMPLT:
        return OP_JMPGE;
    case OP_JMPLE:
        return OP_JMPGT;
    case OP_JMPGT:
        return OP_JMPLE;
    case OP_JMPGE:
        return OP_JMPLT;
    case OP_JMPT:
    case OP_JMPONT:
        return OP_JMPF;
    case OP_JMPF:
    case OP_JMPONF:
        return OP_JMPT;
    default:
        return OP_END;
    }
}

static void luaK_patchlistaux(FuncState* fs, int list, int target, OpCode special, int special_target)
{
    Instruction* code = fs->f->code;
    while (list != NO_JUMP)
    {
        // The link has to be read before luaK_fixjump overwrites it.
        int next = luaK_getjump(fs, list);
        Instruction* i = &code[list];
        OpCode op = GET_OPCODE(*i);
        if (op == special) // this jump already carries its value
            luaK_fixjump(fs, list, special_target);
        else
        {
            luaK_fixjump(fs, list, target);
            // A jump sent to the ordinary target no longer needs to leave its operand on the
            // stack.
            if (op == OP_JMPONT)
                SET_OPCODE(*i, OP_JMPT);
            else if (op == OP_JMPONF)
                SET_OPCODE(*i, OP_JMPF);
        }
        list = next;
    }
}

void luaK_patchlist(FuncState* fs, int list, int target)
{
    if (target == fs->lasttarget)
        luaK_concat(fs, &fs->jlt, list); // patched when the next label is taken
    else
        luaK_patchlistaux(fs, list, target, OP_END, 0);
}

// Tells whether some jump in the list arrives without a value, so that one has to be pushed for
// it.
static int need_value(FuncState* fs, int list, OpCode hasvalue)
{
    for (; list != NO_JUMP; list = luaK_getjump(fs, list))
        if (GET_OPCODE(fs->f->code[list]) != hasvalue)
            return 1;
    return 0;
}

// Appends the list l2 to l1 by linking it to the last jump of l1. An empty l2 is harmless.
void luaK_concat(FuncState* fs, int* l1, int l2)
{
    if (*l1 == NO_JUMP)
        *l1 = l2;
    else
    {
        int list = *l1;
        for (;;)
        {
            int next = luaK_getjump(fs, list);
            if (next == NO_JUMP)
            {
                luaK_fixjump(fs, list, l2);
                return;
            }
            list = next;
        }
    }
}

// Codes a branch that falls through on the wanted outcome and leaves on the other. golist holds
// jumps that should continue here, exitlist those that leave.
static void luaK_testgo(FuncState* fs, expdesc* v, int invert, OpCode jump)
{
    int* golist;
    int* exitlist;
    if (!invert)
    {
        golist = &v->u.l.f;
        exitlist = &v->u.l.t;
    }
    else
    {
        golist = &v->u.l.t;
        exitlist = &v->u.l.f;
    }
    discharge1(fs, v);
    int prevpos = fs->pc - 1;
    Instruction* previous = &fs->f->code[prevpos];
    if (!ISJUMP(GET_OPCODE(*previous)))
        prevpos = luaK_code1(fs, jump, NO_JUMP);
    else if (invert)
        SET_OPCODE(*previous, invertjump(GET_OPCODE(*previous)));
    luaK_concat(fs, exitlist, prevpos);
    luaK_patchlist(fs, *golist, luaK_getlabel(fs));
    *golist = NO_JUMP;
}

void luaK_goiftrue(FuncState* fs, expdesc* v, int keepvalue)
{
    luaK_testgo(fs, v, 1, keepvalue ? OP_JMPONF : OP_JMPF);
}

static void luaK_goiffalse(FuncState* fs, expdesc* v, int keepvalue)
{
    luaK_testgo(fs, v, 0, keepvalue ? OP_JMPONT : OP_JMPT);
}

static int code_label(FuncState* fs, OpCode op, int arg)
{
    // Taking the label first keeps the instruction separate, so that jumps can land exactly on it.
    luaK_getlabel(fs);
    return luaK_code1(fs, op, arg);
}

// Brings an expression to a value on the stack. Without jumps there is at most a call to limit to
// one result. With jumps, those carrying a value go straight to the end, and the others land on a
// push of nil or of 1.
void luaK_tostack(LexState* ls, expdesc* v, int onlyone)
{
    FuncState* fs = ls->fs;
    if (discharge(fs, v))
        return;
    OpCode previous = GET_OPCODE(fs->f->code[fs->pc - 1]);
    if (!ISJUMP(previous) && v->u.l.f == NO_JUMP && v->u.l.t == NO_JUMP)
    {
        if (onlyone)
            luaK_setcallreturns(fs, 1);
        return;
    }
    int j = NO_JUMP;
    int p_nil = NO_JUMP; // the push of the false exit
    int p_1 = NO_JUMP;   // the push of the true exit
    if (ISJUMP(previous) || need_value(fs, v->u.l.f, OP_JMPONF) || need_value(fs, v->u.l.t, OP_JMPONT))
    {
        if (ISJUMP(previous))
            luaK_concat(fs, &v->u.l.t, fs->pc - 1);
        else
        {
            // The value is already made on this path, so it jumps over both pushes.
            j = code_label(fs, OP_JMP, NO_JUMP);
            // keeps the stack level of the two pushes right for the compiler
            luaK_adjuststack(fs, 1);
        }
        p_nil = code_label(fs, OP_PUSHNILJMP, 0);
        p_1 = code_label(fs, OP_PUSHINT, 1);
        luaK_patchlist(fs, j, luaK_getlabel(fs));
    }
    int final = luaK_getlabel(fs);
    luaK_patchlistaux(fs, v->u.l.f, p_nil, OP_JMPONF, final);
    luaK_patchlistaux(fs, v->u.l.t, p_1, OP_JMPONT, final);
    v->u.l.f = v->u.l.t = NO_JUMP;
}

void luaK_prefix(LexState* ls, UnOpr op, expdesc* v)
{
    FuncState* fs = ls->fs;
    if (op == OPR_MINUS)
    {
        luaK_tostack(ls, v, 1);
        luaK_code0(fs, OP_MINUS);
    }
    else
    {
        discharge1(fs, v);
        Instruction* previous = &fs->f->code[fs->pc - 1];
        if (ISJUMP(GET_OPCODE(*previous)))
            SET_OPCODE(*previous, invertjump(GET_OPCODE(*previous)));
        else
            luaK_code0(fs, OP_NOT);
        // "not" exchanges the exits. A jump that keeps its value then sits in the list of the
        // other kind, so luaK_tostack finds it in need of a value and pushes nil or 1 in place of
        // the operand.
        int temp = v->u.l.f;
        v->u.l.f = v->u.l.t;
        v->u.l.t = temp;
    }
}

void luaK_infix(LexState* ls, BinOpr op, expdesc* v)
{
    FuncState* fs = ls->fs;
    switch (op)
    {
    case OPR_AND:
        luaK_goiftrue(fs, v, 1);
        break;
    case OPR_OR:
        luaK_goiffalse(fs, v, 1);
        break;
    default:
        luaK_tostack(ls, v, 1);
    }
}

// Indexed by the operator's BinOpr value, so the rows must follow that order. The argument of
// OP_CONCAT is its operand count, and comparisons begin as jumps without a target.
static const struct
{
    OpCode opcode;
    int arg;
} codes[] = {{OP_ADD, 0},         {OP_SUB, 0},         {OP_MULT, 0},        {OP_DIV, 0},
             {OP_POW, 0},         {OP_CONCAT, 2},      {OP_JMPNE, NO_JUMP}, {OP_JMPEQ, NO_JUMP},
             {OP_JMPLT, NO_JUMP}, {OP_JMPLE, NO_JUMP}, {OP_JMPGT, NO_JUMP}, {OP_JMPGE, NO_JUMP}};

void luaK_posfix(LexState* ls, BinOpr op, expdesc* v1, expdesc* v2)
{
    FuncState* fs = ls->fs;
    switch (op)
    {
    case OPR_AND:
        discharge1(fs, v2);
        // luaK_goiftrue already emptied this list for the left operand, so nothing is lost. The
        // false exits of both operands remain and are joined.
        v1->u.l.t = v2->u.l.t;
        luaK_concat(fs, &v1->u.l.f, v2->u.l.f);
        break;
    case OPR_OR:
        discharge1(fs, v2);
        v1->u.l.f = v2->u.l.f;
        luaK_concat(fs, &v1->u.l.t, v2->u.l.t);
        break;
    default:
        luaK_tostack(ls, v2, 1);
        luaK_code1(fs, codes[op].opcode, codes[op].arg);
    }
}

static void codelineinfo(FuncState* fs)
{
    Proto* f = fs->f;
    LexState* ls = fs->ls;
    if (ls->lastline > fs->lastline)
    {
        luaM_growvector(fs->L, f->lineinfo, f->nlineinfo, 2, int, "line info overflow", MAX_INT);
        if (ls->lastline > fs->lastline + 1)
            f->lineinfo[f->nlineinfo++] = -(ls->lastline - (fs->lastline + 1));
        f->lineinfo[f->nlineinfo++] = fs->pc;
        fs->lastline = ls->lastline;
    }
}

int luaK_code0(FuncState* fs, OpCode o)
{
    return luaK_code2(fs, o, 0, 0);
}

int luaK_code1(FuncState* fs, OpCode o, int arg1)
{
    return luaK_code2(fs, o, arg1, 0);
}

// Only a push of exactly one nil counts, since removing a longer one would lose other values.
static bool isfalsepush(Instruction i)
{
    return GET_OPCODE(i) == OP_PUSHFALSE || i == CREATE_U(OP_PUSHNIL, 1);
}

// Returns the position of the instruction that now does the work, or NO_JUMP when none was needed.
// delta is the change of stack level still to be applied; a folded instruction's own effect was
// counted when it was coded.
int luaK_code2(FuncState* fs, OpCode o, int arg1, int arg2)
{
    Instruction i = previous_instruction(fs);
    int delta = luaK_opproperties[o].push - luaK_opproperties[o].pop;
    bool optm = false; // the previous instruction is rewritten instead
    switch (o)
    {
    case OP_CLOSURE:
        delta = -arg2 + 1;
        break;
    case OP_SETTABLE:
        delta = -arg2;
        break;
    case OP_SETLIST:
        if (arg2 == 0)
            return NO_JUMP;
        delta = -arg2;
        break;
    case OP_SETMAP:
        if (arg1 == 0)
            return NO_JUMP;
        delta = -2 * arg1;
        break;
    case OP_RETURN:
        if (GET_OPCODE(i) == OP_CALL && GETARG_B(i) == MULT_RET)
        {
            // "return f(x)" becomes one tail call that takes over the return's operand.
            SET_OPCODE(i, OP_TAILCALL);
            SETARG_B(i, arg1);
            optm = true;
        }
        break;
    case OP_PUSHNIL:
        if (arg1 == 0)
            return NO_JUMP;
        delta = arg1;
        if (GET_OPCODE(i) == OP_PUSHNIL)
        {
            SETARG_U(i, GETARG_U(i) + arg1);
            optm = true;
        }
        break;
    case OP_POP:
        if (arg1 == 0)
            return NO_JUMP;
        delta = -arg1;
        if (GET_OPCODE(i) == OP_SETTABLE)
        {
            // B is the number of values the store removes, so a store with 3 followed by a pop of
            // 2 removes 5.
            SETARG_B(i, GETARG_B(i) + arg1);
            optm = true;
        }
        break;
    case OP_GETTABLE:
        if (GET_OPCODE(i) == OP_PUSHSTRING)
        {
            // The operand stays as it is: the string's or local's index now names the key
            // directly, and the separate push disappears.
            SET_OPCODE(i, OP_GETDOTTED);
            optm = true;
        }
        else if (GET_OPCODE(i) == OP_GETLOCAL)
        {
            SET_OPCODE(i, OP_GETINDEXED);
            optm = true;
        }
        break;
    case OP_ADD:
        if (GET_OPCODE(i) == OP_PUSHINT)
        {
            SET_OPCODE(i, OP_ADDI);
            optm = true;
        }
        break;
    case OP_SUB:
        if (GET_OPCODE(i) == OP_PUSHINT)
        {
            // "x - 5" becomes an addition of -5, so one opcode serves both operators.
            i = CREATE_S(OP_ADDI, -GETARG_S(i));
            optm = true;
        }
        break;
    case OP_CONCAT:
        delta = -arg1 + 1;
        if (GET_OPCODE(i) == OP_CONCAT)
        {
            // "a .. b .. c" groups to the right, so two joins of 2 follow each other and become
            // one join of 3.
            SETARG_U(i, GETARG_U(i) + 1);
            optm = true;
        }
        break;
    case OP_MINUS:
        if (GET_OPCODE(i) == OP_PUSHINT)
        {
            SETARG_S(i, -GETARG_S(i));
            optm = true;
        }
        else if (GET_OPCODE(i) == OP_PUSHNUM)
        {
            SET_OPCODE(i, OP_PUSHNEGNUM);
            optm = true;
        }
        break;
    case OP_JMPT:
    case OP_JMPONT:
        if (GET_OPCODE(i) == OP_NOT)
        {
            i = CREATE_S(OP_JMPF, NO_JUMP);
            optm = true;
        }
        else if (GET_OPCODE(i) == OP_PUSHINT)
        {
            // A number is always true, so the plain test becomes an unconditional jump. OP_JMPONT
            // keeps the push because the number is the result, as in "1 or x".
            if (o == OP_JMPT)
            {
                i = CREATE_S(OP_JMP, NO_JUMP);
                optm = true;
            }
        }
        else if (isfalsepush(i))
        {
            // A constant false condition never jumps: the push goes and nothing is coded.
            fs->pc--;
            luaK_deltastack(fs, -1);
            return NO_JUMP;
        }
        break;
    case OP_JMPF:
    case OP_JMPONF:
        if (GET_OPCODE(i) == OP_NOT)
        {
            i = CREATE_S(OP_JMPT, NO_JUMP);
            optm = true;
        }
        else if (GET_OPCODE(i) == OP_PUSHINT)
        {
            // A number never fails the test, so in "5 and x" the push is removed and only x
            // remains.
            fs->pc--;
            luaK_deltastack(fs, -1);
            return NO_JUMP;
        }
        else if (o == OP_JMPF && isfalsepush(i))
        {
            // JMPONF keeps its push, so that the value false survives the jump.
            i = CREATE_S(OP_JMP, NO_JUMP);
            optm = true;
        }
        break;
    default:
        break;
    }
    luaK_deltastack(fs, delta);
    if (optm)
    {
        // Written back over the previous instruction. pc does not move and no line entry is added.
        fs->f->code[fs->pc - 1] = i;
        return fs->pc - 1;
    }
    switch (static_cast<OpMode>(luaK_opproperties[o].mode))
    {
    case iO:
        i = CREATE_0(o);
        break;
    case iU:
        i = CREATE_U(o, arg1);
        break;
    case iS:
        i = CREATE_S(o, arg1);
        break;
    case iAB:
        i = CREATE_AB(o, arg1, arg2);
        break;
    }
    // Must come before pc advances, as it records the position of the instruction being added.
    codelineinfo(fs);
    luaM_growvector(fs->L, fs->f->code, fs->pc, 1, Instruction, "code size overflow", MAX_INT);
    fs->f->code[fs->pc] = i;
    return fs->pc++;
}
