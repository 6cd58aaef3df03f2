/*
 * Inspects running calls and words run-time type errors by reading the Lua stack. A call is a
 * LUA_TMARK slot holding its CallInfo, with its parameters, locals and temporaries in the slots
 * above. The saved pc of the call yields the current line through luaG_getline, and the name of a
 * value by replaying the code to the instruction that pushed it. lua_getstack must fill in ar
 * before lua_getlocal, lua_setlocal or a lua_getinfo without '>' uses it, and the slot it stores
 * means something only while that call is active.
 */
#include "Core/VM/Lua/ldebug.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"

#include <cstring>

static const char* getfuncname(lua_State* L, StkId f, const char** name);

lua_Hook lua_setcallhook(lua_State* L, lua_Hook func)
{
    // The previous hook goes back to the caller, who can reinstall it later.
    lua_Hook oldhook = L->callhook;
    L->callhook = func;
    return oldhook;
}

lua_Hook lua_setlinehook(lua_State* L, lua_Hook func)
{
    lua_Hook oldhook = L->linehook;
    L->linehook = func;
    return oldhook;
}

// The active call nearest below top, `level' calls down.
static StkId aux_stackedfunction(lua_State* L, int level, StkId top)
{
    // Starts below top, so passing the mark of a call finds its caller. Level 0 stops at the first
    // mark, level 1 passes over one; running out of stack gives null.
    for (StkId i = top - 1; i >= L->stack; i--)
    {
        if (ttype(i) == LUA_TMARK)
        {
            if (level == 0)
                return i;
            level--;
        }
    }
    return nullptr;
}

int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    // A negative level names no call (and counting it down would pass the smallest integer).
    if (level < 0)
        return 0;
    StkId f = aux_stackedfunction(L, level, L->top);
    if (f == nullptr)
        return 0;
    ar->_func = f;
    return 1;
}

static bool isLmark(StkId o)
{
    // Accepts null, so the result of a stack search can be passed straight in. A plain function
    // value is no mark and gives false, which is why an inactive function has no current line.
    return o && ttype(o) == LUA_TMARK && !infovalue(o)->func->isC;
}

static int currentpc(StkId f)
{
    CallInfo* ci = infovalue(f);
    if (ci->pc)
    {
        // The interpreter runs the fused copy of the code, or the code itself under a line
        // hook; positions are the same in both.
        const Proto* p = ci->func->f.l;
        const Instruction* base = p->code;
        // The range test tells which array the pc points into. Its upper end is included because
        // the pc may already be one past the last instruction.
        if (p->fused && *ci->pc >= p->fused && *ci->pc <= p->fused + p->ncode)
            base = p->fused;
        // The pc has moved past the instruction being run: pointing at base + 6 means position 5.
        return static_cast<int>(*ci->pc - base) - 1;
    }
    return -1;
}

int luaG_getline(const Proto* f, int pc)
{
    if (f->lineinfo == nullptr || pc < 0)
        return -1;
    // Wide sums: the entries of a loaded chunk are not to be trusted.
    long long line = 0;
    long long skip = 0;
    for (int i = 0; i < f->nlineinfo && line <= MAX_INT; i++)
    {
        long long entry = f->lineinfo[i];
        if (entry < 0)
            skip -= entry;
        else
        {
            if (entry > pc)
                break;
            line += skip + 1;
            skip = 0;
        }
    }
    return line > MAX_INT ? MAX_INT : static_cast<int>(line);
}

static int currentline(StkId f)
{
    if (!isLmark(f))
        return -1;
    return luaG_getline(infovalue(f)->func->f.l, currentpc(f));
}

static Proto* getluaproto(StkId f)
{
    return isLmark(f) ? infovalue(f)->func->f.l : nullptr;
}

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int localnum)
{
    StkId f = ar->_func;
    Proto* fp = getluaproto(f);
    if (!fp)
        return nullptr;
    // Locals count from 1, and local 1 is the slot just above the mark. The lookup comes before
    // the slot is read, so a number without a name at this pc ends here.
    const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
    if (!name)
        return nullptr;
    *L->top = *((f + 1) + (localnum - 1));
    incr_top(L);
    return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int localnum)
{
    StkId f = ar->_func;
    Proto* fp = getluaproto(f);
    L->top--; // the new value goes in any case
    if (!fp)
        return nullptr;
    const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
    // A name starting with '(' belongs to a hidden variable of the compiler, such as loop control,
    // and overwriting it would upset the running loop. lua_getlocal still shows these.
    if (!name || name[0] == '(')
        return nullptr;
    *((f + 1) + (localnum - 1)) = *L->top;
    return name;
}

static void infoLproto(lua_Debug* ar, Proto* f)
{
    ar->source = f->source->str;
    ar->linedefined = f->lineDefined;
    ar->what = "Lua";
}

static void funcinfo(lua_Debug* ar, StkId func)
{
    Closure* cl = (ttype(func) == LUA_TMARK) ? infovalue(func)->func : clvalue(func);
    if (cl->isC)
    {
        ar->source = "=C";
        ar->linedefined = -1;
        ar->what = "C";
    }
    else
        infoLproto(ar, cl->f.l);
    // Needs ar->source, so it follows both branches.
    luaO_chunkid(ar->short_src, ar->source, sizeof(ar->short_src));
    if (ar->linedefined == 0)
        ar->what = "main";
}

static const char* travtagmethods(lua_State* L, const TObject* o)
{
    if (ttype(o) == LUA_TFUNCTION)
    {
        // Tries each event with each tag, so the cost grows with the number of tags. A function
        // serving several events is reported under the first one found.
        for (int e = 0; e < TM_N; e++)
            for (int t = 0; t <= L->last_tag; t++)
                if (clvalue(o) == luaT_gettm(L, t, e))
                    return luaT_eventname[e];
    }
    return nullptr;
}

static const char* travglobals(lua_State* L, const TObject* o)
{
    Hash* g = L->gt;
    for (int i = 0; i < g->size; i++)
    {
        TObject k;
        luaH_keyat(g, i, &k);
        // Searches by value: a function stored under two global names gets whichever comes first
        // in the table. The returned text belongs to the key string and is not copied.
        if (luaO_equalObj(o, luaH_valat(g, i)) && ttype(&k) == LUA_TSTRING)
            return tsvalue(&k)->str;
    }
    return nullptr;
}

static void getname(lua_State* L, StkId f, lua_Debug* ar)
{
    // Works on a copy, since the mark has to become a function value to compare equal to a global,
    // while the stack slot must remain a mark.
    TObject o = *f;
    if (ttype(&o) == LUA_TMARK)
    {
        clvalue(&o) = infovalue(f)->func;
        ttype(&o) = LUA_TFUNCTION;
    }
    if ((ar->name = travglobals(L, &o)) != nullptr)
        ar->namewhat = "global";
    else if ((ar->name = travtagmethods(L, &o)) != nullptr)
        ar->namewhat = "tag-method";
    else
        ar->namewhat = "";
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    StkId func;
    // Without '>' the function is the active call in ar; with it, the function is on top of the
    // stack and is consumed.
    int isactive = (*what != '>');
    if (isactive)
        func = ar->_func;
    else
    {
        what++;
        func = L->top - 1;
    }
    if (ttype(func) != LUA_TFUNCTION && ttype(func) != LUA_TMARK)
    {
        if (!isactive)
            L->top--;
        lua_error(L, "value for `lua_getinfo' is not a function");
    }
    for (; *what; what++)
    {
        switch (*what)
        {
        case 'S':
            funcinfo(ar, func);
            break;
        case 'l':
            ar->currentline = currentline(func);
            break;
        case 'u':
            ar->nups =
                (ttype(func) == LUA_TMARK) ? infovalue(func)->func->nupvalues : clvalue(func)->nupvalues;
            break;
        case 'n':
            // The calling instruction gives the name used at this call. If that fails, or the
            // function is not active, getname searches the globals and tag methods by value.
            ar->namewhat = isactive ? getfuncname(L, func, &ar->name) : nullptr;
            if (ar->namewhat == nullptr)
                getname(L, func, ar);
            break;
        case 'f':
        {
            TObject o = *func;
            if (ttype(&o) == LUA_TMARK)
            {
                clvalue(&o) = infovalue(func)->func;
                ttype(&o) = LUA_TFUNCTION;
            }
            *L->top = o;
            incr_top(L);
            break;
        }
        default:
            return 0;
        }
    }
    // After '>' with 'f' this pops the copy and leaves the original, so one function remains on
    // the stack, just as for an active call.
    if (!isactive)
        L->top--;
    return 1;
}

// Replays the code up to lastpc and returns the instruction that pushed slot reg.
static Instruction luaG_symbexec(const Proto* pt, int lastpc, int stackpos)
{
    int top = pt->numparams + (pt->is_vararg ? 1 : 0);
    // Slots hold the pc of the instruction that pushed them; -1 for parameters.
    int stack[MAXSTACK + 2];
    for (int j = 0; j < top && j < MAXSTACK; j++)
        stack[j] = -1;
    const Instruction* code = pt->code;
    // Jumps are not followed: code order is enough because the stack level at an instruction is
    // the same on each path to it. lastpc itself is not replayed. With GETGLOBAL, PUSHINT, CALL
    // and lastpc 2, slot 0 leads to the GETGLOBAL.
    for (int pc = 0; pc < lastpc && pc < pt->ncode; pc++)
    {
        const Instruction i = code[pc];
        OpCode op = GET_OPCODE(i);
        // Must precede the lookup in luaK_opproperties, which is indexed by opcode.
        if (op >= NUM_OPCODES)
            continue;
        int push = luaK_opproperties[op].push;
        int pop = luaK_opproperties[op].pop;
        switch (op)
        {
        case OP_CALL:
        case OP_TAILCALL:
            // The call clears its function and arguments by cutting top to slot A. With A = 2 and
            // B = 1, top becomes 3 and slot 2 is credited to the call. An open call credits no
            // slot, as its result count is unknown here.
            top = GETARG_A(i);
            pop = 0;
            push = (GETARG_B(i) == MULT_RET) ? 0 : GETARG_B(i);
            break;
        case OP_PUSHNIL:
            push = GETARG_U(i);
            break;
        case OP_POP:
            push = 0;
            pop = GETARG_U(i);
            break;
        case OP_SETTABLE:
        case OP_SETLIST:
            push = 0;
            pop = GETARG_B(i);
            break;
        case OP_SETMAP:
            push = 0;
            pop = 2 * GETARG_U(i);
            break;
        case OP_CONCAT:
            push = 1;
            pop = GETARG_U(i);
            break;
        case OP_CLOSURE:
            push = 1;
            pop = GETARG_B(i);
            break;
        default:
            break;
        }
        // Popping comes before pushing so that a result takes over the lowest freed slot: joining
        // slots 1 to 3 leaves slot 1 credited to the OP_CONCAT.
        top -= pop;
        if (top < 0)
            top = 0;
        // Slots from MAXSTACK up are not recorded, which keeps the writes inside the array.
        while (push-- > 0 && top < MAXSTACK)
            stack[top++] = pc;
    }
    // OP_END stands for "no known origin": a parameter or a slot outside the replayed stack.
    // getobjname then finds no name.
    if (stackpos < 0 || stackpos >= top || stack[stackpos] < 0)
        return CREATE_0(OP_END);
    return code[stack[stackpos]];
}

static const char* getobjname(lua_State* L, StkId obj, const char** name)
{
    // An operand that is not in the live part of the stack has no slot to trace.
    if (obj < L->stack || obj >= L->top)
        return nullptr;
    StkId func = aux_stackedfunction(L, 0, obj);
    if (!isLmark(func))
        return nullptr;
    Proto* p = infovalue(func)->func->f.l;
    int pc = currentpc(func);
    if (pc < 0)
        return nullptr;
    // Slot 0 is just above the mark, so obj at func + 3 is slot 2.
    int stackpos = static_cast<int>(obj - (func + 1));
    Instruction i = luaG_symbexec(p, pc, stackpos);
    switch (GET_OPCODE(i))
    {
    case OP_GETGLOBAL:
        if (GETARG_U(i) >= p->nkstr)
            return nullptr;
        *name = p->kstr[GETARG_U(i)]->str;
        return "global";
    // The instruction counts locals from 0 and luaF_getlocalname from 1.
    case OP_GETLOCAL:
        *name = luaF_getlocalname(p, GETARG_U(i) + 1, pc);
        return *name ? "local" : nullptr;
    case OP_PUSHSELF:
    case OP_GETDOTTED:
        if (GETARG_U(i) >= p->nkstr)
            return nullptr;
        *name = p->kstr[GETARG_U(i)]->str;
        return "field";
    default:
        return nullptr;
    }
}

static const char* getfuncname(lua_State* L, StkId f, const char** name)
{
    StkId func = aux_stackedfunction(L, 0, f); // the caller
    if (!isLmark(func))
        return nullptr;
    Proto* p = infovalue(func)->func->f.l;
    int pc = currentpc(func);
    if (pc < 0)
        return nullptr;
    Instruction i = p->code[pc];
    switch (GET_OPCODE(i))
    {
    case OP_CALL:
    case OP_TAILCALL:
    {
        StkId slot = (func + 1) + GETARG_A(i);
        // The function slot named by the instruction has to be the callee's own mark; otherwise
        // this instruction did not start that call and its operands would give a wrong name.
        if (slot != f)
            return nullptr;
        // The slot holds the running call's mark now; name it from the code.
        StkId saved = L->top;
        // getobjname refuses slots at or above L->top, so top is raised over the slot for the
        // lookup and then put back.
        if (L->top <= slot)
            L->top = slot + 1;
        const char* kind = getobjname(L, slot, name);
        L->top = saved;
        return kind;
    }
    default:
        return nullptr;
    }
}

void luaG_typeerror(lua_State* L, StkId o, const char* op)
{
    const char* name = nullptr;
    const char* kind = getobjname(L, o, &name);
    const char* t = luaO_typename(o);
    // Calling a nil global f reads "attempt to call global `f' (a nil value)". The precisions cut
    // long names, which bounds the length of the message.
    if (kind)
        luaO_verror(L, "attempt to %.30s %.20s `%.40s' (a %.10s value)", op, kind, name, t);
    else
        luaO_verror(L, "attempt to %.30s a %.10s value", op, t);
}

void luaG_binerror(lua_State* L, StkId p1, int t, const char* op)
{
    // The operands are adjacent and at least one is not of type t. If the first is of that type,
    // the second is to blame: 1 + {} reports the table.
    if (ttype(p1) == t)
        p1++;
    luaG_typeerror(L, p1, op);
}

void luaG_ordererror(lua_State* L, StkId top)
{
    const char* t1 = luaO_typename(top - 2);
    const char* t2 = luaO_typename(top - 1);
    // Compares the pointers, not the text, so the shorter message depends on luaO_typename giving
    // one string per type.
    if (t1 == t2)
        luaO_verror(L, "attempt to compare two %.10s values", t1);
    else
        luaO_verror(L, "attempt to compare %.10s with %.10s", t1, t2);
}
