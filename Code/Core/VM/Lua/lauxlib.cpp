#include "Core/VM/Lua/lauxlib.h"

#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/luadebug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Size of the buffer auxiliary messages are formatted into.
static constexpr int kAuxMessageSize = 500;

int luaL_findstring(const char* name, const char* const list[])
{
    for (int i = 0; list[i]; i++)
        if (std::strcmp(list[i], name) == 0)
            return i;
    return -1;
}

void luaL_argerror(lua_State* L, int narg, const char* extramsg)
{
    lua_Debug ar;
    lua_getstack(L, 0, &ar);
    lua_getinfo(L, "n", &ar);
    if (ar.name == nullptr)
        ar.name = "?";
    luaL_verror(L, "bad argument #%d to `%.50s' (%.100s)", narg, ar.name, extramsg);
}

[[noreturn]] static void type_error(lua_State* L, int narg, int t)
{
    char buff[50];
    std::snprintf(buff, sizeof(buff), "%.8s expected, got %.8s", lua_typename(L, t),
                  lua_typename(L, lua_type(L, narg)));
    luaL_argerror(L, narg, buff);
}

void luaL_checkstack(lua_State* L, int space, const char* mes)
{
    if (space > lua_stackspace(L))
        luaL_verror(L, "stack overflow (%.30s)", mes);
}

void luaL_checktype(lua_State* L, int narg, int t)
{
    if (lua_type(L, narg) != t)
        type_error(L, narg, t);
}

void luaL_checkany(lua_State* L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE)
        luaL_argerror(L, narg, "value expected");
}

const char* luaL_check_lstr(lua_State* L, int narg, size_t* len)
{
    const char* s = lua_tostring(L, narg);
    if (!s)
        type_error(L, narg, LUA_TSTRING);
    if (len)
        *len = lua_strlen(L, narg);
    return s;
}

const char* luaL_opt_lstr(lua_State* L, int narg, const char* def, size_t* len)
{
    if (lua_isnull(L, narg))
    {
        if (len)
            *len = def ? std::strlen(def) : 0;
        return def;
    }
    return luaL_check_lstr(L, narg, len);
}

double luaL_check_number(lua_State* L, int narg)
{
    // Nearly every argument is a number already: read in place, without the API's passes.
    if (narg > 0)
    {
        const TObject* o = L->Cbase + (narg - 1);
        if (o < L->top && ttype(o) == LUA_TNUMBER) [[likely]]
            return nvalue(o);
    }
    double d = lua_tonumber(L, narg);
    if (d == 0 && !lua_isnumber(L, narg))
        type_error(L, narg, LUA_TNUMBER);
    return d;
}

double luaL_opt_number(lua_State* L, int narg, double def)
{
    if (lua_isnull(L, narg))
        return def;
    return luaL_check_number(L, narg);
}

// Conversions of a script number to a native integer, saturating where C would be undefined.
static long tolong(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647L;
    if (d <= -2147483648.0)
        return -2147483647L - 1;
    return static_cast<long>(d);
}

int luaL_check_int(lua_State* L, int n)
{
    return static_cast<int>(tolong(luaL_check_number(L, n)));
}

long luaL_check_long(lua_State* L, int n)
{
    return tolong(luaL_check_number(L, n));
}

int luaL_opt_int(lua_State* L, int n, int d)
{
    return static_cast<int>(tolong(luaL_opt_number(L, n, d)));
}

long luaL_opt_long(lua_State* L, int n, long d)
{
    return tolong(luaL_opt_number(L, n, static_cast<double>(d)));
}

void luaL_openlib(lua_State* L, const luaL_reg* l, int n)
{
    for (int i = 0; i < n; i++)
        lua_register(L, l[i].name, l[i].func);
}

void luaL_verror(lua_State* L, const char* fmt, ...)
{
    char buff[kAuxMessageSize];
    va_list argp;
    va_start(argp, fmt);
    std::vsnprintf(buff, sizeof(buff), fmt, argp);
    va_end(argp);
    lua_error(L, buff);
}

static constexpr int LIMIT = LUA_MINSTACK / 2;

static size_t bufflen(luaL_Buffer* B)
{
    return static_cast<size_t>(B->p - B->buffer);
}

static size_t bufffree(luaL_Buffer* B)
{
    return LUAL_BUFFERSIZE - bufflen(B);
}

static int emptybuffer(luaL_Buffer* B)
{
    size_t l = bufflen(B);
    if (l == 0)
        return 0;
    lua_pushlstring(B->L, B->buffer, l);
    B->p = B->buffer;
    B->level++;
    return 1;
}

static void adjuststack(luaL_Buffer* B)
{
    if (B->level > 1)
    {
        lua_State* L = B->L;
        int toget = 1; // pieces to merge
        size_t toplen = lua_strlen(L, -1);
        do
        {
            size_t l = lua_strlen(L, -(toget + 1));
            if (B->level - toget + 1 >= LIMIT || toplen > l)
            {
                toplen += l;
                toget++;
            }
            else
                break;
        } while (toget < B->level);
        if (toget >= 2)
        {
            lua_concat(L, toget);
            B->level = B->level - toget + 1;
        }
    }
}

char* luaL_prepbuffer(luaL_Buffer* B)
{
    if (emptybuffer(B))
        adjuststack(B);
    return B->buffer;
}

// Fills the buffer as putting the bytes one by one would, a piece at a time.
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l)
{
    while (l > 0)
    {
        if (bufffree(B) == 0)
            luaL_prepbuffer(B);
        size_t piece = std::min(l, bufffree(B));
        std::memcpy(B->p, s, piece);
        B->p += piece;
        s += piece;
        l -= piece;
    }
}

void luaL_addstring(luaL_Buffer* B, const char* s)
{
    luaL_addlstring(B, s, std::strlen(s));
}

void luaL_pushresult(luaL_Buffer* B)
{
    emptybuffer(B);
    if (B->level == 0)
        lua_pushlstring(B->L, "", 0);
    else if (B->level > 1)
        lua_concat(B->L, B->level);
    B->level = 1;
}

void luaL_addvalue(luaL_Buffer* B)
{
    lua_State* L = B->L;
    size_t vl = lua_strlen(L, -1);
    if (vl <= bufffree(B))
    {
        std::memcpy(B->p, lua_tostring(L, -1), vl);
        B->p += vl;
        lua_pop(L, 1);
    }
    else
    {
        if (emptybuffer(B))
            lua_insert(L, -2); // the buffer's piece goes below the new value
        B->level++;
        adjuststack(B);
    }
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B)
{
    B->L = L;
    B->p = B->buffer;
    B->level = 0;
}
