/*
 * Keeps one entry of method slots for each tag and serves the calls that create tags and get, set
 * or copy their methods. luaT_init makes the entries of the built-in types, whose type number is
 * their tag, and lua_newtag appends one entry at a time. Getting or setting by name first turns
 * the event name into a slot index, then checks the tag, then asks whether that tag accepts the
 * event. L->last_tag is the highest tag made so far and bounds those checks.
 */
#include "Core/VM/Lua/ltm.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/ltable.h"

#include <cstring>

const char* const luaT_eventname[] = {
    "gettable", "settable", "index",  "getglobal", "setglobal", "add", "sub", "mul", "div",  "pow",
    "unm",      "lt",       "concat", "gc",        "function",  "le",  "gt",  "ge",  nullptr};

static int findevent(const char* name)
{
    for (int i = 0; luaT_eventname[i]; i++)
        if (std::strcmp(luaT_eventname[i], name) == 0)
            return i;
    return -1;
}

// Gives the slot of a named event, below TM_N. The names after "function" have no slot: "le" is
// found at 15, which equals TM_N, and is reported as deprecated instead of unknown.
static int luaI_checkevent(lua_State* L, const char* name, int t)
{
    int e = findevent(name);
    if (e >= TM_N)
        luaO_verror(L, "event `%.50s' is deprecated", name);
    if (e == TM_GC && t == LUA_TTABLE)
        luaO_verror(L, "event `gc' for tables is deprecated");
    if (e < 0)
        luaO_verror(L, "`%.50s' is not a valid event name", name);
    return e;
}

// Which events each built-in tag accepts; tags made by lua_newtag accept all.
static const char luaT_validevents[NUM_TAGS][TM_N] = {
    {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, // LUA_TUSERDATA
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, // LUA_TNIL
    {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, // LUA_TFALSE
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, // LUA_TNUMBER
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, // LUA_TSTRING
    {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, // LUA_TTABLE
    {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, // LUA_TFUNCTION
};

int luaT_validevent(int t, int e)
{
    // Only built-in tags have a row, so the bound is tested before the lookup. A negative tag must
    // be refused earlier, by checktag.
    return (t >= NUM_TAGS) ? 1 : luaT_validevents[t][e];
}

static void init_entry(lua_State* L, int tag)
{
    for (int i = 0; i < TM_N; i++)
        luaT_gettm(L, tag, i) = nullptr;
    L->TMtable[tag].collected = nullptr;
}

void luaT_init(lua_State* L)
{
    luaM_growvector(L, L->TMtable, 0, NUM_TAGS, TM, "", MAX_INT);
    L->nblocks += NUM_TAGS * sizeof(TM);
    L->last_tag = NUM_TAGS - 1;
    for (int t = 0; t <= L->last_tag; t++)
        init_entry(L, t);
}

int lua_newtag(lua_State* L)
{
    luaM_growvector(L, L->TMtable, L->last_tag, 1, TM, "tag table overflow", MAX_INT);
    L->nblocks += sizeof(TM);
    L->last_tag++;
    init_entry(L, L->last_tag);
    return L->last_tag;
}

static void checktag(lua_State* L, int tag)
{
    if (!(0 <= tag && tag <= L->last_tag))
        luaO_verror(L, "%d is not a valid tag", tag);
}

void luaT_realtag(lua_State* L, int tag)
{
    if (!(NUM_TAGS <= tag && tag <= L->last_tag))
        luaO_verror(L, "tag %d was not created by `newtag'", tag);
}

int lua_copytagmethods(lua_State* L, int tagto, int tagfrom)
{
    checktag(L, tagto);
    checktag(L, tagfrom);
    for (int e = 0; e < TM_N; e++)
    {
        // Events that tagto does not accept keep their slots; for the others an empty slot in
        // tagfrom clears the one in tagto.
        if (luaT_validevent(tagto, e))
            luaT_gettm(L, tagto, e) = luaT_gettm(L, tagfrom, e);
    }
    return tagto;
}

int luaT_tag(const TObject* o)
{
    int t = ttype(o);
    switch (t)
    {
    case LUA_TUSERDATA:
        return tsvalue(o)->u.d.tag;
    case LUA_TTABLE:
        return hvalue(o)->htag;
    case LUA_TMARK:
        // LUA_TMARK is 7, the number of the first tag from lua_newtag, so returning the type
        // unchanged would confuse the two.
        return LUA_TFUNCTION;
    default:
        return t;
    }
}

void lua_gettagmethod(lua_State* L, int t, const char* event)
{
    int e = luaI_checkevent(L, event, t);
    checktag(L, t);
    // An event the tag does not accept gives nil here, while lua_settagmethod raises an error for
    // it.
    if (luaT_validevent(t, e) && luaT_gettm(L, t, e))
    {
        clvalue(L->top) = luaT_gettm(L, t, e);
        ttype(L->top) = LUA_TFUNCTION;
    }
    else
        setnilvalue(L->top);
    incr_top(L);
}

void lua_settagmethod(lua_State* L, int t, const char* event)
{
    int e = luaI_checkevent(L, event, t);
    checktag(L, t);
    // Only tags below NUM_TAGS can fail this test, so t is a proper index into luaO_typenames.
    if (!luaT_validevent(t, e))
        luaO_verror(L, "cannot change `%.20s' tag method for type `%.20s'%.20s", luaT_eventname[e],
                    luaO_typenames[t], (t == LUA_TTABLE || t == LUA_TUSERDATA) ? " with default tag" : "");
    switch (ttype(L->top - 1))
    {
    case LUA_TNIL:
        luaT_gettm(L, t, e) = nullptr;
        break;
    case LUA_TFUNCTION:
        luaT_gettm(L, t, e) = clvalue(L->top - 1);
        // For good: a copy can only spread a method that was set here first.
        if (e == TM_GETGLOBAL)
            L->getglobalmethods = 1;
        break;
    default:
        lua_error(L, "tag method must be a function (or nil)");
    }
    L->top--;
}
