#include "Core/VM/Lua/lvm.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/ldebug.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lopcodes.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/lvmfuse.h"

#include <bit>
#include <cmath>
#include <cstring>

static void traceexec(lua_State* L, StkId base, StkId top, lua_Hook linehook)
{
    CallInfo* ci = infovalue(base - 1);
    const Proto* p = ci->func->f.l;
    int pc = static_cast<int>(*ci->pc - p->code) - 1;
    if (pc == 0)
    {
        ci->line = 0;
        ci->lastpc = pc + 1; // the first instruction always reports
    }
    int newline = luaG_getline(p, pc);
    // Reports a new line, and a jump backwards (a loop on one line reports every round).
    if (newline != ci->line || pc <= ci->lastpc)
    {
        ci->line = newline;
        L->top = top;
        luaD_lineHook(L, base - 1, newline, linehook);
    }
    ci->lastpc = pc;
}

static void call_arith(lua_State* L, StkId top, TMS event)
{
    if (!luaV_callbinTM(L, top, event))
        luaG_binerror(L, top - 2, LUA_TNUMBER, "perform arithmetic on");
}

static void luaV_pack(lua_State* L, StkId firstelem)
{
    int i;
    Hash* htab = luaH_new(L, 0);
    TObject table;
    ttype(&table) = LUA_TTABLE;
    hvalue(&table) = htab;
    for (i = 0; firstelem + i < L->top; i++)
    {
        TObject key;
        setnvalue(&key, i + 1);
        AccountedRawSet(L, htab, &key, firstelem + i);
    }
    TObject nkey;
    ttype(&nkey) = LUA_TSTRING;
    tsvalue(&nkey) = luaS_new(L, "n");
    TObject count;
    setnvalue(&count, i);
    AccountedRawSet(L, htab, &nkey, &count);
    L->top = firstelem;
    *L->top = table;
    incr_top(L);
}

static void adjust_varargs(lua_State* L, StkId base, int nfixargs)
{
    int nvararg = static_cast<int>(L->top - base) - nfixargs;
    if (nvararg < 0)
        luaD_adjusttop(L, base, nfixargs);
    luaV_pack(L, base + nfixargs);
}

std::atomic<bool> luaV_interruptrequested{false};
std::atomic<luaV_Hook> luaV_interrupthook{nullptr};

// Every loop goes round through a backward jump: a stop asked for the running script is
// honoured there, so that no loop outlasts it, and costs one load while none is asked.
#define dojump(pc, i)                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        int offset_ = GETARG_S(i);                                                                           \
        (pc) += offset_;                                                                                     \
        if (offset_ < 0 && luaV_interruptrequested.load(std::memory_order_relaxed))                          \
        {                                                                                                    \
            L->top = top;                                                                                    \
            luaV_checkinterrupt(L);                                                                          \
        }                                                                                                    \
    } while (0)

// Fetches the next instruction and jumps to its handler. Every handler ends with its own
// copy, so that each indirect jump is predicted from the handler it leaves.
#define NEXT_INSTRUCTION()                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        i = *pc++;                                                                                           \
        goto* handlers[GET_OPCODE(i)];                                                                       \
    } while (0)

// The debug interface reads the position of a running function from visiblepc, which only
// needs to be right when something else can look: every path that calls out of the
// interpreter (a call, a tag method, an error, an allocation, a hook) stores it first.
#define SAVEPC() (visiblepc = pc)

// The value of t[key] when t is a table with the default tag and the entry is not nil:
// no tag method can be involved then. Null otherwise, for the general path.
static inline const TObject* plainget(lua_State* L, const TObject* t, const TObject* key)
{
    if (ttype(t) != LUA_TTABLE || hvalue(t)->htag != LUA_TTABLE || ttype(key) == LUA_TNIL)
        return nullptr;
    const TObject* value = luaH_get(L, hvalue(t), key);
    return ttype(value) != LUA_TNIL ? value : nullptr;
}

// plainget with a string key.
static inline const TObject* plainfield(const TObject* t, TString* name)
{
    if (ttype(t) != LUA_TTABLE || hvalue(t)->htag != LUA_TTABLE)
        return nullptr;
    const TObject* value = luaH_getstr(hvalue(t), name);
    return ttype(value) != LUA_TNIL ? value : nullptr;
}

static inline int lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top,
                           const Instruction*& visiblepc, const Instruction* pc)
{
    if (ttype(l) == LUA_TNUMBER && ttype(r) == LUA_TNUMBER)
        return nvalue(l) < nvalue(r);
    SAVEPC();
    return luaV_lessthan(L, l, r, top);
}

// A condition tested with the interpreter's top, so that an error sees the whole frame.
static inline int testcondition(lua_State* L, const TObject* o, StkId top, const Instruction*& visiblepc,
                                const Instruction* pc)
{
    if (ttype(o) == LUA_TNIL)
    {
        SAVEPC();
        L->top = top;
        luaV_nilcondition(L);
    }
    return ttype(o) != LUA_TFALSE;
}
#define LESSTHAN(l, r, t) lessthan(L, (l), (r), (t), visiblepc, pc)
#define TESTCONDITION(o, t) testcondition(L, (o), (t), visiblepc, pc)

// The collection step of a program that has asked for one, with the whole frame on the stack.
static inline void stepcollection(lua_State* L, StkId top, const Instruction*& visiblepc,
                                  const Instruction* pc)
{
    if (L->collectionstepper != nullptr && L->nblocks >= L->GCthreshold) [[unlikely]]
    {
        SAVEPC();
        L->top = top;
        L->collectionstepper(L);
    }
}

// The numeric for loop counts in integers beside its doubles (op_forloop) when its initial
// value and step are integers of 32 bits (the step not 0) and so is every index it can reach:
// FORPREP puts the initial value in the index slot's integer, the step in the step slot's and
// the number of rounds left after the first in the limit slot's, and 0 in both otherwise,
// which leaves the loop to its doubles. The limit's and step's slots are
// hidden from scripts (lua_setlocal refuses their names), so their integers stay right for
// the whole loop; the index's integer is used only while it equals the index.
static inline int32_t asforinteger(Number n)
{
    if (!(n >= static_cast<Number>(INT32_MIN) && n <= static_cast<Number>(INT32_MAX)))
        return 0;
    int32_t integer = static_cast<int32_t>(n);
    return static_cast<Number>(integer) == n ? integer : 0;
}

// The rounds a loop from start by step (integers, step not 0) makes after its first before
// its index passes limit, which start does not pass; -1 when an index past 32 bits comes
// first (the last index in reach, limit rounded towards start, must be an integer of 32 bits).
static inline int64_t forrounds(int32_t start, Number limit, int32_t step)
{
    Number last = step > 0 ? std::floor(limit) : std::ceil(limit);
    if (!(last >= static_cast<Number>(INT32_MIN) && last <= static_cast<Number>(INT32_MAX)))
        return -1;
    int64_t span = static_cast<int64_t>(last) - start;
    return span / step; // span has the step's sign, or is 0
}

// Whether the comparison jump op (JMPNE to JMPGE) of the number x against k jumps. Each
// opcode's four bits tell whether it jumps when x < k, x == k, x > k and when the two are
// unordered (a NaN): a <= b is not (b < a), so JMPLE and JMPGE jump on a NaN, as JMPNE does.
static inline bool comparisonjumps(OpCode op, Number x, Number k)
{
    static_assert(OP_JMPEQ == OP_JMPNE + 1 && OP_JMPLT == OP_JMPNE + 2 && OP_JMPLE == OP_JMPNE + 3 &&
                      OP_JMPGT == OP_JMPNE + 4 && OP_JMPGE == OP_JMPNE + 5,
                  "the comparison jumps follow one another");
    constexpr uint32_t kJumps = 0xD | 0x2 << 4 | 0x1 << 8 | 0xB << 12 | 0x4 << 16 | 0xE << 20;
    int order = x < k ? 0 : x == k ? 1 : x > k ? 2 : 3;
    return (kJumps >> ((op - OP_JMPNE) * 4 + order)) & 1u;
}

// The local noted in a fused addition's word when it holds the same bits as the pushed left
// operand (the same number, so the same sum), otherwise the pushed operand itself.
static inline const TObject* notedlocal(Instruction i, StkId base, const TObject* pushed)
{
    int note = GETARG_U(i);
    if (note == 0)
        return pushed;
    const TObject* local = base + (note - 1);
    if (local->ttype == pushed->ttype &&
        std::bit_cast<uint64_t>(nvalue(local)) == std::bit_cast<uint64_t>(nvalue(pushed))) [[likely]]
        return local;
    return pushed;
}

StkId luaV_execute(lua_State* L, const Closure* cl, StkId base)
{
    // The caller's luaD_enterframe has marked the frame as not running yet (its pc null), so
    // a stack overflow below reports it as a frame that has not started.
    const Proto* const tf = cl->f.l;
    StkId top;
    TString** const kstr = tf->kstr;
    const lua_Hook linehook = L->linehook;
    // luaD_checkstack's test, in addresses: stack_last - top <= n, without the division of
    // a pointer difference.
    if (reinterpret_cast<uintptr_t>(L->top) + (tf->maxstacksize + EXTRA_STACK) * sizeof(TObject) >=
        reinterpret_cast<uintptr_t>(L->stack_last)) [[unlikely]]
        luaD_stackerror(L);
    if (tf->is_vararg) [[unlikely]]
    {
        adjust_varargs(L, base, tf->numparams);
        top = L->top;
    }
    else
    {
        // Missing arguments become nil, extra ones are dropped; the stack has room for all.
        top = base + tf->numparams;
        if (L->top < top) [[unlikely]]
        {
            for (StkId missing = L->top; missing < top; missing++)
                setnilvalue(missing);
        }
        L->top = top;
    }
    // Under a line hook every instruction reports on its own, so the code runs unfused.
    const Instruction* pc = tf->fused;
    if (linehook != nullptr || pc == nullptr) [[unlikely]]
        pc = linehook ? tf->code : luaV_fusedcode(L, cl->f.l);
    // The debug interface reads this copy, so that pc itself can stay in a register.
    const Instruction* visiblepc = pc;
    infovalue(base - 1)->pc = &visiblepc;
    // A recursion turns no loop: a stop asked for the running script is honoured at every call too.
    luaV_checkinterrupt(L);
    // Threaded dispatch: each handler jumps through this table straight to the next
    // handler, so the processor predicts each jump from where it stands in the program.
    // The opcode field has room for 64 values, all of them opcodes or fused sequences; in the
    // copy, the values of the opcodes it holds as XOP_ESCAPE stand for sequences too.
    static const void* const kHandlers[1 << SIZE_OP] = {
        &&op_end, &&op_return, &&op_call, &&xop_escape, &&op_pushfalse, &&op_pushnil, &&op_pop, &&op_pushint,
        &&op_pushstring, &&op_pushnum, &&op_pushnegnum, &&op_pushupvalue, &&op_getlocal, &&op_getglobal,
        &&op_gettable, &&op_getdotted, &&op_getindexed, &&op_pushself, &&xop_getlocal_sub, &&op_setlocal,
        &&op_setglobal, &&op_settable, &&xop_field_add, &&xop_field_sub, &&op_add, &&op_addi, &&op_sub,
        &&op_mult, &&op_div, &&xop_getlocal_niltest, &&op_concat, &&op_minus, &&op_not, &&op_jmpne,
        &&op_jmpeq, &&op_jmplt, &&op_jmple, &&op_jmpgt, &&op_jmpge, &&op_jmpt, &&op_jmpf, &&op_jmpont,
        &&op_jmponf, &&op_jmp, &&xop_getlocal_mult, &&xop_field_compare, &&op_forloop,
        &&xop_getlocal_getdotted_setlocal, &&op_lforloop, &&xop_field_mult,
        // The fused sequences, in the order of FusedOpCode.
        &&xop_getlocal_getlocal, &&xop_getlocal_pushint, &&xop_getlocal_pushstring, &&xop_getlocal_addi,
        &&xop_getlocal_add, &&xop_getlocal_getdotted, &&xop_getlocal_pushself, &&xop_getlocal_addi_setlocal,
        &&xop_addi_setlocal, &&xop_getlocal_compare, &&xop_pushint_mult, &&xop_pushint_div,
        &&xop_add_setlocal, &&xop_add_addi_setlocal};
    // The opcodes of the function's own code, which a line hook runs and XOP_ESCAPE finds.
    static const void* const kPlain[NUM_OPCODES] = {
        &&op_end,         &&op_return,    &&op_call,       &&op_tailcall,  &&op_pushfalse,  &&op_pushnil,
        &&op_pop,         &&op_pushint,   &&op_pushstring, &&op_pushnum,   &&op_pushnegnum, &&op_pushupvalue,
        &&op_getlocal,    &&op_getglobal, &&op_gettable,   &&op_getdotted, &&op_getindexed, &&op_pushself,
        &&op_createtable, &&op_setlocal,  &&op_setglobal,  &&op_settable,  &&op_setlist,    &&op_setmap,
        &&op_add,         &&op_addi,      &&op_sub,        &&op_mult,      &&op_div,        &&op_pow,
        &&op_concat,      &&op_minus,     &&op_not,        &&op_jmpne,     &&op_jmpeq,      &&op_jmplt,
        &&op_jmple,       &&op_jmpgt,     &&op_jmpge,      &&op_jmpt,      &&op_jmpf,       &&op_jmpont,
        &&op_jmponf,      &&op_jmp,       &&op_pushniljmp, &&op_forprep,   &&op_forloop,    &&op_lforprep,
        &&op_lforloop,    &&op_closure};
    // With a line hook, every instruction passes the tracer on its way to its handler.
    static const void* const kTraced[1 << SIZE_OP] = {
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace,
        &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace, &&op_trace};
    const void* const* const handlers = linehook != nullptr ? kTraced : kHandlers;
    // The record of the script function this one calls, if any: calls here take turns.
    CallInfo calleeframe;
    Instruction i;
    NEXT_INSTRUCTION();
op_trace:
    SAVEPC();
    traceexec(L, base, top, linehook);
    if (GET_OPCODE(i) >= NUM_OPCODES)
        goto op_ignored; // the unfused code has no fused opcodes; these are ignored
    goto* kPlain[GET_OPCODE(i)];
op_end:
    L->top = top;
    return top;
op_return:
    L->top = top;
    return base + GETARG_U(i);
op_call:
{
    SAVEPC();
    L->top = top;
    StkId func = base + GETARG_A(i);
    if (ttype(func) == LUA_TFUNCTION && L->callhook == nullptr) [[likely]]
    {
        Closure* callee = clvalue(func);
        if (!callee->isC) [[likely]]
        {
            // A script function called without a call hook: what luaD_call does then, without
            // its passes for tag methods, hooks and native functions. An exception passes on
            // to the luaD_call below, which puts the frame back as for any error.
            luaD_enterframe(func, &calleeframe, callee);
            StkId firstResult = luaV_execute(L, callee, func + 1);
            // The count is read again from the code rather than kept across the call, which
            // would cost a spill: every register that outlives a call is taken.
            int wanted = GETARG_B(pc[-1]);
            // Most calls ask for one value of a function that gives back one or more, or for none.
            if (wanted == 1 && firstResult < L->top) [[likely]]
            {
                setobj(func, firstResult);
                top = func + 1;
                L->top = top;
                NEXT_INSTRUCTION();
            }
            if (wanted == 0)
            {
                top = func;
                L->top = top;
                NEXT_INSTRUCTION();
            }
            luaD_moveresults(L, func, firstResult, wanted == MULT_RET ? LUA_MULTRET : wanted);
            top = L->top;
            NEXT_INSTRUCTION();
        }
        top = luaD_callnative(L, func, GETARG_B(i) == MULT_RET ? LUA_MULTRET : GETARG_B(i));
    }
    else
    {
        luaD_call(L, func, GETARG_B(i) == MULT_RET ? LUA_MULTRET : GETARG_B(i));
        top = L->top;
    }
    // A native function's strings and tables are made outside the interpreter's own
    // steps, so a loop of library calls alone would never reach one.
    stepcollection(L, top, visiblepc, pc);
    NEXT_INSTRUCTION();
}
op_tailcall:
{
    SAVEPC();
    L->top = top;
    StkId func = base + GETARG_A(i);
    // `return f(...)` of a script function, as op_call's common case does it.
    if (ttype(func) == LUA_TFUNCTION && L->callhook == nullptr && !clvalue(func)->isC) [[likely]]
    {
        Closure* callee = clvalue(func);
        luaD_enterframe(func, &calleeframe, callee);
        luaD_moveresults(L, func, luaV_execute(L, callee, func + 1), LUA_MULTRET);
    }
    else
        luaD_call(L, func, LUA_MULTRET);
    return base + GETARG_B(pc[-1]);
}
op_pushfalse:
    setfalsevalue(top);
    top++;
    NEXT_INSTRUCTION();
op_pushnil:
{
    int n = GETARG_U(i);
    do
    {
        setnilvalue(top++);
    } while (--n > 0);
    NEXT_INSTRUCTION();
}
op_pop:
    top -= GETARG_U(i);
    NEXT_INSTRUCTION();
op_pushint:
    setnvalue(top, static_cast<Number>(GETARG_S(i)));
    top++;
    NEXT_INSTRUCTION();
op_pushstring:
    ttype(top) = LUA_TSTRING;
    tsvalue(top) = kstr[GETARG_U(i)];
    top++;
    NEXT_INSTRUCTION();
op_pushnum:
    setnvalue(top, tf->knum[GETARG_U(i)]);
    top++;
    NEXT_INSTRUCTION();
op_pushnegnum:
    setnvalue(top, -tf->knum[GETARG_U(i)]);
    top++;
    NEXT_INSTRUCTION();
op_pushupvalue:
    setobj(top++, &cl->upvalue[GETARG_U(i)]);
    NEXT_INSTRUCTION();
op_getlocal:
    setobj(top++, base + GETARG_U(i));
    NEXT_INSTRUCTION();
op_getglobal:
{
    if ((GETARG_U(i) & FUSED_NOTE) && tf->nkstr <= FUSED_NOTE)
        goto xop_getglobal_noted;
    TString* name = kstr[GETARG_U(i)];
    const TObject* value = luaH_getstr(L->gt, name);
    if (L->getglobalmethods && luaT_gettmbyObj(L, value, TM_GETGLOBAL) != nullptr) [[unlikely]]
    {
        SAVEPC();
        L->top = top;
        value = luaV_getglobal(L, name);
    }
    setobj(top, value);
    top++;
    NEXT_INSTRUCTION();
}
op_gettable:
{
    const TObject* value = plainget(L, top - 2, top - 1);
    if (value == nullptr)
    {
        SAVEPC();
        L->top = top;
        value = luaV_gettable(L, top - 2);
    }
    top--;
    setobj(top - 1, value);
    NEXT_INSTRUCTION();
}
op_getdotted:
{
    ttype(top) = LUA_TSTRING;
    tsvalue(top) = kstr[GETARG_U(i)];
    const TObject* value = plainget(L, top - 1, top);
    if (value == nullptr)
    {
        SAVEPC();
        L->top = top + 1;
        value = luaV_gettable(L, top - 1);
    }
    setobj(top - 1, value);
    NEXT_INSTRUCTION();
}
op_getindexed:
{
    setobj(top, base + fusedlocal(i));
    const TObject* value = plainget(L, top - 1, top);
    if (value == nullptr)
    {
        SAVEPC();
        L->top = top + 1;
        value = luaV_gettable(L, top - 1);
    }
    setobj(top - 1, value);
    NEXT_INSTRUCTION();
}
op_pushself:
{
    TObject receiver;
    setobj(&receiver, top - 1);
    ttype(top) = LUA_TSTRING;
    tsvalue(top++) = kstr[GETARG_U(i)];
    const TObject* value = plainget(L, top - 2, top - 1);
    if (value == nullptr)
    {
        SAVEPC();
        L->top = top;
        value = luaV_gettable(L, top - 2);
    }
    setobj(top - 2, value);
    setobj(top - 1, &receiver);
    NEXT_INSTRUCTION();
}
op_createtable:
    SAVEPC();
    L->top = top;
    ttype(top) = LUA_TTABLE;
    hvalue(top) = luaH_new(L, GETARG_U(i));
    top++;
    stepcollection(L, top, visiblepc, pc);
    NEXT_INSTRUCTION();
op_setlocal:
    setobj(base + GETARG_U(i), --top);
    NEXT_INSTRUCTION();
op_setglobal:
    if (TrySetExistingGlobalLeaf(L, kstr[GETARG_U(i)], top - 1))
    {
        top--;
        NEXT_INSTRUCTION();
    }
    SAVEPC();
    L->top = top;
    AccountedSetGlobal(L, kstr[GETARG_U(i)]);
    top--;
    NEXT_INSTRUCTION();
op_settable:
{
    StkId t = top - GETARG_A(i);
    if (ttype(t) == LUA_TTABLE &&
        (TrySetExistingLeaf(hvalue(t), t + 1, top - 1) || TrySetNewSlot(hvalue(t), t + 1, top - 1)))
    {
        top -= GETARG_B(i);
        NEXT_INSTRUCTION();
    }
    SAVEPC();
    L->top = top;
    AccountedSetTable(L, t, t + 1);
    top -= GETARG_B(i);
    NEXT_INSTRUCTION();
}
op_setlist:
{
    // A copy, so that taking an address does not keep top out of a register.
    StkId newtop = top;
    SAVEPC();
    L->top = top;
    AccountedSetList(L, &newtop, i);
    top = newtop;
    NEXT_INSTRUCTION();
}
op_setmap:
{
    StkId newtop = top;
    SAVEPC();
    L->top = top;
    AccountedSetMap(L, &newtop, i);
    top = newtop;
    NEXT_INSTRUCTION();
}
op_add:
    if (tonumber(top - 2) || tonumber(top - 1))
    {
        SAVEPC();
        call_arith(L, top, TM_ADD);
    }
    else
        nvalue(top - 2) += nvalue(top - 1);
    top--;
    NEXT_INSTRUCTION();
op_addi:
    if (tonumber(top - 1))
    {
        SAVEPC();
        setnvalue(top, static_cast<Number>(GETARG_S(i)));
        call_arith(L, top + 1, TM_ADD);
    }
    else
        nvalue(top - 1) += static_cast<Number>(GETARG_S(i));
    NEXT_INSTRUCTION();
op_sub:
    if (tonumber(top - 2) || tonumber(top - 1))
    {
        SAVEPC();
        call_arith(L, top, TM_SUB);
    }
    else
        nvalue(top - 2) -= nvalue(top - 1);
    top--;
    NEXT_INSTRUCTION();
op_mult:
    if (tonumber(top - 2) || tonumber(top - 1))
    {
        SAVEPC();
        call_arith(L, top, TM_MUL);
    }
    else
        nvalue(top - 2) *= nvalue(top - 1);
    top--;
    NEXT_INSTRUCTION();
op_div:
    if (tonumber(top - 2) || tonumber(top - 1))
    {
        SAVEPC();
        call_arith(L, top, TM_DIV);
    }
    else
        nvalue(top - 2) /= nvalue(top - 1);
    top--;
    NEXT_INSTRUCTION();
op_pow:
    SAVEPC();
    if (!luaV_callbinTM(L, top, TM_POW))
        lua_error(L, "undefined operation");
    top--;
    NEXT_INSTRUCTION();
op_concat:
{
    int n = GETARG_U(i);
    SAVEPC();
    L->top = top;
    luaV_strconc(L, n, top);
    top -= n - 1;
    stepcollection(L, top, visiblepc, pc);
    NEXT_INSTRUCTION();
}
op_minus:
    if (tonumber(top - 1))
    {
        SAVEPC();
        setnilvalue(top);
        call_arith(L, top + 1, TM_UNM);
    }
    else
        nvalue(top - 1) = -nvalue(top - 1);
    NEXT_INSTRUCTION();
op_not:
    if (TESTCONDITION(top - 1, top))
        setfalsevalue(top - 1);
    else
        setnvalue(top - 1, 1);
    NEXT_INSTRUCTION();
op_jmpne:
    top -= 2;
    if (!luaO_equalObj(top, top + 1))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpeq:
    top -= 2;
    if (luaO_equalObj(top, top + 1))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmplt:
    top -= 2;
    if (LESSTHAN(top, top + 1, top + 2))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmple: // a <= b  ===  not (b < a)
    top -= 2;
    if (!LESSTHAN(top + 1, top, top + 2))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpgt: // a > b  ===  (b < a)
    top -= 2;
    if (LESSTHAN(top + 1, top, top + 2))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpge: // a >= b  ===  not (a < b)
    top -= 2;
    if (!LESSTHAN(top, top + 1, top + 2))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpt:
    top--;
    if (TESTCONDITION(top, top + 1))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpf:
    top--;
    if (!TESTCONDITION(top, top + 1))
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmpont:
    if (!TESTCONDITION(top - 1, top))
        top--;
    else
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmponf:
    if (TESTCONDITION(top - 1, top))
        top--;
    else
        dojump(pc, i);
    NEXT_INSTRUCTION();
op_jmp:
    dojump(pc, i);
    NEXT_INSTRUCTION();
op_pushniljmp:
    setfalsevalue(top);
    top++;
    pc++;
    NEXT_INSTRUCTION();
op_forprep:
    SAVEPC();
    L->top = top;
    if (tonumber(top - 1))
        lua_error(L, "`for' step must be a number");
    if (tonumber(top - 2))
        lua_error(L, "`for' limit must be a number");
    if (tonumber(top - 3))
        lua_error(L, "`for' initial value must be a number");
    if (nvalue(top - 1) > 0 ? nvalue(top - 3) > nvalue(top - 2) : nvalue(top - 3) < nvalue(top - 2))
    {
        top -= 3; // an empty loop
        dojump(pc, i);
    }
    else
    {
        int32_t start = asforinteger(nvalue(top - 3));
        // 0 too for a step of zero, left to the double path, where -0 + -0 stays -0.
        int32_t step = asforinteger(nvalue(top - 1));
        // asforinteger makes 0 of a start that is no integer too.
        bool whole = step != 0 && (start != 0 || nvalue(top - 3) == 0);
        int64_t rounds = whole ? forrounds(start, nvalue(top - 2), step) : -1;
        (top - 3)->forinteger = start;
        (top - 2)->forinteger = rounds >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(rounds)) : 0;
        (top - 1)->forinteger = rounds >= 0 ? step : 0;
    }
    NEXT_INSTRUCTION();
op_forloop:
{
    StkId index = top - 3;
    // A counted loop whose body left the index alone: one integer tested for the end, one
    // added for the index, whose double is the one index + step makes (both integers of 32
    // bits). The index's integer is the last index the loop wrote. A loop that is not
    // counted has no rounds left and a step of 0 in its integers, which the end tells apart.
    if (ttype(index) == LUA_TNUMBER && nvalue(index) == static_cast<Number>(index->forinteger)) [[likely]]
    {
        uint32_t left = static_cast<uint32_t>((top - 2)->forinteger);
        int32_t step = (top - 1)->forinteger;
        if (left != 0) [[likely]]
        {
            (top - 2)->forinteger = static_cast<int32_t>(left - 1);
            int32_t next = index->forinteger + step;
            index->forinteger = next;
            nvalue(index) = static_cast<Number>(next);
            // FORLOOP always jumps back, so the stop is checked without testing the offset.
            pc += GETARG_S(i);
            if (luaV_interruptrequested.load(std::memory_order_relaxed)) [[unlikely]]
            {
                L->top = top;
                luaV_checkinterrupt(L);
            }
            NEXT_INSTRUCTION();
        }
        if (step != 0)
        {
            top -= 3;
            NEXT_INSTRUCTION();
        }
    }
    // The body assigned the index (or the loop was never counted): doubles from here on.
    // Only the index can have changed: the limit's and step's slots are hidden from scripts,
    // and FORPREP left numbers in them.
    (top - 2)->forinteger = 0;
    (top - 1)->forinteger = 0;
    if (ttype(index) != LUA_TNUMBER)
    {
        SAVEPC();
        L->top = top;
        lua_error(L, "`for' index must be a number");
    }
    Number stepvalue = nvalue(top - 1);
    Number limit = nvalue(top - 2);
    Number next = nvalue(index) + stepvalue;
    nvalue(index) = next;
    if (stepvalue > 0 ? next > limit : next < limit)
        top -= 3;
    else
        dojump(pc, i);
    NEXT_INSTRUCTION();
}
op_lforprep:
{
    SAVEPC();
    L->top = top;
    if (ttype(top - 1) != LUA_TTABLE)
        lua_error(L, "`for' table must be a table");
    const Hash* t = hvalue(top - 1);
    int place = luaH_next(L, t, &luaO_nilobject);
    if (place < 0)
    {
        top--;
        dojump(pc, i);
    }
    else
    {
        top += 2;
        luaH_keyat(t, place, top - 2);
        setobj(top - 1, luaH_valat(t, place));
    }
    NEXT_INSTRUCTION();
}
op_lforloop:
{
    SAVEPC();
    L->top = top;
    if (ttype(top - 3) != LUA_TTABLE)
        lua_error(L, "`for' table must be a table");
    const Hash* t = hvalue(top - 3);
    int place = luaH_next(L, t, top - 2);
    if (place < 0)
        top -= 3;
    else
    {
        luaH_keyat(t, place, top - 2);
        setobj(top - 1, luaH_valat(t, place));
        dojump(pc, i);
    }
    NEXT_INSTRUCTION();
}
op_closure:
    SAVEPC();
    L->top = top;
    luaV_Lclosure(L, tf->kproto[GETARG_A(i)], GETARG_B(i));
    top = L->top;
    stepcollection(L, top, visiblepc, pc);
    NEXT_INSTRUCTION();
op_ignored:
    NEXT_INSTRUCTION(); // opcodes past the last one are ignored

    // Fused sequences (lvmfuse.h). The fast path runs the whole sequence and steps past it;
    // otherwise only the first instruction runs here and the next one runs on its own.
xop_getlocal_getlocal:
    if (GETARG_U(i) & FUSED_NOTE)
    {
        // The third word tells which: t[k] = v, GETLOCAL t; GETLOCAL k; PUSHINT v or GETLOCAL v;
        // SETTABLE 3 3, or a op b, GETLOCAL a; GETLOCAL b; ADD, SUB, MULT, DIV or a comparison jump.
        OpCode third = GET_OPCODE(pc[1]);
        StkId t = base + fusedlocal(i);
        const TObject* k = base + fusedlocal(pc[0]);
        TObject constant;
        const TObject* v = &constant;
        if (third == OP_PUSHINT)
            setnvalue(&constant, static_cast<Number>(GETARG_S(pc[1])));
        else if (third == OP_GETLOCAL)
            v = base + fusedlocal(pc[1]);
        else
        {
            // a op b of two locals, arithmetic or a comparison jump, when both are numbers.
            if (ttype(t) == LUA_TNUMBER && ttype(k) == LUA_TNUMBER)
            {
                Number a = nvalue(t), b = nvalue(k);
                if (third >= OP_ADD && third <= OP_DIV)
                {
                    setnvalue(top, third == OP_MULT  ? a * b
                                   : third == OP_ADD ? a + b
                                   : third == OP_SUB ? a - b
                                                     : a / b);
                    top++;
                    pc += 2;
                    NEXT_INSTRUCTION();
                }
                Instruction jump = pc[1];
                pc += 2;
                if (comparisonjumps(GET_OPCODE(jump), a, b))
                    dojump(pc, jump);
                NEXT_INSTRUCTION();
            }
            setobj(top, t);
            setobj(top + 1, k);
            top += 2;
            pc++;
            NEXT_INSTRUCTION();
        }
        pc += 3;
        if (ttype(t) == LUA_TTABLE && (TrySetOwnSlot(hvalue(t), k, v) ||
                                       TrySetExistingLeaf(hvalue(t), k, v) || TrySetNewSlot(hvalue(t), k, v)))
            NEXT_INSTRUCTION();
        // What SETTABLE does with the three values pushed.
        setobj(top, t);
        setobj(top + 1, k);
        setobj(top + 2, v);
        top += 3;
        SAVEPC();
        L->top = top;
        AccountedSetTable(L, top - 3, top - 2);
        top -= 3;
        NEXT_INSTRUCTION();
    }
    setobj(top, base + GETARG_U(i));
    setobj(top + 1, base + fusedlocal(*pc));
    top += 2;
    pc++;
    NEXT_INSTRUCTION();
    // A noted GETGLOBAL g (lvmfuse.h): the sequence runs whole while g has no "getglobal"
    // method and the rest is plain; otherwise g is pushed and the next instruction runs.
xop_getglobal_noted:
{
    TString* name = kstr[GETARG_U(i) & (FUSED_NOTE - 1)];
    const TObject* value = luaH_getstr(L->gt, name);
    if (L->getglobalmethods && luaT_gettmbyObj(L, value, TM_GETGLOBAL) != nullptr) [[unlikely]]
    {
        SAVEPC();
        L->top = top;
        value = luaV_getglobal(L, name);
        setobj(top++, value);
        NEXT_INSTRUCTION();
    }
    Instruction next = pc[0];
    switch (GET_OPCODE(next))
    {
    case OP_GETDOTTED: // g.k
        if (const TObject* field = plainfield(value, kstr[GETARG_U(next)]))
        {
            setobj(top++, field);
            pc++;
            NEXT_INSTRUCTION();
        }
        break;
    case OP_ADDI: // g = g + n, as SETGLOBAL stores a number over a number
        if (ttype(value) == LUA_TNUMBER && luaT_gettm(L, LUA_TNUMBER, TM_SETGLOBAL) == nullptr)
        {
            nvalue(const_cast<TObject*>(value)) += static_cast<Number>(GETARG_S(next));
            pc += 2;
            NEXT_INSTRUCTION();
        }
        break;
    default: // g.k = v, as SETTABLE stores into an entry that exists
        if (ttype(value) == LUA_TTABLE)
        {
            TObject key;
            ttype(&key) = LUA_TSTRING;
            tsvalue(&key) = kstr[GETARG_U(next)];
            Instruction pushed = pc[1];
            TObject constant;
            const TObject* v = &constant;
            if (GET_OPCODE(pushed) == OP_PUSHSTRING)
            {
                ttype(&constant) = LUA_TSTRING;
                tsvalue(&constant) = kstr[GETARG_U(pushed)];
            }
            else if (GET_OPCODE(pushed) == OP_PUSHINT)
                setnvalue(&constant, static_cast<Number>(GETARG_S(pushed)));
            else
                v = base + GETARG_U(pushed);
            if (TrySetExistingLeaf(hvalue(value), &key, v))
            {
                pc += 3;
                NEXT_INSTRUCTION();
            }
        }
        break;
    }
    setobj(top++, value);
    NEXT_INSTRUCTION();
}
xop_getlocal_pushint:
    if (GETARG_U(i) & FUSED_NOTE)
    {
        // x op k: GETLOCAL x; PUSHINT k; a comparison jump, when x is a number.
        const TObject* local = base + fusedlocal(i);
        if (ttype(local) == LUA_TNUMBER)
        {
            Instruction jump = pc[1];
            bool jumps =
                comparisonjumps(GET_OPCODE(jump), nvalue(local), static_cast<Number>(GETARG_S(pc[0])));
            pc += 2;
            if (jumps)
                dojump(pc, jump);
            NEXT_INSTRUCTION();
        }
    }
    setobj(top, base + fusedlocal(i));
    setnvalue(top + 1, static_cast<Number>(GETARG_S(*pc)));
    top += 2;
    pc++;
    NEXT_INSTRUCTION();
xop_getlocal_pushstring:
    setobj(top, base + GETARG_U(i));
    ttype(top + 1) = LUA_TSTRING;
    tsvalue(top + 1) = kstr[GETARG_U(*pc)];
    top += 2;
    pc++;
    NEXT_INSTRUCTION();
xop_getlocal_addi:
{
    const TObject* local = base + GETARG_U(i);
    if (ttype(local) == LUA_TNUMBER)
    {
        setnvalue(top, nvalue(local) + static_cast<Number>(GETARG_S(*pc)));
        top++;
        pc++;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_getlocal_add:
{
    const TObject* local = base + GETARG_U(i);
    if (ttype(local) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
    {
        nvalue(top - 1) += nvalue(local);
        pc++;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_getlocal_sub:
{
    const TObject* local = base + GETARG_U(i);
    if (ttype(local) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
    {
        nvalue(top - 1) -= nvalue(local);
        pc++;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_getlocal_mult:
{
    const TObject* local = base + GETARG_U(i);
    if (ttype(local) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
    {
        nvalue(top - 1) *= nvalue(local);
        pc++;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
// A value on the stack with a local's field, when both are numbers and the field is the
// table's own: otherwise the local is pushed and GETDOTTED runs on its own.
#define FIELD_OPERAND() plainfield(base + GETARG_U(i), kstr[GETARG_U(pc[0])])
#define NUMBERS(field) ((field) != nullptr && ttype(field) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
xop_field_add:
    if (const TObject* field = FIELD_OPERAND(); NUMBERS(field))
    {
        nvalue(top - 1) += nvalue(field);
        pc += 2;
        NEXT_INSTRUCTION();
    }
    setobj(top++, base + GETARG_U(i));
    NEXT_INSTRUCTION();
xop_field_sub:
    if (const TObject* field = FIELD_OPERAND(); NUMBERS(field))
    {
        nvalue(top - 1) -= nvalue(field);
        pc += 2;
        NEXT_INSTRUCTION();
    }
    setobj(top++, base + GETARG_U(i));
    NEXT_INSTRUCTION();
xop_field_mult:
    if (const TObject* field = FIELD_OPERAND(); NUMBERS(field))
    {
        nvalue(top - 1) *= nvalue(field);
        pc += 2;
        NEXT_INSTRUCTION();
    }
    setobj(top++, base + GETARG_U(i));
    NEXT_INSTRUCTION();
xop_field_compare:
    if (const TObject* field = FIELD_OPERAND(); NUMBERS(field))
    {
        Instruction jump = pc[1];
        top--;
        pc += 2;
        if (comparisonjumps(GET_OPCODE(jump), nvalue(top), nvalue(field)))
            dojump(pc, jump);
        NEXT_INSTRUCTION();
    }
    setobj(top++, base + GETARG_U(i));
    NEXT_INSTRUCTION();
#undef NUMBERS
#undef FIELD_OPERAND
xop_getlocal_getdotted:
    if (GETARG_U(i) & FUSED_NOTE)
    {
        // t[k]: GETLOCAL t; GETINDEXED k. The GETINDEXED word's note tells that a PUSHINT c
        // and a comparison jump follow: t[k] op c, when t[k] is a number.
        const TObject* local = base + fusedlocal(i);
        Instruction indexed = pc[0];
        if (const TObject* value = plainget(L, local, base + fusedlocal(indexed)))
        {
            if ((GETARG_U(indexed) & FUSED_NOTE) && ttype(value) == LUA_TNUMBER)
            {
                Instruction jump = pc[2];
                bool jumps =
                    comparisonjumps(GET_OPCODE(jump), nvalue(value), static_cast<Number>(GETARG_S(pc[1])));
                pc += 3;
                if (jumps)
                    dojump(pc, jump);
                NEXT_INSTRUCTION();
            }
            setobj(top++, value);
            pc++;
            NEXT_INSTRUCTION();
        }
        setobj(top++, local);
        NEXT_INSTRUCTION();
    }
    {
        const TObject* local = base + GETARG_U(i);
        if (const TObject* value = plainfield(local, kstr[GETARG_U(*pc)]))
        {
            setobj(top++, value);
            pc++;
            NEXT_INSTRUCTION();
        }
        setobj(top++, local);
        NEXT_INSTRUCTION();
    }
xop_getlocal_pushself:
{
    const TObject* local = base + GETARG_U(i);
    if (const TObject* value = plainfield(local, kstr[GETARG_U(*pc)]))
    {
        setobj(top, value);
        setobj(top + 1, local);
        top += 2;
        pc++;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_getlocal_addi_setlocal:
{
    const TObject* local = base + GETARG_U(i);
    if (ttype(local) == LUA_TNUMBER)
    {
        setnvalue(base + GETARG_U(pc[1]), nvalue(local) + static_cast<Number>(GETARG_S(pc[0])));
        pc += 2;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_addi_setlocal:
    if (ttype(top - 1) == LUA_TNUMBER)
    {
        setnvalue(base + GETARG_U(*pc), nvalue(top - 1) + static_cast<Number>(GETARG_S(i)));
        top--;
        pc++;
        NEXT_INSTRUCTION();
    }
    goto op_addi;
xop_getlocal_compare:
{
    // v op x: a value on the stack against a local, when both are numbers.
    const TObject* local = base + GETARG_U(i);
    if (ttype(top - 1) == LUA_TNUMBER && ttype(local) == LUA_TNUMBER)
    {
        Instruction jump = *pc++;
        top--;
        if (comparisonjumps(GET_OPCODE(jump), nvalue(top), nvalue(local)))
            dojump(pc, jump);
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
xop_pushint_mult:
    if (ttype(top - 1) == LUA_TNUMBER)
    {
        nvalue(top - 1) *= static_cast<Number>(GETARG_S(i));
        pc++;
        NEXT_INSTRUCTION();
    }
    goto op_pushint;
xop_pushint_div:
    if (ttype(top - 1) == LUA_TNUMBER)
    {
        nvalue(top - 1) /= static_cast<Number>(GETARG_S(i));
        pc++;
        NEXT_INSTRUCTION();
    }
    goto op_pushint;
    // Each reads the left operand from the local noted in its word (lvmfuse.h) when that
    // local still holds the same bits: a predicted branch, so the sum does not wait on the
    // pushed copy.
xop_add_setlocal:
    if (ttype(top - 2) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
    {
        const TObject* local = notedlocal(i, base, top - 2);
        setnvalue(base + GETARG_U(*pc), nvalue(local) + nvalue(top - 1));
        top -= 2;
        pc++;
        NEXT_INSTRUCTION();
    }
    goto op_add;
xop_add_addi_setlocal:
    if (ttype(top - 2) == LUA_TNUMBER && ttype(top - 1) == LUA_TNUMBER)
    {
        const TObject* local = notedlocal(i, base, top - 2);
        setnvalue(base + GETARG_U(pc[1]),
                  nvalue(local) + nvalue(top - 1) + static_cast<Number>(GETARG_S(pc[0])));
        top -= 2;
        pc += 2;
        NEXT_INSTRUCTION();
    }
    goto op_add;
    // The word's arguments are in place; its opcode is the one at the same place in the code.
xop_escape:
    goto* kPlain[GET_OPCODE(tf->code[(pc - 1) - tf->fused])];
    // a == nil or a ~= nil: raw equality, which no tag method answers, so it always runs whole.
xop_getlocal_niltest:
{
    Instruction jump = pc[1];
    bool isnil = ttype(base + GETARG_U(i)) == LUA_TNIL;
    pc += 2;
    if (isnil == (GET_OPCODE(jump) == OP_JMPEQ))
        dojump(pc, jump);
    NEXT_INSTRUCTION();
}
xop_getlocal_getdotted_setlocal:
{
    const TObject* local = base + GETARG_U(i);
    if (const TObject* value = plainfield(local, kstr[GETARG_U(pc[0])]))
    {
        setobj(base + GETARG_U(pc[1]), value);
        pc += 2;
        NEXT_INSTRUCTION();
    }
    setobj(top++, local);
    NEXT_INSTRUCTION();
}
}
