// The interpreter's paths out of its handlers: conversions, closures, reads through tag
// methods, binary tag methods, comparisons of strings and concatenation.
#include "Core/VM/Lua/lvm.h"

#include "Core/VM/Lua/ldebug.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"

#include <cstring>

int luaV_tonumber(TObject* obj)
{
    if (ttype(obj) != LUA_TSTRING)
        return 1;
    if (!luaO_str2d(svalue(obj), &nvalue(obj)))
        return 2;
    ttype(obj) = LUA_TNUMBER;
    return 0;
}

int luaV_tostring(lua_State* L, TObject* obj)
{
    if (ttype(obj) != LUA_TNUMBER)
        return 1;
    char s[kNumberBufferSize];
    luaO_number2str(nvalue(obj), s);
    tsvalue(obj) = luaS_new(L, s);
    ttype(obj) = LUA_TSTRING;
    return 0;
}

void luaV_nilcondition(lua_State* L)
{
    luaD_error(L, "condition evaluated to nil");
}

// A closure of the nelems values on the top, which it replaces there.
static Closure* pushclosure(lua_State* L, int nelems, bool native)
{
    Closure* cl = luaF_newclosure(L, nelems);
    L->top -= nelems;
    while (nelems--)
        cl->upvalue[nelems] = *(L->top + nelems);
    clvalue(L->top) = cl;
    ttype(L->top) = LUA_TFUNCTION;
    cl->isC = native ? 1 : 0;
    incr_top(L);
    return cl;
}

void luaV_Cclosure(lua_State* L, lua_CFunction c, int nelems)
{
    pushclosure(L, nelems, true)->f.c = c;
}

void luaV_Lclosure(lua_State* L, Proto* l, int nelems)
{
    pushclosure(L, nelems, false)->f.l = l;
}

// Key on the top of the stack; the result may point into the table.
const TObject* luaV_gettable(lua_State* L, StkId t)
{
    Closure* tm;
    int tg;
    if (ttype(t) == LUA_TTABLE &&
        ((tg = hvalue(t)->htag) == LUA_TTABLE || luaT_gettm(L, tg, TM_GETTABLE) == nullptr))
    {
        const TObject* h = luaH_get(L, hvalue(t), L->top - 1);
        if (ttype(h) != LUA_TNIL || (tm = luaT_gettm(L, tg, TM_INDEX)) == nullptr)
            return h;
    }
    else
        tm = luaT_gettmbyObj(L, t, TM_GETTABLE);
    if (tm == nullptr)
        luaG_typeerror(L, t, "index");
    luaD_checkstack(L, 2);
    setobj(L->top + 1, L->top - 1); // key
    setobj(L->top, t);              // table
    clvalue(L->top - 1) = tm;
    ttype(L->top - 1) = LUA_TFUNCTION;
    L->top += 2;
    luaD_call(L, L->top - 3, 1);
    return L->top - 1;
}

const TObject* luaV_getglobal(lua_State* L, TString* s)
{
    const TObject* value = luaH_getstr(L->gt, s);
    Closure* tm = luaT_gettmbyObj(L, value, TM_GETGLOBAL);
    if (tm == nullptr)
        return value;
    luaD_checkstack(L, 3);
    clvalue(L->top) = tm;
    ttype(L->top) = LUA_TFUNCTION;
    tsvalue(L->top + 1) = s;
    ttype(L->top + 1) = LUA_TSTRING;
    setobj(L->top + 2, value);
    L->top += 3;
    luaD_call(L, L->top - 3, 1);
    return L->top - 1;
}

int luaV_callbinTM(lua_State* L, StkId top, TMS event)
{
    Closure* tm = luaT_gettmbyObj(L, top - 2, event);
    L->top = top;
    if (tm == nullptr)
    {
        tm = luaT_gettmbyObj(L, top - 1, event);
        if (tm == nullptr)
        {
            tm = luaT_gettm(L, 0, event); // the "global" method
            if (tm == nullptr)
                return 0;
        }
    }
    lua_pushstring(L, luaT_eventname[event]);
    luaD_callTM(L, tm, 3, 1);
    return 1;
}

static int luaV_strcomp(const TString* ls, const TString* rs)
{
    const char* l = ls->str;
    size_t ll = ls->len;
    const char* r = rs->str;
    size_t lr = rs->len;
    for (;;)
    {
        int temp = std::strcoll(l, r);
        if (temp != 0)
            return temp;
        // equal up to a '\0'
        size_t len = std::strlen(l);
        if (len == ll)
            return (len == lr) ? 0 : -1;
        else if (len == lr)
            return 1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top)
{
    if (ttype(l) == LUA_TNUMBER && ttype(r) == LUA_TNUMBER)
        return nvalue(l) < nvalue(r);
    if (ttype(l) == LUA_TSTRING && ttype(r) == LUA_TSTRING)
        return luaV_strcomp(tsvalue(l), tsvalue(r)) < 0;
    L->top = top;
    luaD_checkstack(L, 2);
    setobj(top++, l);
    setobj(top++, r);
    if (!luaV_callbinTM(L, top, TM_LT))
        luaG_ordererror(L, top - 2);
    L->top--;
    return luaV_condition(L, L->top);
}

static bool isstringornumber(const TObject* o)
{
    return ttype(o) == LUA_TSTRING || ttype(o) == LUA_TNUMBER;
}

// At most this many numbers are written straight into one pass's text, and at most this
// many values are joined in one pass (the next pass joins the rest).
static constexpr int kNumbersPerPass = 8;
static constexpr int kPiecesPerPass = 32;

// Joins the top elements while they are strings and numbers, writing the numbers' text
// straight into the result: only the result becomes a string of the string table. Returns
// how many elements it joined into top - n, or 0 when the top two are not both strings or
// numbers (or the last is empty), for the general path to handle.
static int concatplain(lua_State* L, int total, StkId top)
{
    if (!isstringornumber(top - 2) || !isstringornumber(top - 1) ||
        (ttype(top - 1) == LUA_TSTRING && tsvalue(top - 1)->len == 0))
        return 0;
    int numbers = (ttype(top - 2) == LUA_TNUMBER) + (ttype(top - 1) == LUA_TNUMBER);
    if (numbers > kNumbersPerPass)
        return 0;
    int n = 2;
    while (n < total && n < kPiecesPerPass && isstringornumber(top - n - 1))
    {
        bool number = ttype(top - n - 1) == LUA_TNUMBER;
        if (number && numbers == kNumbersPerPass)
            break;
        numbers += number;
        n++;
    }
    char text[kNumbersPerPass][kNumberBufferSize];
    StringPiece pieces[kPiecesPerPass];
    uint64_t tl = 0;
    int k = 0;
    for (int i = n; i > 0; i--)
    {
        const TObject* o = top - i;
        StringPiece& piece = pieces[n - i];
        if (ttype(o) == LUA_TNUMBER)
        {
            luaO_number2str(nvalue(o), text[k]);
            piece = {text[k], std::strlen(text[k])};
            k++;
        }
        else
            piece = {tsvalue(o)->str, tsvalue(o)->len};
        tl += piece.length;
    }
    if (tl > MAX_SIZET)
        lua_error(L, "string size overflow");
    tsvalue(top - n) = luaS_newpieces(L, pieces, n, static_cast<size_t>(tl));
    ttype(top - n) = LUA_TSTRING;
    return n;
}

// Joins the top total values, a pass at a time.
[[gnu::noinline]] static void concatpasses(lua_State* L, int total, StkId top)
{
    do
    {
        int n = concatplain(L, total, top); // elements handled in this pass
        if (n > 0)
        {
            total -= n - 1;
            top -= n - 1;
            continue;
        }
        n = 2;
        if (tostring(L, top - 2) || tostring(L, top - 1))
        {
            if (!luaV_callbinTM(L, top, TM_CONCAT))
                luaG_binerror(L, top - 2, LUA_TSTRING, "concat");
        }
        else if (tsvalue(top - 1)->len > 0)
        {
            uint64_t tl = static_cast<uint64_t>(tsvalue(top - 1)->len) + tsvalue(top - 2)->len;
            while (n < total && n < kPiecesPerPass && !tostring(L, top - n - 1))
            {
                tl += tsvalue(top - n - 1)->len;
                n++;
            }
            if (tl > MAX_SIZET)
                lua_error(L, "string size overflow");
            StringPiece pieces[kPiecesPerPass];
            for (int i = n; i > 0; i--)
                pieces[n - i] = {tsvalue(top - i)->str, tsvalue(top - i)->len};
            tsvalue(top - n) = luaS_newpieces(L, pieces, n, static_cast<size_t>(tl));
        }
        total -= n - 1;
        top -= n - 1;
    } while (total > 1);
}

void luaV_strconc(lua_State* L, int total, StkId top)
{
    // Most concatenations join one string to another, which needs none of the passes.
    if (total == 2 && ttype(top - 2) == LUA_TSTRING && ttype(top - 1) == LUA_TSTRING &&
        tsvalue(top - 1)->len > 0)
    {
        const TString* left = tsvalue(top - 2);
        const TString* right = tsvalue(top - 1);
        uint64_t tl = static_cast<uint64_t>(left->len) + right->len;
        if (tl > MAX_SIZET)
            lua_error(L, "string size overflow");
        const StringPiece pieces[2] = {{left->str, left->len}, {right->str, right->len}};
        tsvalue(top - 2) = luaS_newpieces(L, pieces, 2, static_cast<size_t>(tl));
        return;
    }
    concatpasses(L, total, top);
}
