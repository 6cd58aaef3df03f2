/*
 * Compiles source text to bytecode in one pass by recursive descent, emitting instructions while
 * it reads tokens and building no syntax tree. luaY_parser opens the main function and runs chunk,
 * which goes through statements and expressions down to the luaK_ emitters. The LexState carries
 * the current token and points to the innermost FuncState; nested functions chain theirs through
 * prev, and open_func and close_func must pair. A FuncState tracks the run-time stack depth in
 * stacklevel, which statements must bring back to the active locals. Forward jumps are kept in
 * lists and patched once their target is known.
 */
#include "Core/VM/Lua/lparser.h"

#include "Core/VM/Lua/lcode.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/llex.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstring.h"

#include <cstdio>

// What constructor_part found. constructor refuses two parts with the same k: "{;}" gives ';' then
// '}' and passes, "{;;}" gives ';' twice and fails.
struct Constdesc
{
    int n;
    int k; // 0 list, 1 record, or the token that ended an empty part
};

// One per open loop, living in the frame of the function that parses the loop and chained from the
// innermost outwards.
struct Breaklabel
{
    Breaklabel* previous;
    int breaklist;
    int stacklevel;
};

static void body(LexState* ls, int needself, int line);
static void chunk(LexState* ls);
static void constructor(LexState* ls);
static void expr(LexState* ls, expdesc* v);
static void exp1(LexState* ls);

// TK_EOS in the lookahead slot means that the slot is empty. lastline is taken before the read, so
// it keeps the line of the token being left behind.
static void next(LexState* ls)
{
    ls->lastline = ls->linenumber;
    if (ls->lookahead.token != TK_EOS)
    {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    }
    else
        ls->t.token = luaX_lex(ls, &ls->t.seminfo);
}

// Overwrites the slot, so it may run once at most between two calls of next; a second call would
// lose a token.
static void lookahead(LexState* ls)
{
    ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo);
}

[[noreturn]] static void error_expected(LexState* ls, int token)
{
    char buff[100];
    char t[TOKEN_LEN + 1];
    luaX_token2str(token, t);
    std::snprintf(buff, sizeof(buff), "`%.20s' expected", t);
    luaK_error(ls, buff);
}

static void check(LexState* ls, int c)
{
    if (ls->t.token != c)
        error_expected(ls, c);
    next(ls);
}

static void check_condition(LexState* ls, bool c, const char* msg)
{
    if (!c)
        luaK_error(ls, msg);
}

static int optional(LexState* ls, int c)
{
    if (ls->t.token == c)
    {
        next(ls);
        return 1;
    }
    return 0;
}

// The opening token and its line are named when the construct began on another line; on the same
// line the short message is enough.
static void check_match(LexState* ls, int what, int who, int where)
{
    if (ls->t.token != what)
    {
        if (where == ls->linenumber)
            error_expected(ls, what);
        char buff[100];
        char t_what[TOKEN_LEN + 1];
        char t_who[TOKEN_LEN + 1];
        luaX_token2str(what, t_what);
        luaX_token2str(who, t_who);
        std::snprintf(buff, sizeof(buff), "`%.20s' expected (to close `%.20s' at line %d)", t_what, t_who,
                      where);
        luaK_error(ls, buff);
    }
    next(ls);
}

// Finds or adds s in the function's constants. The index kept in the string is a mere hint,
// checked for range and identity, since another function may have overwritten it. If s has index 5
// here and a nested function then stores it at 0, the hint 0 fails on return and s is added a
// second time, which costs an entry but stays correct.
static int string_constant(FuncState* fs, TString* s)
{
    Proto* f = fs->f;
    int c = s->u.s.constindex;
    if (c >= f->nkstr || f->kstr[c] != s)
    {
        // The index must fit a U argument. Growing comes before the count changes, so an error
        // here leaves the vector consistent.
        luaM_growvector(fs->L, f->kstr, f->nkstr, 1, TString*, "constant table overflow", MAXARG_U);
        c = f->nkstr++;
        f->kstr[c] = s;
        s->u.s.constindex = c;
    }
    return c;
}

static void code_string(LexState* ls, TString* s)
{
    luaK_kstr(ls, string_constant(ls->fs, s));
}

static TString* str_checkname(LexState* ls)
{
    check_condition(ls, ls->t.token == TK_NAME, "<name> expected");
    TString* ts = ls->t.seminfo.ts;
    next(ls);
    return ts;
}

static int checkname(LexState* ls)
{
    return string_constant(ls->fs, str_checkname(ls));
}

// Adds the lasting debug record of a variable; actloc holds indices into these records for the
// variables now in scope.
static int luaI_registerlocalvar(LexState* ls, TString* varname)
{
    Proto* f = ls->fs->f;
    luaM_growvector(ls->L, f->locvars, f->nlocvars, 1, LocVar, "", MAX_INT);
    f->locvars[f->nlocvars].varname = varname;
    f->locvars[f->nlocvars].startpc = 0;
    f->locvars[f->nlocvars].endpc = 0;
    return f->nlocvars++;
}

// Declares the variable without making it visible: it waits n places above nactloc until
// adjustlocalvars takes it in. In between, lookups still find an outer variable of the same name.
static void new_localvar(LexState* ls, TString* name, int n)
{
    FuncState* fs = ls->fs;
    luaX_checklimit(ls, fs->nactloc + n + 1, MAXLOCALS, "local variables");
    fs->actloc[fs->nactloc + n] = luaI_registerlocalvar(ls, name);
}

// Brings the next nvars declared variables into scope; their life starts at the next instruction
// to be emitted.
static void adjustlocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    while (nvars--)
        fs->f->locvars[fs->actloc[fs->nactloc++]].startpc = fs->pc;
}

static void removelocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    while (nvars--)
        fs->f->locvars[fs->actloc[--fs->nactloc]].endpc = fs->pc;
}

static void new_localvarstr(LexState* ls, const char* name, int n)
{
    new_localvar(ls, luaS_newfixed(ls->L, name), n);
}

// Returns how many functions out the local was found: 0 for the current one, 1 for the one around
// it, -1 for a global, whose u.index is left for the caller to fill. Going down from the newest
// variable lets an inner declaration hide an older one. Names are interned, so comparing pointers
// is enough.
static int search_local(LexState* ls, TString* n, expdesc* var)
{
    int level = 0;
    for (FuncState* fs = ls->fs; fs; fs = fs->prev)
    {
        for (int i = fs->nactloc - 1; i >= 0; i--)
        {
            if (n == fs->f->locvars[fs->actloc[i]].varname)
            {
                var->k = VLOCAL;
                var->u.index = i;
                return level;
            }
        }
        level++;
    }
    var->k = VGLOBAL;
    return -1;
}

// A local of an enclosing function cannot be reached by its plain name; it takes the '%' form,
// handled by pushupvalue.
static void singlevar(LexState* ls, TString* n, expdesc* var)
{
    int level = search_local(ls, n, var);
    if (level >= 1)
        luaX_syntaxerror(ls, "cannot access a variable in outer scope", n->str);
    else if (level == -1)
        var->u.index = string_constant(ls->fs, n);
}

// The same variable used twice shares one upvalue. The descriptors compared here are in terms of
// the enclosing function: a local's slot there, or a constant index there.
static int indexupvalue(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    for (int i = 0; i < fs->nupvalues; i++)
    {
        if (fs->upvalues[i].k == v->k && fs->upvalues[i].u.index == v->u.index)
            return i;
    }
    luaX_checklimit(ls, fs->nupvalues + 1, MAXUPVALUES, "upvalues");
    fs->upvalues[fs->nupvalues] = *v;
    return fs->nupvalues++;
}

static void pushupvalue(LexState* ls, TString* n)
{
    FuncState* fs = ls->fs;
    expdesc v;
    int level = search_local(ls, n, &v);
    if (level == -1)
    {
        if (fs->prev == nullptr)
            luaX_syntaxerror(ls, "cannot access upvalue in main", n->str);
        // The name goes into the enclosing function's constants, because it is that function which
        // reads the global, in pushclosure, when it builds the closure.
        v.u.index = string_constant(fs->prev, n);
    }
    else if (level != 1)
        luaX_syntaxerror(ls, "upvalue must be global or local to immediately outer scope", n->str);
    luaK_code1(fs, OP_PUSHUPVALUE, indexupvalue(ls, &v));
}

// Makes nexps expressions yield nvars values; luaK_adjuststack pops for a positive difference and
// pushes nils for a negative one. With "a, b, c = f()" diff is -2, then -3 without the call
// itself, so the call is set to return 3 values. With "a = 1, 2, f()" diff is 2, then 1: the call
// returns nothing and one value is popped.
static void adjust_mult_assign(LexState* ls, int nvars, int nexps)
{
    FuncState* fs = ls->fs;
    int diff = nexps - nvars;
    if (nexps > 0 && luaK_lastisopen(fs))
    {
        diff--; // the call itself
        if (diff <= 0)
        {
            luaK_setcallreturns(fs, -diff);
            diff = 0;
        }
        else
            luaK_setcallreturns(fs, 0);
    }
    luaK_adjuststack(fs, diff);
}

// The limit counts self but not "arg", which is added after the check and after numparams is set.
static void code_params(LexState* ls, int nparams, int dots)
{
    FuncState* fs = ls->fs;
    adjustlocalvars(ls, nparams);
    luaX_checklimit(ls, fs->nactloc, MAXPARAMS, "parameters");
    fs->f->numparams = fs->nactloc; // self may be there already
    fs->f->is_vararg = static_cast<short>(dots);
    if (dots)
    {
        new_localvarstr(ls, "arg", 0);
        adjustlocalvars(ls, 1);
    }
    // The parameters are on the stack when the function starts, so the level rises with no push
    // emitted.
    luaK_deltastack(fs, fs->nactloc);
}

// Must run at the stack level that execution has after the loop, since breakstat pops down to the
// level recorded here.
static void enterbreak(FuncState* fs, Breaklabel* bl)
{
    bl->stacklevel = fs->stacklevel;
    bl->breaklist = NO_JUMP;
    bl->previous = fs->bl;
    fs->bl = bl;
}

// Restores the outer loop first, then sends the collected breaks to the next instruction, so it is
// called once the whole loop has been emitted.
static void leavebreak(FuncState* fs, Breaklabel* bl)
{
    fs->bl = bl->previous;
    luaK_patchlist(fs, bl->breaklist, luaK_getlabel(fs));
}

// Emits code in the enclosing function, with func already closed. The upvalues are pushed in index
// order, and OP_CLOSURE is given their number along with the prototype's index.
static void pushclosure(LexState* ls, FuncState* func)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    for (int i = 0; i < func->nupvalues; i++)
        luaK_tostack(ls, &func->upvalues[i], 1);
    luaM_growvector(ls->L, f->kproto, f->nkproto, 1, Proto*, "constant table overflow", MAXARG_A);
    f->kproto[f->nkproto++] = func->f;
    luaK_code2(fs, OP_CLOSURE, f->nkproto - 1, func->nupvalues);
}

// The FuncState belongs to the caller's frame and becomes the current one; its Proto starts empty
// and grows as code is emitted.
static void open_func(LexState* ls, FuncState* fs)
{
    Proto* f = luaF_newproto(ls->L);
    fs->prev = ls->fs;
    fs->ls = ls;
    fs->L = ls->L;
    ls->fs = fs;
    fs->stacklevel = 0;
    fs->nactloc = 0;
    fs->nupvalues = 0;
    fs->bl = nullptr;
    fs->f = f;
    f->source = ls->source;
    fs->pc = 0;
    fs->lasttarget = 0;
    fs->lastline = 0;
    fs->jlt = NO_JUMP;
}

static void close_func(LexState* ls)
{
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    luaK_code0(fs, OP_END);
    luaK_getlabel(fs); // closes the list of pending jumps
    // The vectors were grown with room to spare; now that the counts are final they are cut to
    // size. The line table gets one entry more for its end mark.
    luaM_reallocvector(L, f->code, fs->pc, Instruction);
    luaM_reallocvector(L, f->kstr, f->nkstr, TString*);
    luaM_reallocvector(L, f->knum, f->nknum, Number);
    luaM_reallocvector(L, f->kproto, f->nkproto, Proto*);
    removelocalvars(ls, fs->nactloc);
    luaM_reallocvector(L, f->locvars, f->nlocvars, LocVar);
    luaM_reallocvector(L, f->lineinfo, f->nlineinfo + 1, int);
    f->lineinfo[f->nlineinfo++] = MAX_INT; // end mark
    luaF_protook(L, f, fs->pc);
    ls->fs = fs->prev;
}

Proto* luaY_parser(lua_State* L, ZIO* z)
{
    LexState lexstate;
    FuncState funcstate;
    luaX_setinput(L, &lexstate, z, luaS_new(L, zname(z)));
    open_func(&lexstate, &funcstate);
    next(&lexstate);
    chunk(&lexstate);
    // chunk also stops at tokens such as "end" or "else"; at the outermost level these have
    // nothing to close, so only the end of input is accepted.
    check_condition(&lexstate, lexstate.t.token == TK_EOS, "<eof> expected");
    close_func(&lexstate);
    return funcstate.f;
}

// Returns the number of expressions, not of values: each one before the last is cut to a single
// value, while a call in last place may stay open for the caller to adjust.
static int explist1(LexState* ls)
{
    int n = 1;
    expdesc v;
    expr(ls, &v);
    while (ls->t.token == ',')
    {
        luaK_tostack(ls, &v, 1);
        next(ls);
        expr(ls, &v);
        n++;
    }
    luaK_tostack(ls, &v, 0); // the last expression keeps all its values
    return n;
}

static void funcargs(LexState* ls, int slf)
{
    FuncState* fs = ls->fs;
    // Taken before the arguments are pushed. For a method call at level 5, self lies in slot 4 and
    // the function in slot 3.
    int slevel = fs->stacklevel - slf - 1; // where the function is
    switch (ls->t.token)
    {
    case '(':
    {
        int line = ls->linenumber;
        next(ls);
        if (ls->t.token != ')')
            explist1(ls);
        check_match(ls, ')', '(', line);
        break;
    }
    case '{':
        constructor(ls);
        break;
    case TK_STRING:
        code_string(ls, ls->t.seminfo.ts);
        next(ls);
        break;
    default:
        luaK_error(ls, "function arguments expected");
    }
    // The results are not counted yet: the call is emitted as open, and whoever uses the
    // expression settles how many it returns.
    fs->stacklevel = static_cast<short>(slevel); // the call removes function and arguments
    luaK_code2(fs, OP_CALL, slevel, MULT_RET);
}

// Each suffix first pushes the value built so far. VINDEXED means that table and key are on the
// stack but not yet read, so the last access can still become either a read or an assignment
// target.
static void var_or_func_tail(LexState* ls, expdesc* v)
{
    for (;;)
    {
        switch (ls->t.token)
        {
        case '.':
            next(ls);
            luaK_tostack(ls, v, 1);
            luaK_kstr(ls, checkname(ls));
            v->k = VINDEXED;
            break;
        case '[':
            next(ls);
            luaK_tostack(ls, v, 1);
            v->k = VINDEXED;
            exp1(ls);
            check(ls, ']');
            break;
        case ':':
        {
            next(ls);
            int name = checkname(ls);
            luaK_tostack(ls, v, 1);
            luaK_code1(ls->fs, OP_PUSHSELF, name);
            funcargs(ls, 1);
            v->k = VEXP;
            v->u.l.t = v->u.l.f = NO_JUMP;
            break;
        }
        case '(':
        case TK_STRING:
        case '{':
            luaK_tostack(ls, v, 1);
            funcargs(ls, 0);
            v->k = VEXP;
            v->u.l.t = v->u.l.f = NO_JUMP;
            break;
        default:
            return;
        }
    }
}

static void var_or_func(LexState* ls, expdesc* v)
{
    if (optional(ls, '%'))
    {
        // The value is pushed at once and described as VEXP, so assignment refuses an upvalue as a
        // target.
        pushupvalue(ls, str_checkname(ls));
        v->k = VEXP;
        v->u.l.t = v->u.l.f = NO_JUMP;
    }
    else
        singlevar(ls, str_checkname(ls), v);
    var_or_func_tail(ls, v);
}

// Leaves the key and then the value on the stack, for a later OP_SETMAP to store.
static void recfield(LexState* ls)
{
    switch (ls->t.token)
    {
    case TK_NAME:
        luaK_kstr(ls, checkname(ls));
        break;
    case '[':
        next(ls);
        exp1(ls);
        check(ls, ']');
        break;
    default:
        luaK_error(ls, "<name> or `[' expected");
    }
    check(ls, '=');
    exp1(ls);
}

// Pairs are stored in batches so that a long constructor does not pile them all on the stack. The
// last OP_SETMAP takes the remainder, which is 0 when n is an exact multiple.
static int recfields(LexState* ls)
{
    FuncState* fs = ls->fs;
    int n = 1;
    recfield(ls);
    while (ls->t.token == ',')
    {
        next(ls);
        if (ls->t.token == ';' || ls->t.token == '}')
            break;
        recfield(ls);
        n++;
        if (n % RFIELDS_PER_FLUSH == 0)
            luaK_code1(fs, OP_SETMAP, RFIELDS_PER_FLUSH);
    }
    luaK_code1(fs, OP_SETMAP, n % RFIELDS_PER_FLUSH);
    return n;
}

// The A argument of OP_SETLIST is the batch number from 0, B the items in it. With F standing for
// LFIELDS_PER_FLUSH, 2F + 3 items give batches 0 and 1 of F items and batch 2 of 3. Each item is
// cut to one value, a call in last place included.
static int listfields(LexState* ls)
{
    FuncState* fs = ls->fs;
    int n = 1;
    exp1(ls);
    while (ls->t.token == ',')
    {
        next(ls);
        if (ls->t.token == ';' || ls->t.token == '}')
            break;
        exp1(ls);
        n++;
        luaX_checklimit(ls, n / LFIELDS_PER_FLUSH, MAXARG_A, "`item groups' in a list initializer");
        if (n % LFIELDS_PER_FLUSH == 0)
            luaK_code2(fs, OP_SETLIST, n / LFIELDS_PER_FLUSH - 1, LFIELDS_PER_FLUSH);
    }
    luaK_code2(fs, OP_SETLIST, n / LFIELDS_PER_FLUSH, n % LFIELDS_PER_FLUSH);
    return n;
}

static void constructor_part(LexState* ls, Constdesc* cd)
{
    switch (ls->t.token)
    {
    case ';':
    case '}':
        cd->n = 0;
        cd->k = ls->t.token;
        return;
    case TK_NAME:
        // A name may open either kind of part: "{x = 1}" is a record and "{x, y}" a list, and only
        // the token after the name tells them apart.
        lookahead(ls);
        if (ls->lookahead.token != '=')
            break; // an expression: a list part
        cd->n = recfields(ls);
        cd->k = 1;
        return;
    case '[':
        cd->n = recfields(ls);
        cd->k = 1;
        return;
    default:
        break;
    }
    cd->n = listfields(ls);
    cd->k = 0;
}

static void constructor(LexState* ls)
{
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    // The element count is unknown until the closing brace, so 0 is emitted and patched below. The
    // index pc is kept rather than a pointer, as the code vector may move meanwhile.
    int pc = luaK_code1(fs, OP_CREATETABLE, 0);
    Constdesc cd;
    check(ls, '{');
    constructor_part(ls, &cd);
    int nelems = cd.n;
    if (optional(ls, ';'))
    {
        Constdesc other_cd;
        constructor_part(ls, &other_cd);
        check_condition(ls, cd.k != other_cd.k, "invalid constructor syntax");
        nelems += other_cd.n;
    }
    check_match(ls, '}', '{', line);
    luaX_checklimit(ls, nelems, MAXARG_U, "elements in a table constructor");
    SETARG_U(fs->f->code[pc], nelems);
}

static void simpleexp(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    switch (ls->t.token)
    {
    case TK_NUMBER:
    {
        Number r = ls->t.seminfo.r;
        next(ls);
        luaK_number(fs, r);
        break;
    }
    case TK_STRING:
        code_string(ls, ls->t.seminfo.ts);
        next(ls);
        break;
    case TK_NIL:
        // A negative adjustment pushes nils, here a single one.
        luaK_adjuststack(fs, -1);
        next(ls);
        break;
    case TK_FALSE:
        luaK_code0(fs, OP_PUSHFALSE);
        next(ls);
        break;
    case '{':
        constructor(ls);
        break;
    case TK_FUNCTION:
        next(ls);
        body(ls, 0, ls->linenumber);
        break;
    case '(':
        next(ls);
        expr(ls, v);
        check(ls, ')');
        // Parentheses emit nothing and leave v as the inner expression made it, so the common
        // ending below must not overwrite it.
        return;
    case TK_NAME:
    case '%':
        var_or_func(ls, v);
        return;
    default:
        luaK_error(ls, "<expression> expected");
    }
    v->k = VEXP;
    v->u.l.t = v->u.l.f = NO_JUMP;
}

// Leaves exactly one value on the stack, whatever the form of the expression.
static void exp1(LexState* ls)
{
    expdesc v;
    expr(ls, &v);
    luaK_tostack(ls, &v, 1);
}

static UnOpr getunopr(int op)
{
    switch (op)
    {
    case TK_NOT:
        return OPR_NOT;
    case '-':
        return OPR_MINUS;
    default:
        return OPR_NOUNOPR;
    }
}

static BinOpr getbinopr(int op)
{
    switch (op)
    {
    case '+':
        return OPR_ADD;
    case '-':
        return OPR_SUB;
    case '*':
        return OPR_MULT;
    case '/':
        return OPR_DIV;
    case '^':
        return OPR_POW;
    case TK_CONCAT:
        return OPR_CONCAT;
    case TK_NE:
        return OPR_NE;
    case TK_EQ:
        return OPR_EQ;
    case '<':
        return OPR_LT;
    case TK_LE:
        return OPR_LE;
    case '>':
        return OPR_GT;
    case TK_GE:
        return OPR_GE;
    case TK_AND:
        return OPR_AND;
    case TK_OR:
        return OPR_OR;
    default:
        return OPR_NOBINOPR;
    }
}

// Indexed by BinOpr, so the rows must keep the order of that enumeration. A right priority below
// the left one makes an operator group to the right.
static const struct
{
    char left;
    char right;
} priority[] = {
    {5, 5}, {5, 5}, {6, 6}, {6, 6}, // arithmetic
    {9, 8}, {4, 3},                 // power and concatenation (right associative)
    {2, 2}, {2, 2},                 // equality
    {2, 2}, {2, 2}, {2, 2}, {2, 2}, // order
    {1, 1}, {1, 1},                 // logical
};

// Between the multiplication's 6 and the left 9 of the power: "-x^2" is -(x^2), while "-x*y" is
// (-x)*y.
static constexpr int UNARY_PRIORITY = 7;

namespace
{
// Bounds the parser's own recursion, so that deeply nested source ends in an error message instead
// of exhausting the native stack.
struct NestGuard
{
    LexState* ls;
    explicit NestGuard(LexState* state) : ls(state)
    {
        luaX_checklimit(ls, ++ls->nestlevel, kMaxSyntaxNesting, "syntax levels");
    }
    ~NestGuard() { ls->nestlevel--; }
};
} // namespace

// Reads an operand, then takes operators whose left priority exceeds limit, and returns the first
// one it did not take. In "a - b - c" the inner call has limit 5 and hands back the second '-',
// giving (a - b) - c. In "a .. b .. c" the inner limit is 3, so the second ".." with 4 is taken
// inside, giving a .. (b .. c).
static BinOpr subexpr(LexState* ls, expdesc* v, int limit)
{
    NestGuard guard(ls);
    UnOpr uop = getunopr(ls->t.token);
    if (uop != OPR_NOUNOPR)
    {
        next(ls);
        subexpr(ls, v, UNARY_PRIORITY);
        luaK_prefix(ls, uop, v);
    }
    else
        simpleexp(ls, v);
    BinOpr op = getbinopr(ls->t.token);
    while (op != OPR_NOBINOPR && priority[op].left > limit)
    {
        expdesc v2;
        next(ls);
        // Must come before the right operand is compiled, as the left one needs its code, such as
        // the jump of "and" or "or", in place by then.
        luaK_infix(ls, op, v);
        BinOpr nextop = subexpr(ls, &v2, priority[op].right);
        luaK_posfix(ls, op, v, &v2);
        op = nextop;
    }
    return op;
}

static void expr(LexState* ls, expdesc* v)
{
    subexpr(ls, v, -1);
}

// These tokens end a block without being consumed; the construct that opened the block checks for
// the one it needs.
static int block_follow(int token)
{
    switch (token)
    {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS:
        return 1;
    default:
        return 0;
    }
}

// The locals declared inside are popped and leave scope, so the stack level returns to what it was
// on entry.
static void block(LexState* ls)
{
    NestGuard guard(ls);
    FuncState* fs = ls->fs;
    int nactloc = fs->nactloc;
    chunk(ls);
    luaK_adjuststack(fs, fs->nactloc - nactloc);
    removelocalvars(ls, fs->nactloc - nactloc);
}

// Recurses once per target; the deepest call reads the values, and the stores happen from the last
// target to the first as the calls return. For "t[i], u[j] = 1, 2" the stack is t i u j 1 2: the
// inner store finds u 4 places down (0 + 2 + 2) and pops the 2, the outer one finds t 5 places
// down (2 + 1 + 2). The 4 tables and keys left are returned for namestat to pop.
static int assignment(LexState* ls, expdesc* v, int nvars)
{
    int left = 0; // values left on the stack after the assignment
    luaX_checklimit(ls, nvars, MAXVARSLH, "variables in a multiple assignment");
    if (ls->t.token == ',')
    {
        expdesc nv;
        next(ls);
        var_or_func(ls, &nv);
        check_condition(ls, nv.k != VEXP, "syntax error");
        left = assignment(ls, &nv, nvars + 1);
    }
    else
    {
        check(ls, '=');
        int nexps = explist1(ls);
        adjust_mult_assign(ls, nvars, nexps);
    }
    if (v->k != VINDEXED)
        luaK_storevar(ls, v);
    else
    {
        // tables and keys of other targets may lie between this one and its value
        luaK_code2(ls->fs, OP_SETTABLE, left + nvars + 2, 1);
        left += 2;
    }
    return left;
}

// A true condition falls through to the code that follows; the exits taken when it is false wait
// in v->u.l.f for the caller to patch.
static void cond(LexState* ls, expdesc* v)
{
    expr(ls, v);
    luaK_goiftrue(ls->fs, v, 0);
}

static void whilestat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int while_init = luaK_getlabel(fs);
    expdesc v;
    Breaklabel bl;
    enterbreak(fs, &bl);
    next(ls);
    cond(ls, &v);
    check(ls, TK_DO);
    block(ls);
    // The jump back comes first, so that the false exit patched next lands behind it and leaves
    // the loop.
    luaK_patchlist(fs, luaK_jump(fs), while_init);
    luaK_patchlist(fs, v.u.l.f, luaK_getlabel(fs));
    check_match(ls, TK_END, TK_WHILE, line);
    leavebreak(fs, &bl);
}

static void repeatstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int repeat_init = luaK_getlabel(fs);
    expdesc v;
    Breaklabel bl;
    enterbreak(fs, &bl);
    next(ls);
    block(ls);
    check_match(ls, TK_UNTIL, TK_REPEAT, line);
    // The block is already closed here, so the condition does not see locals declared in the body.
    cond(ls, &v);
    luaK_patchlist(fs, v.u.l.f, repeat_init);
    leavebreak(fs, &bl);
}

// Expects nvar variables declared but not yet active. The closing instruction jumps back to the
// start of the body, not to the preparation, whose own jump leads past the loop.
static void forbody(LexState* ls, int nvar, OpCode prepfor, OpCode loopfor)
{
    FuncState* fs = ls->fs;
    int prep = luaK_code1(fs, prepfor, NO_JUMP);
    int blockinit = luaK_getlabel(fs);
    check(ls, TK_DO);
    adjustlocalvars(ls, nvar);
    block(ls);
    luaK_patchlist(fs, luaK_code1(fs, loopfor, NO_JUMP), blockinit);
    luaK_patchlist(fs, prep, luaK_getlabel(fs));
    // No pop is emitted: luaK_opproperties counts both loop instructions as taking the three
    // control slots off the stack.
    removelocalvars(ls, nvar);
}

static void fornum(LexState* ls, TString* varname)
{
    FuncState* fs = ls->fs;
    check(ls, '=');
    exp1(ls);
    check(ls, ',');
    exp1(ls);
    if (optional(ls, ','))
        exp1(ls);
    else
        luaK_code1(fs, OP_PUSHINT, 1);
    // Declared after the three expressions, so "for i = i, 10" starts from the outer i.
    new_localvar(ls, varname, 0);
    // A name with parentheses cannot be written as an identifier in a script, so the body cannot
    // reach this slot.
    new_localvarstr(ls, "(limit)", 1);
    new_localvarstr(ls, "(step)", 2);
    forbody(ls, 3, OP_FORPREP, OP_FORLOOP);
}

static void forlist(LexState* ls, TString* indexname)
{
    check(ls, ',');
    TString* valname = str_checkname(ls);
    // "in" is no reserved word, so it is recognised by its text
    check_condition(ls, ls->t.token == TK_NAME && ls->t.seminfo.ts == luaS_new(ls->L, "in"), "`in' expected");
    next(ls);
    exp1(ls);
    // One value is on the stack for three variables; OP_LFORPREP is counted as pushing the other
    // two, the index and the value.
    new_localvarstr(ls, "(table)", 0);
    new_localvar(ls, indexname, 1);
    new_localvar(ls, valname, 2);
    forbody(ls, 3, OP_LFORPREP, OP_LFORLOOP);
}

static void forstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    Breaklabel bl;
    // Done before the control values are pushed, so that a break pops these three slots as well as
    // the locals of the body.
    enterbreak(fs, &bl);
    next(ls);
    TString* varname = str_checkname(ls);
    switch (ls->t.token)
    {
    case '=':
        fornum(ls, varname);
        break;
    case ',':
        forlist(ls, varname);
        break;
    default:
        luaK_error(ls, "`=' or `,' expected");
    }
    check_match(ls, TK_END, TK_FOR, line);
    leavebreak(fs, &bl);
}

static void test_then_block(LexState* ls, expdesc* v)
{
    next(ls);
    cond(ls, v);
    check(ls, TK_THEN);
    block(ls);
}

// Each false condition leads to the next test or to the else part, while the end of each taken
// block jumps out through escapelist.
static void ifstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    expdesc v;
    int escapelist = NO_JUMP;
    test_then_block(ls, &v);
    while (ls->t.token == TK_ELSEIF)
    {
        // Emitted before the false exit is patched, so that the exit lands behind this jump, at
        // the next condition.
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchlist(fs, v.u.l.f, luaK_getlabel(fs));
        test_then_block(ls, &v);
    }
    if (ls->t.token == TK_ELSE)
    {
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchlist(fs, v.u.l.f, luaK_getlabel(fs));
        next(ls);
        block(ls);
    }
    else
        luaK_concat(fs, &escapelist, v.u.l.f);
    luaK_patchlist(fs, escapelist, luaK_getlabel(fs));
    check_match(ls, TK_END, TK_IF, line);
}

static int localnamelist(LexState* ls)
{
    int i = 1;
    new_localvar(ls, str_checkname(ls), 0);
    while (ls->t.token == ',')
    {
        next(ls);
        new_localvar(ls, str_checkname(ls), i++);
    }
    return i;
}

static int decinit(LexState* ls)
{
    if (ls->t.token == '=')
    {
        next(ls);
        return explist1(ls);
    }
    return 0;
}

// The names become active after the values are compiled, so "local x = x" reads the outer x.
static void localstat(LexState* ls)
{
    next(ls);
    int nvars = localnamelist(ls);
    int nexps = decinit(ls);
    adjust_mult_assign(ls, nvars, nexps);
    adjustlocalvars(ls, nvars);
}

// Accepts one '.' or ':' at most. For these, table and key stay on the stack until funcstat stores
// the closure under them.
static int funcname(LexState* ls, expdesc* v)
{
    int needself = 0;
    singlevar(ls, str_checkname(ls), v);
    if (ls->t.token == ':' || ls->t.token == '.')
    {
        needself = (ls->t.token == ':');
        next(ls);
        luaK_tostack(ls, v, 1);
        luaK_kstr(ls, checkname(ls));
        v->k = VINDEXED;
    }
    return needself;
}

static void funcstat(LexState* ls, int line)
{
    expdesc v;
    next(ls);
    int needself = funcname(ls, &v);
    body(ls, needself, line);
    luaK_storevar(ls, &v);
}

// A statement that starts with a name is either a call, whose results are dropped, or the first
// target of an assignment.
static void namestat(LexState* ls)
{
    FuncState* fs = ls->fs;
    expdesc v;
    var_or_func(ls, &v);
    if (v.k == VEXP)
    {
        check_condition(ls, luaK_lastisopen(fs), "syntax error"); // an upvalue alone, say
        luaK_setcallreturns(fs, 0);
    }
    else
    {
        int left = assignment(ls, &v, 1);
        luaK_adjuststack(fs, left);
    }
}

static void retstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    next(ls);
    if (!block_follow(ls->t.token) && ls->t.token != ';')
        explist1(ls);
    // The argument is the number of active locals, hence the slot of the first returned value:
    // with 2 locals the results start at slot 2.
    luaK_code1(fs, OP_RETURN, ls->fs->nactloc);
    // The returned values are gone for the compiler, and the level matches the locals again for
    // the enclosing block.
    fs->stacklevel = fs->nactloc;
}

static void breakstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    int currentlevel = fs->stacklevel;
    Breaklabel* bl = fs->bl;
    if (!bl)
        luaK_error(ls, "no loop to break");
    next(ls);
    // A loop entered at level 2 and left at level 5 needs 3 pops before the jump, so that every
    // way out meets the code after the loop at the same level.
    luaK_adjuststack(fs, currentlevel - bl->stacklevel);
    luaK_concat(fs, &bl->breaklist, luaK_jump(fs));
    // undoes the level change for the compiler; the push after the jump never runs
    luaK_adjuststack(fs, bl->stacklevel - currentlevel);
}

// Returns 1 after "return" and "break", which must end their chunk, and 0 otherwise.
static int stat(LexState* ls)
{
    int line = ls->linenumber;
    switch (ls->t.token)
    {
    case TK_IF:
        ifstat(ls, line);
        return 0;
    case TK_WHILE:
        whilestat(ls, line);
        return 0;
    case TK_DO:
        next(ls);
        block(ls);
        check_match(ls, TK_END, TK_DO, line);
        return 0;
    case TK_FOR:
        forstat(ls, line);
        return 0;
    case TK_REPEAT:
        repeatstat(ls, line);
        return 0;
    case TK_FUNCTION:
        funcstat(ls, line);
        return 0;
    case TK_LOCAL:
        localstat(ls);
        return 0;
    case TK_NAME:
    case '%':
        namestat(ls);
        return 0;
    case TK_RETURN:
        retstat(ls);
        return 1;
    case TK_BREAK:
        breakstat(ls);
        return 1;
    default:
        luaK_error(ls, "<statement> expected");
    }
}

// "..." ends the list: no comma is looked for after it, so a further parameter fails at the
// closing parenthesis.
static void parlist(LexState* ls)
{
    int nparams = 0;
    int dots = 0;
    if (ls->t.token != ')')
    {
        do
        {
            switch (ls->t.token)
            {
            case TK_DOTS:
                next(ls);
                dots = 1;
                break;
            case TK_NAME:
                new_localvar(ls, str_checkname(ls), nparams++);
                break;
            default:
                luaK_error(ls, "<name> or `...' expected");
            }
        } while (!dots && optional(ls, ','));
    }
    code_params(ls, nparams, dots);
}

static void body(LexState* ls, int needself, int line)
{
    NestGuard guard(ls);
    FuncState new_fs;
    open_func(ls, &new_fs);
    new_fs.f->lineDefined = line;
    check(ls, '(');
    if (needself)
    {
        // Declared and activated before the parameters are read, so self takes slot 0 and they
        // follow it.
        new_localvarstr(ls, "self", 0);
        adjustlocalvars(ls, 1);
    }
    parlist(ls);
    check(ls, ')');
    chunk(ls);
    check_match(ls, TK_END, TK_FUNCTION, line);
    // Makes the enclosing function current again, which pushclosure relies on; new_fs stays alive
    // in this frame for its list of upvalues.
    close_func(ls);
    pushclosure(ls, &new_fs);
}

// Stops at a token that closes a block and leaves it to the caller. After a last statement it
// stops whatever follows, so a statement behind "return" fails the caller's check for the closing
// token.
static void chunk(LexState* ls)
{
    int islast = 0;
    while (!islast && !block_follow(ls->t.token))
    {
        islast = stat(ls);
        optional(ls, ';');
    }
}
