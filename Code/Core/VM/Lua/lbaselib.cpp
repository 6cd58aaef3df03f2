/*
 * Implements the global functions that scripts call for conversion, errors, tables, tags and
 * running other code, with two entry points that install and trim them. lua_baselibopen registers
 * them in the globals of a state; lua_reducebaselib sets a group of them to nil, so it has to run
 * second. The native functions find their arguments from stack index 1 upward, push their results
 * and return how many of the top values are results. They keep no state of their own here: print
 * and the default error handler look up other globals by name at each call, so replacing those
 * globals changes what they do.
 */
#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/Lua/lualib.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Writes the message to stderr; the program may replace it.
static int luaB__ALERT(lua_State* L)
{
    std::fputs(luaL_check_string(L, 1), stderr);
    return 0;
}

// The default error handler of the base library.
static int luaB__ERRORMESSAGE(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_getglobal(L, LUA_ALERT);
    // When that global holds no function, the message is dropped without a further error.
    if (lua_isfunction(L, -1))
    {
        lua_Debug ar;
        lua_pushstring(L, "error: ");
        lua_pushvalue(L, 1);
        // Level 0 is this handler itself, so level 1 is the function below it on the call stack.
        if (lua_getstack(L, 1, &ar))
        {
            lua_getinfo(L, "Sl", &ar);
            if (ar.source && ar.currentline > 0)
            {
                char buff[100];
                // The text always fits: 4 characters before the name, at most 70 of it, 7 for ":
                // line ", up to 10 digits and the closing ">" make 92, plus the final zero.
                std::snprintf(buff, sizeof(buff), "\n  <%.70s: line %d>", ar.short_src, ar.currentline);
                lua_pushstring(L, buff);
                lua_concat(L, 2);
            }
        }
        lua_pushstring(L, "\n");
        // The location, if there was one, is already merged into the message, so there are three
        // pieces either way.
        lua_concat(L, 3);
        lua_rawcall(L, 1, 0);
    }
    return 0;
}

// print goes through the global tostring for every argument.
static int luaB_print(lua_State* L)
{
    int n = lua_gettop(L);
    // The function stays at index n + 1 through the loop and is copied for each call, while the
    // arguments keep indices 1 to n.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_rawcall(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (s == nullptr)
            lua_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            std::fputs("\t", stdout);
        // Writing by length also prints embedded zero bytes, at which fputs would stop.
        std::fwrite(s, 1, lua_strlen(L, -1), stdout);
        lua_pop(L, 1);
    }
    std::fputs("\n", stdout);
    return 0;
}

// Base 10 takes whatever lua_isnumber accepts, fractions included. Any other base reads an
// unsigned integer from a string, which may be followed by nothing but white space. Text that does
// not convert gives nil, not an error.
static int luaB_tonumber(lua_State* L)
{
    int base = luaL_opt_int(L, 2, 10);
    if (base == 10)
    {
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1))
        {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    }
    else
    {
        const char* s1 = luaL_check_string(L, 1);
        char* s2;
        luaL_arg_check(L, 2 <= base && base <= 36, 2, "base out of range");
        // The original's unsigned long is 32 bits wide.
        unsigned long n = std::strtoul(s1, &s2, base);
        // Equal pointers mean that strtoul found no digit at all, which would otherwise pass as 0.
        if (s1 != s2)
        {
            while (std::isspace(static_cast<unsigned char>(*s2)))
                s2++;
            if (*s2 == '\0')
            {
                // "ff" in base 16 gives 255, and "-1" gives 4294967295, since strtoul negates in
                // unsigned arithmetic and the cast keeps the low 32 bits.
                lua_pushnumber(L, static_cast<double>(static_cast<uint32_t>(n)));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

static int luaB_error(lua_State* L)
{
    lua_error(L, luaL_opt_string(L, 1, nullptr));
}

static int luaB_setglobal(lua_State* L)
{
    // An explicit nil passes this check, which is how a script clears a global; a missing value
    // does not.
    luaL_checkany(L, 2);
    lua_setglobal(L, luaL_check_string(L, 1));
    return 0;
}

static int luaB_getglobal(lua_State* L)
{
    lua_getglobal(L, luaL_check_string(L, 1));
    return 1;
}

static int luaB_tag(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushnumber(L, lua_tag(L, 1));
    return 1;
}

static int luaB_settag(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    // lua_settag works on the table at the top and leaves it there, so the copy also serves as the
    // result.
    lua_pushvalue(L, 1);
    lua_settag(L, luaL_check_int(L, 2));
    return 1;
}

static int luaB_newtag(lua_State* L)
{
    lua_pushnumber(L, lua_newtag(L));
    return 1;
}

static int luaB_copytagmethods(lua_State* L)
{
    lua_pushnumber(L, lua_copytagmethods(L, luaL_check_int(L, 1), luaL_check_int(L, 2)));
    return 1;
}

static int luaB_globals(lua_State* L)
{
    // The current table is pushed first because it is the result, even when it is replaced below.
    // With no argument it lands at index 1 itself, passes the type check and is set again, which
    // changes nothing.
    lua_getglobals(L);
    if (!lua_isnull(L, 1))
    {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushvalue(L, 1);
        lua_setglobals(L);
    }
    return 1;
}

static int luaB_rawget(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_rawget(L, 1);
    return 1;
}

static int luaB_rawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    // Takes the key and value off the stack, which leaves the table on top as the result.
    lua_rawset(L, 1);
    return 1;
}

static int luaB_settagmethod(lua_State* L)
{
    int tag = luaL_check_int(L, 1);
    const char* event = luaL_check_string(L, 2);
    luaL_arg_check(L, lua_isfunction(L, 3) || lua_isnil(L, 3), 3, "function or nil expected");
    if (std::strcmp(event, "gc") == 0)
        lua_error(L, "deprecated use: cannot set the `gc' tag method from Lua");
    // The old method is fetched before the new one replaces it. lua_settagmethod takes off only
    // the copy pushed after it, so the old method is the result.
    lua_gettagmethod(L, tag, event);
    lua_pushvalue(L, 3);
    lua_settagmethod(L, tag, event);
    return 1;
}

static int luaB_gettagmethod(lua_State* L)
{
    int tag = luaL_check_int(L, 1);
    const char* event = luaL_check_string(L, 2);
    if (std::strcmp(event, "gc") == 0)
        lua_error(L, "deprecated use: cannot get the `gc' tag method from Lua");
    lua_gettagmethod(L, tag, event);
    return 1;
}

static int luaB_collectgarbage(lua_State* L)
{
    lua_setgcthreshold(L, luaL_opt_int(L, 1, 0));
    return 0;
}

static int luaB_gcinfo(lua_State* L)
{
    lua_pushnumber(L, lua_getgccount(L));
    lua_pushnumber(L, lua_getgcthreshold(L));
    return 2;
}

static int luaB_type(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
    return 1;
}

// Starting from a nil key gives the first pair. At the end lua_next pushes nothing, so a single
// nil is returned to tell the script to stop.
static int luaB_next(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2); // a second argument, nil when absent
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

// Turns the outcome of running a chunk into script results. oldtop is the stack height before the
// run, so whatever lies above it came from the chunk. Success gives at least one value that is not
// the failure pair of nil and an error name, unless the chunk returned nil itself.
static int passresults(lua_State* L, int status, int oldtop)
{
    static const char* const errornames[] = {"ok",           "run-time error", "file error",
                                             "syntax error", "memory error",   "error in error handling"};
    if (status == 0)
    {
        int nresult = lua_gettop(L) - oldtop;
        if (nresult > 0)
            return nresult;
        // A marker, so that there is always a result.
        lua_newuserdata(L, 0);
        return 1;
    }
    lua_pushnil(L);
    // The status indexes the table directly, so it must lie in 0 to 5 and the names must stay in
    // the order of the status codes.
    lua_pushstring(L, errornames[status]);
    return 2;
}

// The first byte of a precompiled chunk; such text is refused here.
static constexpr char kChunkMark = 27;

static int luaB_dostring(lua_State* L)
{
    int oldtop = lua_gettop(L);
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    // An empty string is fine here, as its first byte is the closing zero.
    if (*s == kChunkMark)
        lua_error(L, "`dostring' cannot run pre-compiled code");
    // Without a second argument the source text itself serves as the chunk's name.
    return passresults(L, lua_dobuffer(L, s, l, luaL_opt_string(L, 2, s)), oldtop);
}

static int luaB_dofile(lua_State* L)
{
    int oldtop = lua_gettop(L);
    const char* fname = luaL_opt_string(L, 1, nullptr);
    return passresults(L, lua_dofile(L, fname), oldtop);
}

// Runs the function at index 1 with the list values of the table at index 2; index 3 holds option
// letters and index 4 an error handler. The replaced handler is put back before the outcome is
// examined, so an error passed on to the caller meets the old one.
static int luaB_call(lua_State* L)
{
    int oldtop;
    const char* options = luaL_opt_string(L, 3, "");
    // The stack index of the saved handler, or 0 when none was replaced. A real index is at least
    // 5, as it lies above argument 4.
    int err = 0;
    luaL_checktype(L, 2, LUA_TTABLE);
    int n = lua_getn(L, 2);
    // Only a missing argument is null: an explicit nil is installed as the handler too.
    if (!lua_isnull(L, 4))
    {
        // a handler replaces _ERRORMESSAGE for the call
        lua_getglobal(L, LUA_ERRORMESSAGE);
        err = lua_gettop(L);
        lua_pushvalue(L, 4);
        lua_setglobal(L, LUA_ERRORMESSAGE);
    }
    // Taken after the saved handler was pushed, so that the handler is not counted among the
    // results.
    oldtop = lua_gettop(L);
    // n comes from the script's table and may be large, so room is made before the pushes.
    luaL_checkstack(L, n, "too many arguments");
    lua_pushvalue(L, 1);
    // Holes in the list are pushed as nil, so the call gets exactly n arguments in their places.
    for (int i = 0; i < n; i++)
        lua_rawgeti(L, 2, i + 1);
    int status;
    try
    {
        status = lua_call(L, n, LUA_MULTRET);
    }
    catch (const Exception& failure)
    {
        // A native function that met a failure of the engine (an object gone under it, say)
        // ends as a script error would: the handler hears of it and, with "x", the caller goes
        // on. Without "x" the failure goes on past the call as before.
        if (err != 0)
        {
            lua_pushvalue(L, err);
            lua_setglobal(L, LUA_ERRORMESSAGE);
        }
        if (!std::strchr(options, 'x'))
            throw;
        // Drops whatever the interrupted call left, while the arguments and the saved handler
        // below oldtop stay.
        lua_settop(L, oldtop);
        if (!lua_isnull(L, 4))
        {
            lua_pushvalue(L, 4);
            lua_pushstring(L, failure.what());
            lua_call(L, 1, 0);
        }
        lua_settop(L, oldtop);
        lua_pushnil(L);
        return 1;
    }
    if (err != 0)
    {
        lua_pushvalue(L, err);
        lua_setglobal(L, LUA_ERRORMESSAGE);
    }
    if (status != 0)
    {
        if (std::strchr(options, 'x'))
            lua_pushnil(L);
        else
            lua_error(L, nullptr); // propagates without a new message
        return 1;
    }
    if (std::strchr(options, 'p'))
        lua_error(L, "deprecated option `p' in `call'");
    // Restoring the handler pushed one value and took it off again, so everything above oldtop is
    // a result; there may be none.
    return lua_gettop(L) - oldtop;
}

static int luaB_tostring(lua_State* L)
{
    char buff[64];
    switch (lua_type(L, 1))
    {
    case LUA_TNUMBER:
        // lua_tostring gives the number's text, the same form that print shows.
        lua_pushstring(L, lua_tostring(L, 1));
        return 1;
    case LUA_TSTRING:
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TTABLE:
        std::snprintf(buff, sizeof(buff), "table: %p", lua_topointer(L, 1));
        break;
    case LUA_TFUNCTION:
        std::snprintf(buff, sizeof(buff), "function: %p", lua_topointer(L, 1));
        break;
    case LUA_TUSERDATA:
        std::snprintf(buff, sizeof(buff), "userdata(%d): %p", lua_tag(L, 1), lua_touserdata(L, 1));
        break;
    case LUA_TNIL:
        lua_pushstring(L, "nil");
        return 1;
    case LUA_TFALSE:
        lua_pushstring(L, "false");
        return 1;
    default:
        // A call without an argument ends here. luaL_argerror does not return, so buff is always
        // filled when the push below is reached.
        luaL_argerror(L, 1, "value expected");
    }
    lua_pushstring(L, buff);
    return 1;
}

// Calls the function with index and value for 1 to n and stops at the first result that is not
// nil, which it returns. n is read once, so elements added by the function are not visited.
static int luaB_foreachi(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    int n = lua_getn(L, 1);
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_rawcall(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

// Visits the pairs in lua_next order. The key has to stay on the stack between rounds, because
// lua_next takes it off to find the following pair.
static int luaB_foreach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushnil(L); // first index
    for (;;)
    {
        if (lua_next(L, 1) == 0)
            return 0;
        lua_pushvalue(L, 2);
        // The index -3 names the key here and the value on the next line, because this push moves
        // everything down by one.
        lua_pushvalue(L, -3); // key
        lua_pushvalue(L, -3); // value
        lua_rawcall(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2); // the result and the value
    }
}

// Returns no value on success. The message is cut to 90 characters.
static int luaB_assert(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_testcondition(L, 1))
        luaL_verror(L, "assertion failed!  %.90s", luaL_opt_string(L, 2, ""));
    return 0;
}

static int luaB_getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, lua_getn(L, 1));
    return 1;
}

// With two arguments the value is appended; with more, the second is the position and the last the
// value.
static int luaB_tinsert(lua_State* L)
{
    int v = lua_gettop(L); // the value is the last argument
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    // A count that cannot grow, or a position before the list's first, would walk past the
    // integers (and through billions of slots) instead of shifting a list.
    luaL_arg_check(L, n < INT_MAX, 1, "table too large");
    int pos;
    if (v == 2)
        pos = n + 1;
    else
        pos = luaL_check_int(L, 2);
    luaL_arg_check(L, pos >= 1, 2, "position out of range");
    // The field "n" holds the list's count and is raised before the shift; the local n keeps the
    // old count for the loop.
    lua_pushstring(L, "n");
    lua_pushnumber(L, n + 1);
    lua_rawset(L, 1);
    // Runs from the top down so that no element is overwritten before it is copied. Inserting x at
    // 2 in a, b, c moves c to 4 and b to 3, then puts x in 2.
    for (; n >= pos; n--)
    {
        lua_rawgeti(L, 1, n);
        lua_rawseti(L, 1, n + 1);
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

static int luaB_tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    int pos = luaL_opt_int(L, 2, n);
    // An empty list returns nothing and stays unchanged, whatever the position.
    if (n <= 0)
        return 0;
    luaL_arg_check(L, pos >= 1, 2, "position out of range");
    lua_rawgeti(L, 1, pos); // the result
    // Runs upward to close the gap. Removing position 1 of a, b, c moves b to 1 and c to 2, then
    // sets the count to 2 and clears slot 3. The pushes balance, so the result stays on top.
    for (; pos < n; pos++)
    {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushstring(L, "n");
    lua_pushnumber(L, n - 1);
    lua_rawset(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

// The second value read is on top and is stored first, so it goes to i and the first goes to j.
// The stack height is unchanged, which auxsort relies on.
static void swap(lua_State* L, int i, int j)
{
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, j);
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

// Compares the values at stack positions a and b with the order function (or <).
static int sort_comp(lua_State* L, int a, int b)
{
    if (!lua_isnil(L, 2))
    {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1); // the pushed function moves the indices down
        // Both indices must be negative. For a = -1 and b = -2 the pushes use -2 and -4, since the
        // function and the first value now lie above b.
        lua_pushvalue(L, b - 2);
        lua_rawcall(L, 2, 1);
        int res = lua_testcondition(L, -1);
        lua_pop(L, 1);
        return res;
    }
    return lua_lessthan(L, a, b);
}

// Quicksort of the table at index 1 between l and u, both included. It recurses into the smaller
// part and loops on the larger, so the depth grows only with the logarithm of the size. Its
// working values are off the stack before it recurses.
static void auxsort(lua_State* L, int l, int u)
{
    while (l < u)
    {
        lua_rawgeti(L, 1, l);
        lua_rawgeti(L, 1, u);
        if (sort_comp(L, -1, -2)) // a[u] < a[l]?
            swap(L, l, u);
        lua_pop(L, 2);
        if (u - l == 1)
            break;
        // Together with the test above, the next steps order the elements at l, i and u, so the
        // middle one can serve as the pivot. A range of three is then already sorted.
        int i = (l + u) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, l);
        if (sort_comp(L, -2, -1)) // a[i] < a[l]?
            swap(L, i, l);
        else
        {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, u);
            if (sort_comp(L, -1, -2)) // a[u] < a[i]?
                swap(L, i, u);
        }
        lua_pop(L, 2);
        if (u - l == 2)
            break;
        lua_rawgeti(L, 1, i); // the pivot
        lua_pushvalue(L, -1);
        // Swaps a[i] with a[u - 1] and leaves one copy of the pivot on the stack. With a[l] not
        // above the pivot and the pivot at u - 1, both scans below have an element to stop at.
        lua_rawgeti(L, 1, u - 1);
        lua_rawseti(L, 1, i);
        lua_rawseti(L, 1, u - 1);
        i = l;
        int j = u - 1;
        for (;;)
        {
            while (lua_rawgeti(L, 1, ++i), sort_comp(L, -1, -2))
            {
                // A consistent order stops the scan at u - 1 at the latest; one that calls equal
                // values less would run on past the range.
                if (i > u)
                    lua_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            // The stack holds the pivot, a[i] and a[j] here, so -3 is the pivot.
            while (lua_rawgeti(L, 1, --j), sort_comp(L, -3, -1))
            {
                if (j < l)
                    lua_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i)
            {
                lua_pop(L, 3); // the pivot and a[i], a[j]
                break;
            }
            swap(L, i, j);
            lua_pop(L, 2);
        }
        // i is the first place whose element is not below the pivot, so this puts the pivot in its
        // final position and neither part includes it.
        swap(L, u - 1, i);
        if (i - l < u - i)
        {
            // j and i become the part to recurse into, l and u what the loop keeps. For l = 1, u =
            // 10 and i = 4, it recurses into 1 to 3 and goes on with 5 to 10.
            j = l;
            i = i - 1;
            l = i + 2;
        }
        else
        {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        auxsort(L, j, i);
    }
}

static int luaB_sort(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    if (n > 1)
    {
        luaL_checkstack(L, 40, "table too big to sort");
        if (!lua_isnull(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        // Gives index 2 a definite value, which sort_comp tests to choose between the function and
        // the built-in order.
        lua_settop(L, 2); // the function, or nil, stays on top
        auxsort(L, 1, n);
    }
    return 0;
}

static int deprecated_func(lua_State* L)
{
    // The name is the closure's upvalue, which lies on the stack above the call's arguments, hence
    // the index -1.
    luaL_verror(L, "function `%.20s' is deprecated", lua_tostring(L, -1));
}

static const char* const deprecated_names[] = {"foreachvar", "nextvar", "rawgetglobal", "rawsetglobal"};

static const luaL_reg base_funcs[] = {{LUA_ALERT, luaB__ALERT},
                                      {LUA_ERRORMESSAGE, luaB__ERRORMESSAGE},
                                      {"call", luaB_call},
                                      {"collectgarbage", luaB_collectgarbage},
                                      {"copytagmethods", luaB_copytagmethods},
                                      {"dofile", luaB_dofile},
                                      {"dostring", luaB_dostring},
                                      {"error", luaB_error},
                                      {"foreach", luaB_foreach},
                                      {"foreachi", luaB_foreachi},
                                      {"gcinfo", luaB_gcinfo},
                                      {"getglobal", luaB_getglobal},
                                      {"gettagmethod", luaB_gettagmethod},
                                      {"globals", luaB_globals},
                                      {"newtag", luaB_newtag},
                                      {"next", luaB_next},
                                      {"print", luaB_print},
                                      {"rawget", luaB_rawget},
                                      {"rawset", luaB_rawset},
                                      {"rawgettable", luaB_rawget},
                                      {"rawsettable", luaB_rawset},
                                      {"setglobal", luaB_setglobal},
                                      {"settag", luaB_settag},
                                      {"settagmethod", luaB_settagmethod},
                                      {"tag", luaB_tag},
                                      {"tonumber", luaB_tonumber},
                                      {"tostring", luaB_tostring},
                                      {"type", luaB_type},
                                      {"assert", luaB_assert},
                                      {"getn", luaB_getn},
                                      {"sort", luaB_sort},
                                      {"tinsert", luaB_tinsert},
                                      {"tremove", luaB_tremove}};

// The base functions that Sprock scripts do not get.
static const char* const removed_names[] = {"_ERRORMESSAGE", "dofile",  "collectgarbage", "copytagmethods",
                                            "gettagmethod",  "globals", "getglobal",      "setglobal",
                                            "newtag",        "rawget",  "rawset",         "rawgettable",
                                            "rawsettable",   "settag",  "settagmethod",   "tag"};

// Assigning nil removes the global name only; native code that holds one of these functions is not
// affected.
void lua_reducebaselib(lua_State* L)
{
    for (const char* name : removed_names)
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

void lua_baselibopen(lua_State* L)
{
    luaL_openl(L, base_funcs);
    lua_pushstring(L, LUA_VERSION);
    lua_setglobal(L, "_VERSION");
    for (const char* name : deprecated_names)
    {
        lua_pushstring(L, name);
        // One shared function serves these names, each closure carrying its own name for the
        // message.
        lua_pushcclosure(L, deprecated_func, 1);
        lua_setglobal(L, name);
    }
}
