/*
 * Provides the mathematical functions of scripts, with angles in degrees, and installs them in a
 * state through lua_mathlibopen. A function reads its arguments from the stack with checknumber or
 * luaL_check_int, pushes its results and returns how many it pushed. Arguments are read before the
 * first push, since a push raises the top that checknumber uses to see whether an argument is
 * present. The random functions share the process-wide generator, so their sequence is not private
 * to one state.
 */
#include "Core/Foundation/Random.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lualib.h"

#include <cmath>

// Argument narg as a number. Nearly every argument is a number already and is read in place;
// the rest (strings that convert, and the errors) take the checked way.
static inline double checknumber(lua_State* L, int narg)
{
    // Argument 1 sits at Cbase itself. A slot at or above the top is a missing argument and must
    // not be read, hence the order of the two tests.
    const TObject* o = L->Cbase + (narg - 1);
    if (o < L->top && ttype(o) == LUA_TNUMBER) [[likely]]
        return nvalue(o);
    return luaL_check_number(L, narg);
}

// lua_pushnumber, in place: these functions are called in the inner loops of scripts.
static inline void pushnumber(lua_State* L, double n)
{
    setnvalue(L->top, n);
    incr_top(L);
}

// Angles are in degrees throughout.
static constexpr double kPi = 3.14159265358979323846;
static constexpr double RADIANS_PER_DEGREE = kPi / 180.0;

// Converts radians to degrees: kPi gives 180.
static inline double FROMRAD(double a)
{
    return a / RADIANS_PER_DEGREE;
}
// Converts degrees to radians: 90 gives about 1.5708.
static inline double TORAD(double a)
{
    return a * RADIANS_PER_DEGREE;
}

// The process-wide 15-bit generator's largest value.
static constexpr int kRandMax = kRandomMaximum;

static int math_abs(lua_State* L)
{
    pushnumber(L, std::fabs(checknumber(L, 1)));
    return 1;
}

static int math_sin(lua_State* L)
{
    pushnumber(L, std::sin(TORAD(checknumber(L, 1))));
    return 1;
}

static int math_cos(lua_State* L)
{
    pushnumber(L, std::cos(TORAD(checknumber(L, 1))));
    return 1;
}

static int math_tan(lua_State* L)
{
    pushnumber(L, std::tan(TORAD(checknumber(L, 1))));
    return 1;
}

// The result lies between -90 and 90 degrees; an argument outside -1 to 1 gives NaN and not a
// script error.
static int math_asin(lua_State* L)
{
    pushnumber(L, FROMRAD(std::asin(checknumber(L, 1))));
    return 1;
}

static int math_acos(lua_State* L)
{
    pushnumber(L, FROMRAD(std::acos(checknumber(L, 1))));
    return 1;
}

static int math_atan(lua_State* L)
{
    pushnumber(L, FROMRAD(std::atan(checknumber(L, 1))));
    return 1;
}

// Takes y first and then x, and uses both signs to find the quadrant: (1, -1) gives 135 degrees,
// where the atan of their quotient would give -45.
static int math_atan2(lua_State* L)
{
    pushnumber(L, FROMRAD(std::atan2(checknumber(L, 1), checknumber(L, 2))));
    return 1;
}

// Rounding sits on the dependency chain of the loops that halve and test numbers, where the
// baseline's emulation of it (a conversion there and back, with a correction) takes three
// times as long as the instruction of processors with SSE4.1, nearly all of them in use:
// those get a copy built for them, chosen once.
#if defined(__x86_64__) && defined(__GNUC__)
static const bool ourHasRoundInstruction = []
{
    // Has to precede the query below, because this runs during static initialization, possibly
    // before the compiler's support library has detected the processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
}();
// Defines two functions with the same body and a third that picks one. The target attribute lets
// the compiler use the rounding instruction in that copy alone, so the rest of the program still
// runs on processors without it. Both copies give the same result.
#define ROUNDING_FUNCTION(name, round)                                                                       \
    static int name##_plain(lua_State* L)                                                                    \
    {                                                                                                        \
        pushnumber(L, round(checknumber(L, 1)));                                                             \
        return 1;                                                                                            \
    }                                                                                                        \
    [[gnu::target("sse4.1")]] static int name##_rounding(lua_State* L)                                       \
    {                                                                                                        \
        pushnumber(L, round(checknumber(L, 1)));                                                             \
        return 1;                                                                                            \
    }                                                                                                        \
    static int name(lua_State* L)                                                                            \
    {                                                                                                        \
        return ourHasRoundInstruction ? name##_rounding(L) : name##_plain(L);                                \
    }
#else
// Other platforms get a single version, built with whatever the compiler's settings allow.
#define ROUNDING_FUNCTION(name, round)                                                                       \
    static int name(lua_State* L)                                                                            \
    {                                                                                                        \
        pushnumber(L, round(checknumber(L, 1)));                                                             \
        return 1;                                                                                            \
    }
#endif
// Both round toward an infinity and not toward zero: for -1.5, ceil gives -1 and floor gives -2.
ROUNDING_FUNCTION(math_ceil, std::ceil)
ROUNDING_FUNCTION(math_floor, std::floor)

static int math_mod(lua_State* L)
{
    // The remainder takes the sign of the first argument: -7 and 3 give -1, not 2.
    pushnumber(L, std::fmod(checknumber(L, 1), checknumber(L, 2)));
    return 1;
}

static int math_sqrt(lua_State* L)
{
    pushnumber(L, std::sqrt(checknumber(L, 1)));
    return 1;
}

// Not in the table below; lua_mathlibopen installs it as the tag method behind the ^ operator on
// numbers.
static int math_pow(lua_State* L)
{
    pushnumber(L, std::pow(checknumber(L, 1), checknumber(L, 2)));
    return 1;
}

static int math_log(lua_State* L)
{
    pushnumber(L, std::log(checknumber(L, 1)));
    return 1;
}

static int math_log10(lua_State* L)
{
    pushnumber(L, std::log10(checknumber(L, 1)));
    return 1;
}

static int math_exp(lua_State* L)
{
    pushnumber(L, std::exp(checknumber(L, 1)));
    return 1;
}

static int math_deg(lua_State* L)
{
    pushnumber(L, checknumber(L, 1) / RADIANS_PER_DEGREE);
    return 1;
}

static int math_rad(lua_State* L)
{
    pushnumber(L, checknumber(L, 1) * RADIANS_PER_DEGREE);
    return 1;
}

// Splits a number into a fraction and a power of two and returns both: 8 gives 0.5 and 4, as 0.5 *
// 2^4 = 8. The first statement has to finish before the second, because the call fills e.
static int math_frexp(lua_State* L)
{
    int e;
    pushnumber(L, std::frexp(checknumber(L, 1), &e));
    pushnumber(L, e);
    return 2;
}

// The inverse of math_frexp: 0.5 and 4 give 8. The exponent is taken as an int.
static int math_ldexp(lua_State* L)
{
    pushnumber(L, std::ldexp(checknumber(L, 1), luaL_check_int(L, 2)));
    return 1;
}

// At least one argument is required, as the first is read whatever the count. A NaN in first place
// stays the result, while a later one is passed over, because comparisons with NaN are false.
static int math_min(lua_State* L)
{
    int n = lua_gettop(L);
    double dmin = checknumber(L, 1);
    for (int i = 2; i <= n; i++)
    {
        double d = checknumber(L, i);
        if (d < dmin)
            dmin = d;
    }
    pushnumber(L, dmin);
    return 1;
}

// Works like math_min with the comparison turned round, including the treatment of NaN.
static int math_max(lua_State* L)
{
    int n = lua_gettop(L);
    double dmax = checknumber(L, 1);
    for (int i = 2; i <= n; i++)
    {
        double d = checknumber(L, i);
        if (d > dmax)
            dmax = d;
    }
    pushnumber(L, dmax);
    return 1;
}

static int math_random(lua_State* L)
{
    // The remainder is at most kRandMax - 1, so r stays below 1 and the upper bounds below cannot
    // be exceeded. The draw comes before the arguments are checked, so a call that fails also
    // advances the generator.
    double r = static_cast<double>(NextRandom() % kRandMax) / static_cast<double>(kRandMax);
    switch (lua_gettop(L))
    {
    case 0:
        pushnumber(L, r);
        break;
    case 1:
    {
        int u = luaL_check_int(L, 1);
        luaL_arg_check(L, 1 <= u, 1, "interval is empty");
        // Gives 1 to u: with u = 6, r = 0.99 makes 5.94, cut to 5, plus 1 is 6. As r is below 1,
        // the sum stays within int even for the largest u.
        pushnumber(L, static_cast<int>(r * u) + 1);
        break;
    }
    case 2:
    {
        int l = luaL_check_int(L, 1);
        int u = luaL_check_int(L, 2);
        // Equal bounds are allowed and always give that number. For -2 and 2 the width is 5, so
        // the floor runs from 0 to 4 and the result from -2 to 2.
        luaL_arg_check(L, l <= u, 2, "interval is empty");
        // The interval may hold more whole numbers than an int counts.
        pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
        break;
    }
    default:
        lua_error(L, "wrong number of arguments");
    }
    return 1;
}

static int math_randomseed(lua_State* L)
{
    // A negative seed wraps to a large unsigned value, -1 to the largest one, and is as valid as
    // any other.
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

// Registers the table, then adds what does not fit in it: the power function as a tag method, and
// PI as a plain number. Scripts can assign to PI like to any global; the conversions here use kPi
// and are not affected.
void lua_mathlibopen(lua_State* L)
{
    luaL_openl(L, mathlib);
    lua_pushcfunction(L, math_pow);
    lua_settagmethod(L, LUA_TNUMBER, "pow");
    pushnumber(L, kPi);
    lua_setglobal(L, "PI");
}
