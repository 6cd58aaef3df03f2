#include "Core/Foundation/Random.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/lualib.h"

#include <cmath>

// Angles are in degrees throughout.
static constexpr double kPi = 3.14159265358979323846;
static constexpr double RADIANS_PER_DEGREE = kPi / 180.0;

static inline double FROMRAD(double a)
{
    return a / RADIANS_PER_DEGREE;
}
static inline double TORAD(double a)
{
    return a * RADIANS_PER_DEGREE;
}

// The process-wide 15-bit generator's largest value.
static constexpr int kRandMax = kRandomMaximum;

static int math_abs(lua_State* L)
{
    lua_pushnumber(L, std::fabs(luaL_check_number(L, 1)));
    return 1;
}

static int math_sin(lua_State* L)
{
    lua_pushnumber(L, std::sin(TORAD(luaL_check_number(L, 1))));
    return 1;
}

static int math_cos(lua_State* L)
{
    lua_pushnumber(L, std::cos(TORAD(luaL_check_number(L, 1))));
    return 1;
}

static int math_tan(lua_State* L)
{
    lua_pushnumber(L, std::tan(TORAD(luaL_check_number(L, 1))));
    return 1;
}

static int math_asin(lua_State* L)
{
    lua_pushnumber(L, FROMRAD(std::asin(luaL_check_number(L, 1))));
    return 1;
}

static int math_acos(lua_State* L)
{
    lua_pushnumber(L, FROMRAD(std::acos(luaL_check_number(L, 1))));
    return 1;
}

static int math_atan(lua_State* L)
{
    lua_pushnumber(L, FROMRAD(std::atan(luaL_check_number(L, 1))));
    return 1;
}

static int math_atan2(lua_State* L)
{
    lua_pushnumber(L, FROMRAD(std::atan2(luaL_check_number(L, 1), luaL_check_number(L, 2))));
    return 1;
}

static int math_ceil(lua_State* L)
{
    lua_pushnumber(L, std::ceil(luaL_check_number(L, 1)));
    return 1;
}

static int math_floor(lua_State* L)
{
    lua_pushnumber(L, std::floor(luaL_check_number(L, 1)));
    return 1;
}

static int math_mod(lua_State* L)
{
    lua_pushnumber(L, std::fmod(luaL_check_number(L, 1), luaL_check_number(L, 2)));
    return 1;
}

static int math_sqrt(lua_State* L)
{
    lua_pushnumber(L, std::sqrt(luaL_check_number(L, 1)));
    return 1;
}

static int math_pow(lua_State* L)
{
    lua_pushnumber(L, std::pow(luaL_check_number(L, 1), luaL_check_number(L, 2)));
    return 1;
}

static int math_log(lua_State* L)
{
    lua_pushnumber(L, std::log(luaL_check_number(L, 1)));
    return 1;
}

static int math_log10(lua_State* L)
{
    lua_pushnumber(L, std::log10(luaL_check_number(L, 1)));
    return 1;
}

static int math_exp(lua_State* L)
{
    lua_pushnumber(L, std::exp(luaL_check_number(L, 1)));
    return 1;
}

static int math_deg(lua_State* L)
{
    lua_pushnumber(L, luaL_check_number(L, 1) / RADIANS_PER_DEGREE);
    return 1;
}

static int math_rad(lua_State* L)
{
    lua_pushnumber(L, luaL_check_number(L, 1) * RADIANS_PER_DEGREE);
    return 1;
}

static int math_frexp(lua_State* L)
{
    int e;
    lua_pushnumber(L, std::frexp(luaL_check_number(L, 1), &e));
    lua_pushnumber(L, e);
    return 2;
}

static int math_ldexp(lua_State* L)
{
    lua_pushnumber(L, std::ldexp(luaL_check_number(L, 1), luaL_check_int(L, 2)));
    return 1;
}

static int math_min(lua_State* L)
{
    int n = lua_gettop(L);
    double dmin = luaL_check_number(L, 1);
    for (int i = 2; i <= n; i++)
    {
        double d = luaL_check_number(L, i);
        if (d < dmin)
            dmin = d;
    }
    lua_pushnumber(L, dmin);
    return 1;
}

static int math_max(lua_State* L)
{
    int n = lua_gettop(L);
    double dmax = luaL_check_number(L, 1);
    for (int i = 2; i <= n; i++)
    {
        double d = luaL_check_number(L, i);
        if (d > dmax)
            dmax = d;
    }
    lua_pushnumber(L, dmax);
    return 1;
}

static int math_random(lua_State* L)
{
    double r = static_cast<double>(NextRandom() % kRandMax) / static_cast<double>(kRandMax);
    switch (lua_gettop(L))
    {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1:
    {
        int u = luaL_check_int(L, 1);
        luaL_arg_check(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, static_cast<int>(r * u) + 1);
        break;
    }
    case 2:
    {
        int l = luaL_check_int(L, 1);
        int u = luaL_check_int(L, 2);
        luaL_arg_check(L, l <= u, 2, "interval is empty");
        // The interval may hold more whole numbers than an int counts.
        lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
        break;
    }
    default:
        lua_error(L, "wrong number of arguments");
    }
    return 1;
}

static int math_randomseed(lua_State* L)
{
    SeedRandom(static_cast<unsigned int>(luaL_check_int(L, 1)));
    return 0;
}

static const luaL_reg mathlib[] = {{"abs", math_abs},
                                   {"sin", math_sin},
                                   {"cos", math_cos},
                                   {"tan", math_tan},
                                   {"asin", math_asin},
                                   {"acos", math_acos},
                                   {"atan", math_atan},
                                   {"atan2", math_atan2},
                                   {"ceil", math_ceil},
                                   {"floor", math_floor},
                                   {"mod", math_mod},
                                   {"frexp", math_frexp},
                                   {"ldexp", math_ldexp},
                                   {"sqrt", math_sqrt},
                                   {"min", math_min},
                                   {"max", math_max},
                                   {"log", math_log},
                                   {"log10", math_log10},
                                   {"exp", math_exp},
                                   {"deg", math_deg},
                                   {"rad", math_rad},
                                   {"random", math_random},
                                   {"randomseed", math_randomseed}};

void lua_mathlibopen(lua_State* L)
{
    luaL_openl(L, mathlib);
    lua_pushcfunction(L, math_pow);
    lua_settagmethod(L, LUA_TNUMBER, "pow");
    lua_pushnumber(L, kPi);
    lua_setglobal(L, "PI");
}
