#include "Core/VM/Lua/lapi.h"

#include "Core/VM/Lua/LuaOwnership.h"
#include "Core/VM/Lua/ldebug.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lfunc.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/ltable.h"
#include "Core/VM/Lua/ltm.h"
#include "Core/VM/Lua/lvm.h"
#include "Core/VM/Lua/lzio.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

TObject* luaA_index(lua_State* L, int index)
{
    if (index > 0)
        return L->Cbase + index - 1;
    return L->top + index;
}

static TObject* luaA_indexAcceptable(lua_State* L, int index)
{
    if (index >= 0)
    {
        TObject* o = L->Cbase + (index - 1);
        if (o >= L->top)
            return nullptr;
        return o;
    }
    return L->top + index;
}

void luaA_pushobject(lua_State* L, const TObject* o)
{
    setobj(L->top, o);
    incr_top(L);
}

int lua_stackspace(lua_State* L)
{
    return static_cast<int>(L->stack_last - L->top);
}

int lua_gettop(lua_State* L)
{
    return static_cast<int>(L->top - L->Cbase);
}

void lua_settop(lua_State* L, int index)
{
    if (index >= 0)
        luaD_adjusttop(L, L->Cbase, index);
    else
        L->top = L->top + index + 1;
}

void lua_remove(lua_State* L, int index)
{
    StkId p = luaA_index(L, index);
    while (++p < L->top)
        setobj(p - 1, p);
    L->top--;
}

void lua_insert(lua_State* L, int index)
{
    StkId p = luaA_index(L, index);
    for (StkId q = L->top; q > p; q--)
        setobj(q, q - 1);
    setobj(p, L->top);
}

void lua_pushvalue(lua_State* L, int index)
{
    setobj(L->top, luaA_index(L, index));
    incr_top(L);
}

int lua_type(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    if (o == nullptr)
        return LUA_TNONE;
    return ttype(o) == LUA_TMARK ? LUA_TFUNCTION : ttype(o);
}

const char* lua_typename(lua_State*, int t)
{
    if (t < 0 || t >= NUM_TAGS)
        return "no value";
    return luaO_typenames[t];
}

static bool iscfunction(const TObject* o)
{
    return ttype(o) == LUA_TFUNCTION && clvalue(o)->isC;
}

int lua_iscfunction(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return o != nullptr && iscfunction(o);
}

int lua_isnumber(lua_State* L, int index)
{
    TObject* o = luaA_indexAcceptable(L, index);
    return o != nullptr && !tonumber(o);
}

int lua_isstring(lua_State* L, int index)
{
    int t = lua_type(L, index);
    return t == LUA_TSTRING || t == LUA_TNUMBER;
}

int lua_tag(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return o == nullptr ? LUA_NOTAG : luaT_tag(o);
}

int lua_equal(lua_State* L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    if (o1 == nullptr || o2 == nullptr)
        return 0;
    return luaO_equalObj(o1, o2);
}

int lua_lessthan(lua_State* L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    if (o1 == nullptr || o2 == nullptr)
        return 0;
    return luaV_lessthan(L, o1, o2, L->top);
}

int lua_testcondition(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    if (o == nullptr)
        return 0;
    return luaV_condition(L, o);
}

double lua_tonumber(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (o == nullptr || tonumber(o)) ? 0 : nvalue(o);
}

const char* lua_tostring(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (o == nullptr || tostring(L, o)) ? nullptr : svalue(o);
}

size_t lua_strlen(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (o == nullptr || tostring(L, o)) ? 0 : tsvalue(o)->len;
}

lua_CFunction lua_tocfunction(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (o == nullptr || !iscfunction(o)) ? nullptr : clvalue(o)->f.c;
}

void* lua_touserdata(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (o == nullptr || ttype(o) != LUA_TUSERDATA) ? nullptr : tsvalue(o)->u.d.value;
}

const void* lua_topointer(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    if (o)
    {
        switch (ttype(o))
        {
        case LUA_TTABLE:
            return hvalue(o);
        case LUA_TFUNCTION:
            return clvalue(o);
        case LUA_TMARK:
            return infovalue(o)->func;
        default:
            break;
        }
    }
    return nullptr;
}

void lua_pushnil(lua_State* L)
{
    setnilvalue(L->top);
    incr_top(L);
}

void lua_pushfalse(lua_State* L)
{
    setfalsevalue(L->top);
    incr_top(L);
}

void lua_pushnumber(lua_State* L, double n)
{
    setnvalue(L->top, n);
    incr_top(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len)
{
    tsvalue(L->top) = luaS_newlstr(L, s, len);
    ttype(L->top) = LUA_TSTRING;
    incr_top(L);
}

void lua_pushstring(lua_State* L, const char* s)
{
    if (s == nullptr)
        lua_pushnil(L);
    else
        lua_pushlstring(L, s, std::strlen(s));
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n)
{
    luaV_Cclosure(L, fn, n);
}

void lua_pushusertag(lua_State* L, void* u, int tag)
{
    if (!(tag == LUA_ANYTAG || tag == LUA_TUSERDATA || (NUM_TAGS <= tag && tag <= L->last_tag)))
        luaO_verror(L, "invalid tag for a userdata (%d)", tag);
    tsvalue(L->top) = luaS_createudata(L, u, tag);
    ttype(L->top) = LUA_TUSERDATA;
    incr_top(L);
}

void lua_getglobal(lua_State* L, const char* name)
{
    StkId top = L->top;
    setobj(top, luaV_getglobal(L, luaS_new(L, name)));
    L->top = top;
    incr_top(L);
}

void lua_gettable(lua_State* L, int index)
{
    StkId t = luaA_index(L, index);
    StkId top = L->top;
    setobj(top - 1, luaV_gettable(L, t));
    L->top = top;
}

static Hash* checktable(lua_State* L, StkId t)
{
    if (ttype(t) != LUA_TTABLE)
        luaG_typeerror(L, t, "index");
    return hvalue(t);
}

void lua_rawget(lua_State* L, int index)
{
    Hash* t = checktable(L, luaA_index(L, index));
    setobj(L->top - 1, luaH_get(L, t, L->top - 1));
}

void lua_rawgeti(lua_State* L, int index, int n)
{
    Hash* t = checktable(L, luaA_index(L, index));
    setobj(L->top, luaH_getnum(t, n));
    incr_top(L);
}

void lua_getglobals(lua_State* L)
{
    hvalue(L->top) = L->gt;
    ttype(L->top) = LUA_TTABLE;
    incr_top(L);
}

int lua_getref(lua_State* L, int ref)
{
    if (ref == LUA_REFNIL)
        setnilvalue(L->top);
    else if (ref == LUA_REFFALSE)
        setfalsevalue(L->top);
    else if (0 <= ref && ref < L->refSize && (L->refArray[ref].st == LOCK || L->refArray[ref].st == HOLD))
        *L->top = L->refArray[ref].o;
    else
        return 0;
    incr_top(L);
    return 1;
}

void lua_newtable(lua_State* L)
{
    hvalue(L->top) = luaH_new(L, 0);
    ttype(L->top) = LUA_TTABLE;
    incr_top(L);
}

void lua_setglobal(lua_State* L, const char* name)
{
    StkId top = L->top;
    AccountedSetGlobal(L, luaS_new(L, name));
    L->top = top - 1;
}

void lua_settable(lua_State* L, int index)
{
    StkId t = luaA_index(L, index);
    StkId top = L->top;
    AccountedSetTable(L, t, top - 2);
    L->top = top - 2;
}

void lua_rawset(lua_State* L, int index)
{
    Hash* t = checktable(L, luaA_index(L, index));
    AccountedRawSet(L, t, L->top - 2, L->top - 1);
    L->top -= 2;
}

void lua_rawseti(lua_State* L, int index, int n)
{
    Hash* t = checktable(L, luaA_index(L, index));
    TObject key;
    setnvalue(&key, n);
    AccountedRawSet(L, t, &key, L->top - 1);
    L->top--;
}

void lua_setglobals(lua_State* L)
{
    StkId newtable = --L->top;
    if (ttype(newtable) != LUA_TTABLE)
        lua_error(L, "globals must be a table");
    L->gt = hvalue(newtable);
}

int lua_ref(lua_State* L, int lock)
{
    int ref;
    if (ttype(L->top - 1) == LUA_TNIL)
        ref = LUA_REFNIL;
    else if (ttype(L->top - 1) == LUA_TFALSE)
        ref = LUA_REFFALSE;
    else
    {
        ref = TakeLowestFreeRef(L->refFree);
        if (ref == NONEXT)
        {
            luaM_growvector(L, L->refArray, L->refSize, 1, Ref, "reference table overflow", MAX_INT);
            ReserveFreeRefs(L, L->refFree, L->refSize + 1);
            L->nblocks += sizeof(Ref);
            ref = L->refSize++;
        }
        L->refArray[ref].o = *(L->top - 1);
        L->refArray[ref].st = lock ? LOCK : HOLD;
    }
    L->top--;
    return ref;
}

void lua_unref(lua_State* L, int ref)
{
    if (ref >= 0 && ref < L->refSize &&
        (L->refArray[ref].st == LOCK || L->refArray[ref].st == HOLD || L->refArray[ref].st == COLLECTED))
    {
        L->refArray[ref].st = NONEXT;
        AddFreeRef(L->refFree, ref);
    }
}

namespace
{
struct CallS
{
    StkId func;
    int nresults;
};
} // namespace

static void f_call(lua_State* L, void* ud)
{
    CallS* c = static_cast<CallS*>(ud);
    luaD_call(L, c->func, c->nresults);
}

int lua_call(lua_State* L, int nargs, int nresults)
{
    StkId func = L->top - (nargs + 1);
    CallS c{func, nresults};
    int status;
    try
    {
        status = luaD_runprotected(L, f_call, &c);
    }
    catch (...)
    {
        L->top = func; // as after an error: the call is gone from the stack
        throw;
    }
    if (status != 0)
        L->top = func; // the function and its arguments go with the error
    return status;
}

void lua_rawcall(lua_State* L, int nargs, int nresults)
{
    luaD_call(L, L->top - (nargs + 1), nresults);
}

namespace
{
struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f && f != stdin)
            std::fclose(f);
    }
};

// A precompiled chunk begins with this byte.
constexpr int ID_CHUNK = 27;
} // namespace

static int parse_file(lua_State* L, const char* filename)
{
    std::unique_ptr<FILE, FileCloser> file(filename == nullptr ? stdin : std::fopen(filename, "rb"));
    if (!file)
        return LUA_ERRFILE;
    int c = std::fgetc(file.get());
    std::ungetc(c, file.get());
    std::string chunkname = std::string("@") + (filename == nullptr ? "(stdin)" : filename);
    ZIO z;
    std::string contents;
    int bin = (c == ID_CHUNK);
    if (bin)
    {
        // Read whole, so that the loader can bound every count by what remains.
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof(piece), file.get())) > 0)
            contents.append(piece, n);
        if (std::ferror(file.get()))
            return LUA_ERRFILE;
        luaZ_mopen(&z, contents.data(), contents.size(), chunkname.c_str());
    }
    else
        luaZ_Fopen(&z, file.get(), chunkname.c_str());
    return luaD_protectedparser(L, &z, bin);
}

int lua_loadfile(lua_State* L, const char* filename)
{
    return parse_file(L, filename);
}

namespace
{
lua_FileLoader ourFileLoader = nullptr;
} // namespace

lua_FileLoader lua_setfileloader(lua_FileLoader loader)
{
    lua_FileLoader old = ourFileLoader;
    ourFileLoader = loader;
    return old;
}

int lua_dofile(lua_State* L, const char* filename)
{
    int status = ourFileLoader ? ourFileLoader(L, filename) : parse_file(L, filename);
    if (status == 0)
        status = lua_call(L, 0, LUA_MULTRET);
    return status;
}

int lua_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    ZIO z;
    luaZ_mopen(&z, buff, size, name ? name : "?");
    // Text handed over in memory is always source, whatever its first byte.
    return luaD_protectedparser(L, &z, 0);
}

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    int status = lua_loadbuffer(L, buff, size, name);
    if (status == 0)
        status = lua_call(L, 0, LUA_MULTRET);
    return status;
}

int lua_dostring(lua_State* L, const char* str)
{
    return lua_dobuffer(L, str, std::strlen(str), str);
}

void lua_setcollectionstepper(lua_State* L, lua_CollectionStepper stepper)
{
    L->collectionstepper = stepper;
}

// The largest threshold, as an unsigned 32-bit count of bytes.
static constexpr unsigned long kMaxThreshold = 0xFFFFFFFFul;

int lua_getgcthreshold(lua_State* L)
{
    return static_cast<int>(L->GCthreshold >> 10);
}

int lua_getgccount(lua_State* L)
{
    return static_cast<int>(L->nblocks >> 10);
}

void lua_setgcthreshold(lua_State* L, int newthreshold)
{
    if (newthreshold >= (1 << 22) || newthreshold < 0)
        L->GCthreshold = kMaxThreshold;
    else
        L->GCthreshold = static_cast<unsigned long>(newthreshold) << 10;
}

void lua_settag(lua_State* L, int tag)
{
    luaT_realtag(L, tag);
    switch (ttype(L->top - 1))
    {
    case LUA_TTABLE:
        hvalue(L->top - 1)->htag = tag;
        break;
    case LUA_TUSERDATA:
        tsvalue(L->top - 1)->u.d.tag = tag;
        break;
    default:
        luaO_verror(L, "cannot change the tag of a %.20s", luaO_typename(L->top - 1));
    }
}

int lua_next(lua_State* L, int index)
{
    Hash* t = checktable(L, luaA_index(L, index));
    int n = luaH_next(L, t, luaA_index(L, -1));
    if (n >= 0)
    {
        luaH_keyat(t, n, L->top - 1);
        setobj(L->top, luaH_valat(t, n));
        incr_top(L);
        return 1;
    }
    L->top -= 1;
    return 0;
}

int lua_getn(lua_State* L, int index)
{
    return luaH_getn(L, checktable(L, luaA_index(L, index)));
}

void lua_concat(lua_State* L, int n)
{
    if (n >= 2)
    {
        StkId top = L->top;
        luaV_strconc(L, n, top);
        L->top = top - (n - 1);
    }
    else if (n == 0)
        lua_pushlstring(L, "", 0);
    // one value is its own concatenation
}

void* lua_newuserdata(lua_State* L, size_t size)
{
    TString* ts = luaS_newudata(L, (size == 0) ? 1 : size, nullptr);
    tsvalue(L->top) = ts;
    ttype(L->top) = LUA_TUSERDATA;
    incr_top(L);
    return ts->u.d.value;
}
