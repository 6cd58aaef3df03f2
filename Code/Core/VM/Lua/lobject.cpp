/*
 * Converts numbers to and from text, formats core messages and chunk names, and holds the constant
 * nil and false objects. The routines that produce text write into buffers their callers supply,
 * apart from luaO_openspace, which lends out one buffer kept in the state, and luaO_verror, which
 * formats on its own stack and then raises the error.
 */
#include "Core/VM/Lua/lobject.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lmem.h"
#include "Core/VM/Lua/lstate.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const TObject luaO_nilobject = {LUA_TNIL, 0, {nullptr}};
const TObject luaO_falseobject = {LUA_TFALSE, 0, {nullptr}};

// Indexed by type tag in luaO_typename, so the order must follow the tag values.
const char* const luaO_typenames[] = {"userdata", "nil", "false", "number", "string", "table", "function"};

// The result lies strictly above n: when p reaches n itself it doubles once more, so a p of 64 for
// n = 64 goes on to 128.
lu_hash luaO_power2(lu_hash n)
{
    lu_hash p = MINPOWER2;
    while (p <= n)
        p <<= 1;
    return p;
}

// The buffer is shared and does not shrink here; a later call that asks for more may move it, so a
// returned pointer holds only until then.
char* luaO_openspace(lua_State* L, size_t n)
{
    if (n > L->Mbuffsize)
    {
        luaM_reallocvector(L, L->Mbuffer, n, char);
        // Counts just the growth, so it has to run before Mbuffsize takes the new size.
        L->nblocks += (n - L->Mbuffsize) * sizeof(char);
        L->Mbuffsize = n;
    }
    return L->Mbuffer;
}

// Accepts what the original runtime's strtod accepted: decimal forms only (no hex,
// infinity or NaN words), surrounded by optional blanks.
int luaO_str2d(const char* s, Number* result)
{
    const char* p = s;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    const char* start = p;
    if (*p == '-' || *p == '+')
        p++;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
    {
        p++;
        digits = true;
    }
    if (*p == '.')
    {
        p++;
        while (std::isdigit(static_cast<unsigned char>(*p)))
        {
            p++;
            digits = true;
        }
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
    if (!digits)
        return 0;
    if (*p == 'e' || *p == 'E')
    {
        p++;
        if (*p == '-' || *p == '+')
            p++;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return 0;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            p++;
    }
    const char* end = p;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    if (*p != '\0')
        return 0;
    char local[64];
    size_t length = static_cast<size_t>(end - start);
    if (length < sizeof(local))
    {
        std::memcpy(local, start, length);
        local[length] = 0;
        *result = std::strtod(local, nullptr);
    }
    else
        *result = std::strtod(start, nullptr);
    return 1;
}

void luaO_number2str(Number n, char* buffer)
{
    // Whole numbers below 10^16 have at most 16 digits, which "%.16g" prints exactly and
    // without an exponent; writing the digits directly is many times faster. Negative zero
    // keeps its sign, so it takes the general path.
    if (n > -1e16 && n < 1e16)
    {
        int64_t whole = static_cast<int64_t>(n);
        if (static_cast<Number>(whole) == n && (whole != 0 || !std::signbit(n)))
        {
            // Digits come out lowest first, 120 as 0, 2, 1, and are copied back in reverse.
            char digits[20];
            int count = 0;
            uint64_t rest = whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
            do
            {
                digits[count++] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            } while (rest != 0);
            if (whole < 0)
                *buffer++ = '-';
            while (count > 0)
                *buffer++ = digits[--count];
            *buffer = '\0';
            return;
        }
    }
    std::snprintf(buffer, kNumberBufferSize, "%.16g", n);
}

// Size of the buffer core messages are formatted into.
static constexpr int kCoreMessageSize = 500;

void luaO_verror(lua_State* L, const char* fmt, ...)
{
    char buff[kCoreMessageSize];
    va_list argp;
    va_start(argp, fmt);
    std::vsnprintf(buff, sizeof(buff), fmt, argp);
    va_end(argp);
    lua_error(L, buff);
}

void luaO_chunkid(char* out, const char* source, int bufflen)
{
    if (*source == '=')
    {
        std::snprintf(out, static_cast<size_t>(bufflen), "%s", source + 1);
    }
    else if (*source == '@')
    {
        source++;
        // The end of a long path is kept: with bufflen 60, room is 47 and a 50-character path
        // loses its first 3 characters.
        int room = bufflen - 13;
        int l = static_cast<int>(std::strlen(source));
        if (l > room)
            std::snprintf(out, static_cast<size_t>(bufflen), "file `...%s'", source + (l - room));
        else
            std::snprintf(out, static_cast<size_t>(bufflen), "file `%s'", source);
    }
    else
    {
        int room = bufflen - 17;
        // A string chunk shows its first line alone; a newline brings the dots, however short the
        // text.
        size_t l = std::strcspn(source, "\n");
        if (static_cast<int>(l) <= room && source[l] == '\0')
            std::snprintf(out, static_cast<size_t>(bufflen), "string \"%s\"", source);
        else
        {
            if (static_cast<int>(l) > room)
                l = static_cast<size_t>(room);
            std::snprintf(out, static_cast<size_t>(bufflen), "string \"%.*s...\"", static_cast<int>(l),
                          source);
        }
    }
}
