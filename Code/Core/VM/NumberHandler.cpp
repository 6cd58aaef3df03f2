/*
 * Registers the number functions for scripts and carries them out on arguments taken from the Lua
 * stack. The bitwise functions share one path: check the count, narrow both numbers to 32 bits,
 * apply the operation and push the result as a number. A wrong count or type raises a script
 * error, which leaves the function at once.
 */
#include "Core/VM/NumberHandler.h"

#include "Core/VM/Lua/lualib.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptValueHelpers.h"
#include "Core/VM/VM.h"

#include <cmath>
#include <cstdint>

namespace
{
// The default tolerance is 0.01 held as a 32-bit float.
constexpr float kDefaultTolerance = 0.01f;
// Truncation toward zero stays inside the 64-bit range below these.
constexpr double kInt64Limit = 9223372036854775808.0;

// The type is tested first because lua_tonumber alone would also convert a numeric string.
double NumberArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

// The low 32 bits of the number truncated toward zero; 0 outside the 64-bit range and for NaN.
std::int32_t ToInt32(double value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too;
    // casting such values would be undefined.
    if (!(value > -kInt64Limit && value < kInt64Limit))
        return 0;
    auto whole = static_cast<std::int64_t>(value);
    // The unsigned steps keep the low 32 bits modulo 2^32: 4294967295 becomes -1 and 4294967296
    // becomes 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

int Bitwise(lua_State* L, std::int32_t (*operation)(std::int32_t, std::int32_t))
{
    CheckArgCount(2);
    std::int32_t a = ToInt32(NumberArgument(L, 1));
    std::int32_t b = ToInt32(NumberArgument(L, 2));
    lua_pushnumber(L, operation(a, b));
    return 1;
}
} // namespace

const std::string& NumberHandler::GetName()
{
    static const std::string ourName = "Number";
    return ourName;
}

void NumberHandler::Register()
{
    VM::CallInNamespace(
        [](lua_State* L)
        {
            lua_mathlibopen(L);
            return 0;
        },
        GetName());
    RegisterFunction("Tolerates", Tolerates);
    RegisterFunction("TypeCheck", TypeCheck);
    RegisterFunction("BitwiseAnd", BitwiseAnd);
    RegisterFunction("BitwiseOr", BitwiseOr);
    RegisterFunction("BitwiseLShift", BitwiseLShift);
    RegisterFunction("BitwiseRShift", BitwiseRShift);
}

int NumberHandler::TypeCheck(lua_State* L)
{
    return TypeCheckBasicType(L, LUA_TNUMBER);
}

int NumberHandler::Tolerates(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    double a = NumberArgument(L, 1);
    double b = NumberArgument(L, 2);
    double tolerance = count == 3 ? NumberArgument(L, 3) : static_cast<double>(kDefaultTolerance);
    double difference = a - b;
    // Both bounds are strict: a difference equal to the tolerance fails, and a tolerance of 0
    // refuses even equal numbers. NaN also gives false.
    if (-tolerance < difference && difference < tolerance)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int NumberHandler::BitwiseAnd(lua_State* L)
{
    return Bitwise(L, [](std::int32_t a, std::int32_t b) { return a & b; });
}

int NumberHandler::BitwiseOr(lua_State* L)
{
    return Bitwise(L, [](std::int32_t a, std::int32_t b) { return a | b; });
}

int NumberHandler::BitwiseLShift(lua_State* L)
{
    // The mask keeps the count in 0 to 31, since a shift by 32 or more is undefined: 33 shifts by
    // 1, and -1 by 31. Shifting as unsigned lets a bit reach the sign, so 1 shifted by 31 gives
    // -2147483648.
    return Bitwise(L, [](std::int32_t a, std::int32_t n)
                   { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (n & 31)); });
}

int NumberHandler::BitwiseRShift(lua_State* L)
{
    // Right shift of a negative value repeats the sign bit (arithmetic shift) in C++20.
    return Bitwise(L,
                   [](std::int32_t a, std::int32_t n) { return static_cast<std::int32_t>(a >> (n & 31)); });
}
