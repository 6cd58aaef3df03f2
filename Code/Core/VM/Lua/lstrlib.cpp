#include "Core/VM/Lua/lapi.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/lchars.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/lualib.h"
#include "Core/VM/Lua/lvm.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int str_len(lua_State* L)
{
    size_t l;
    luaL_check_lstr(L, 1, &l);
    lua_pushnumber(L, static_cast<double>(l));
    return 1;
}

static long posrelat(long pos, size_t len)
{
    // relative string position: negative means back from end
    return (pos >= 0) ? pos : static_cast<long>(len) + pos + 1;
}

static int str_sub(lua_State* L)
{
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    long start = posrelat(luaL_check_long(L, 2), l);
    long end = posrelat(luaL_opt_long(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > static_cast<long>(l))
        end = static_cast<long>(l);
    if (start <= end)
        lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
    else
        lua_pushstring(L, "");
    return 1;
}

static int str_lower(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_check_lstr(L, 1, &l);
    luaL_buffinit(L, &b);
    const luachars::Locale chars;
    for (size_t i = 0; i < l; i++)
        luaL_putchar(&b, static_cast<char>(chars.ToLower(static_cast<unsigned char>(s[i]))));
    luaL_pushresult(&b);
    return 1;
}

static int str_upper(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_check_lstr(L, 1, &l);
    luaL_buffinit(L, &b);
    const luachars::Locale chars;
    for (size_t i = 0; i < l; i++)
        luaL_putchar(&b, static_cast<char>(chars.ToUpper(static_cast<unsigned char>(s[i]))));
    luaL_pushresult(&b);
    return 1;
}

// The copies are written straight into the result's string, which takes its whole length
// at once; a length past what a block can hold fails as the allocator fails it.
static int str_rep(lua_State* L)
{
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    int n = luaL_check_int(L, 2);
    TObject result;
    ttype(&result) = LUA_TSTRING;
    tsvalue(&result) = luaS_newrepeated(L, s, l, n > 0 ? static_cast<size_t>(n) : 0);
    luaA_pushobject(L, &result);
    return 1;
}

static int str_byte(lua_State* L)
{
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    long pos = posrelat(luaL_opt_long(L, 2, 1), l);
    luaL_arg_check(L, 0 < pos && static_cast<size_t>(pos) <= l, 2, "out of range");
    lua_pushnumber(L, static_cast<unsigned char>(s[pos - 1]));
    return 1;
}

static int str_char(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++)
    {
        int c = luaL_check_int(L, i);
        luaL_arg_check(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        luaL_putchar(&b, static_cast<char>(static_cast<unsigned char>(c)));
    }
    luaL_pushresult(&b);
    return 1;
}

// Pattern matching

static constexpr int MAX_CAPTURES = 32;
static constexpr int CAP_UNFINISHED = -1;
static constexpr char ESC = '%';
static constexpr const char* SPECIALS = "^$*+?.([%-";
// Matching recurses per pattern item; patterns and subjects this deep are refused.
static constexpr int kMaxMatchDepth = 500;
// A match runs in native code, where the interpreter's own stops (the engine's end, a time limit
// on the running call) would not be seen: every so many steps (a pattern item tried or a
// character scanned) it looks at them as a loop does. Without a stop in force a match runs to its
// answer, however long it takes.
static constexpr std::uint64_t kMatchStepsPerInterruptCheck = 1 << 12;

struct MatchState
{
    const char* src_init;
    const char* src_end;
    int level;
    int depth;
    std::uint64_t steps;
    struct
    {
        const char* init;
        long len;
    } capture[MAX_CAPTURES];
    lua_State* L;
    luachars::Locale chars;
};

static void start_match(MatchState* ms)
{
    ms->depth = 0;
    ms->steps = kMatchStepsPerInterruptCheck;
}

static void spend(MatchState* ms, std::uint64_t steps)
{
    if (ms->steps > steps) [[likely]]
    {
        ms->steps -= steps;
        return;
    }
    ms->steps = kMatchStepsPerInterruptCheck;
    luaV_checkinterrupt(ms->L);
}

static int check_capture(MatchState* ms, int l)
{
    l -= '1';
    if (!(0 <= l && l < ms->level && ms->capture[l].len != CAP_UNFINISHED))
        lua_error(ms->L, "invalid capture index");
    return l;
}

static int capture_to_close(MatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == CAP_UNFINISHED)
            return level;
    lua_error(ms->L, "invalid pattern capture");
}

static const char* luaI_classend(MatchState* ms, const char* p)
{
    switch (*p++)
    {
    case ESC:
        if (*p == '\0')
            lua_error(ms->L, "malformed pattern (ends with `%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do
        {
            if (*p == '\0')
                lua_error(ms->L, "malformed pattern (missing `]')");
            if (*(p++) == ESC && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

static int match_class(const luachars::Locale& chars, int c, int cl)
{
    int lower = chars.ToLower(cl);
#if defined(__GLIBC__)
    // The class's bits looked up, not switched on: the letter changes from item to item of a
    // pattern, and a jump through a table would miss its guess at each change.
    if (unsigned short bits = luachars::Locale::ClassBitsOf(lower))
    {
        bool res = (chars.Classes(c) & bits) != 0;
        return chars.IsLower(cl) ? res : !res;
    }
#endif
    int res;
    switch (lower)
    {
    case 'a':
        res = chars.IsAlpha(c);
        break;
    case 'c':
        res = chars.IsControl(c);
        break;
    case 'd':
        res = chars.IsDigit(c);
        break;
    case 'l':
        res = chars.IsLower(c);
        break;
    case 'p':
        res = chars.IsPunct(c);
        break;
    case 's':
        res = chars.IsSpace(c);
        break;
    case 'u':
        res = chars.IsUpper(c);
        break;
    case 'w':
        res = chars.IsAlnum(c);
        break;
    case 'x':
        res = chars.IsHexDigit(c);
        break;
    case 'z':
        res = (c == 0);
        break;
    default:
        return (cl == c);
    }
    return chars.IsLower(cl) ? res : !res;
}

static int matchbracketclass(const luachars::Locale& chars, int c, const char* p, const char* endclass)
{
    int sig = 1;
    if (*(p + 1) == '^')
    {
        sig = 0;
        p++;
    }
    while (++p < endclass)
    {
        if (*p == ESC)
        {
            p++;
            if (match_class(chars, c, static_cast<unsigned char>(*p)))
                return sig;
        }
        else if ((*(p + 1) == '-') && (p + 2 < endclass))
        {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return sig;
        }
        else if (static_cast<unsigned char>(*p) == c)
            return sig;
    }
    return !sig;
}

static int luaI_singlematch(const luachars::Locale& chars, int c, const char* p, const char* ep)
{
    switch (*p)
    {
    case '.':
        return 1;
    case ESC:
        return match_class(chars, c, static_cast<unsigned char>(*(p + 1)));
    case '[':
        return matchbracketclass(chars, c, p, ep - 1);
    default:
        return (static_cast<unsigned char>(*p) == c);
    }
}

static const char* match(MatchState* ms, const char* s, const char* p);

static const char* matchbalance(MatchState* ms, const char* s, const char* p)
{
    if (*p == 0 || *(p + 1) == 0)
        lua_error(ms->L, "unbalanced pattern");
    if (*s != *p)
        return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end)
    {
        spend(ms, 1);
        if (*s == e)
        {
            if (--cont == 0)
                return s + 1;
        }
        else if (*s == b)
            cont++;
    }
    return nullptr;
}

static const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    long i = 0;
    while ((s + i) < ms->src_end && luaI_singlematch(ms->chars, static_cast<unsigned char>(*(s + i)), p, ep))
        i++;
    spend(ms, static_cast<std::uint64_t>(i));
    // the longest repetition first, then shorter ones
    while (i >= 0)
    {
        const char* res = match(ms, (s + i), ep + 1);
        if (res)
            return res;
        i--;
    }
    return nullptr;
}

static const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        const char* res = match(ms, s, ep + 1);
        if (res != nullptr)
            return res;
        else if (s < ms->src_end && luaI_singlematch(ms->chars, static_cast<unsigned char>(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

static const char* start_capture(MatchState* ms, const char* s, const char* p, int what)
{
    int level = ms->level;
    if (level >= MAX_CAPTURES)
        lua_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = match(ms, s, p);
    if (res == nullptr)
        ms->level--;
    return res;
}

static const char* end_capture(MatchState* ms, const char* s, const char* p)
{
    int l = capture_to_close(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = match(ms, s, p);
    if (res == nullptr)
        ms->capture[l].len = CAP_UNFINISHED;
    return res;
}

static const char* match_capture(MatchState* ms, const char* s, int level)
{
    int l = check_capture(ms, level);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    spend(ms, len);
    if (static_cast<size_t>(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

namespace
{
struct DepthGuard
{
    MatchState* ms;
    explicit DepthGuard(MatchState* state) : ms(state)
    {
        if (++ms->depth > kMaxMatchDepth)
            lua_error(ms->L, "pattern too complex");
    }
    ~DepthGuard() { ms->depth--; }
};
} // namespace

static const char* match(MatchState* ms, const char* s, const char* p)
{
    DepthGuard guard(ms);
init: // using goto's to optimize tail recursion
    spend(ms, 1);
    switch (*p)
    {
    case '(':
        return start_capture(ms, s, p + 1, CAP_UNFINISHED);
    case ')':
        return end_capture(ms, s, p + 1);
    case ESC:
        if (ms->chars.IsDigit(static_cast<unsigned char>(*(p + 1))))
        {
            s = match_capture(ms, s, *(p + 1));
            if (s == nullptr)
                return nullptr;
            p += 2;
            goto init;
        }
        else if (*(p + 1) == 'b')
        {
            s = matchbalance(ms, s, p + 2);
            if (s == nullptr)
                return nullptr;
            p += 4;
            goto init;
        }
        else
            goto dflt;
    case '\0':
        return s;
    case '$':
        if (*(p + 1) == '\0')
            return (s == ms->src_end) ? s : nullptr;
        else
            goto dflt;
    default:
    dflt:
    {
        const char* ep = luaI_classend(ms, p);
        int m = s < ms->src_end && luaI_singlematch(ms->chars, static_cast<unsigned char>(*s), p, ep);
        switch (*ep)
        {
        case '?':
        {
            const char* res;
            if (m && ((res = match(ms, s + 1, ep + 1)) != nullptr))
                return res;
            p = ep + 1;
            goto init;
        }
        case '*':
            return max_expand(ms, s, p, ep);
        case '+':
            return (m ? max_expand(ms, s + 1, p, ep) : nullptr);
        case '-':
            return min_expand(ms, s, p, ep);
        default:
            if (!m)
                return nullptr;
            s++;
            p = ep;
            goto init;
        }
    }
    }
}

// The first item that a match of a pattern reads a character with, past the captures that open
// before it, when it is one character or one class (%a, %d...) that must match once at least
// (no '*', '-' or '?' after it): a match cannot start at a character it refuses, so that a
// search runs over those characters without trying the whole pattern at each. Read on the first
// try, so that a pattern never tried raises no error; an item that the match would refuse as
// malformed raises the same error where the first try would.
struct FirstItem
{
    enum Kind
    {
        Unread,
        Any, // a match may start anywhere
        Literal,
        Class
    };
    Kind kind = Unread;
    int letter = 0;          // the character, or the letter of the class
    unsigned short bits = 0; // the class's bits, where the C library has them
    bool positive = true;    // false for the class's upper-case letter: the complement
};

static void ReadFirstItem(MatchState* ms, const char* p, FirstItem& first)
{
    first.kind = FirstItem::Any;
    int opened = 0;
    for (; *p == '(' && opened < MAX_CAPTURES; p++)
        opened++;
    switch (*p)
    {
    case '(':
    case ')':
    case '\0':
    case '.':
    case '[':
        return;
    case '$':
        if (*(p + 1) == '\0')
            return;
        break;
    case ESC:
        if (*(p + 1) == '\0' || ms->chars.IsDigit(static_cast<unsigned char>(*(p + 1))) || *(p + 1) == 'b')
            return;
        break;
    default:
        break;
    }
    const char* ep = luaI_classend(ms, p);
    if (*ep == '*' || *ep == '-' || *ep == '?')
        return;
    if (*p != ESC)
    {
        first.kind = FirstItem::Literal;
        first.letter = static_cast<unsigned char>(*p);
        return;
    }
    first.kind = FirstItem::Class;
    first.letter = static_cast<unsigned char>(*(p + 1));
#if defined(__GLIBC__)
    first.bits = luachars::Locale::ClassBitsOf(ms->chars.ToLower(first.letter));
    first.positive = ms->chars.IsLower(first.letter);
#endif
}

static bool MayStartAt(const MatchState* ms, const FirstItem& first, int c)
{
    switch (first.kind)
    {
    case FirstItem::Literal:
        return c == first.letter;
    case FirstItem::Class:
#if defined(__GLIBC__)
        if (first.bits != 0)
            return ((ms->chars.Classes(c) & first.bits) != 0) == first.positive;
#endif
        return match_class(ms->chars, c, first.letter) != 0;
    default:
        return true;
    }
}

// The first place from s on where a match of the pattern p may start, or the subject's end.
static const char* SkipToStart(MatchState* ms, const char* p, FirstItem& first, const char* s)
{
    if (first.kind == FirstItem::Unread)
        ReadFirstItem(ms, p, first);
    if (first.kind == FirstItem::Any)
        return s;
    const char* from = s;
    while (s < ms->src_end && !MayStartAt(ms, first, static_cast<unsigned char>(*s)))
        s++;
    spend(ms, static_cast<std::uint64_t>(s - from));
    return s;
}

static const char* lmemfind(const char* s1, size_t l1, const char* s2, size_t l2)
{
    if (l2 == 0)
        return s1; // empty strings are everywhere
    else if (l2 > l1)
        return nullptr; // avoids a negative `l1'
    const char* init;
    l2--;
    l1 = l1 - l2;
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr)
    {
        init++;
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= static_cast<size_t>(init - s1);
        s1 = init;
    }
    return nullptr;
}

static void push_onecapture(MatchState* ms, int i)
{
    int l = static_cast<int>(ms->capture[i].len);
    if (l == CAP_UNFINISHED)
        lua_error(ms->L, "unfinished capture");
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

static int push_captures(MatchState* ms)
{
    luaL_checkstack(ms->L, ms->level, "too many captures");
    for (int i = 0; i < ms->level; i++)
        push_onecapture(ms, i);
    return ms->level;
}

static int str_find(lua_State* L)
{
    size_t l1, l2;
    const char* s = luaL_check_lstr(L, 1, &l1);
    const char* p = luaL_check_lstr(L, 2, &l2);
    long init = posrelat(luaL_opt_long(L, 3, 1), l1) - 1;
    luaL_arg_check(L, 0 <= init && static_cast<size_t>(init) <= l1, 3, "out of range");
    // A fourth argument, or a pattern without special characters, asks for a plain search.
    if (lua_gettop(L) > 3 || std::strpbrk(p, SPECIALS) == nullptr)
    {
        const char* s2 = lmemfind(s + init, l1 - static_cast<size_t>(init), p, l2);
        if (s2)
        {
            lua_pushnumber(L, static_cast<double>(s2 - s + 1));
            lua_pushnumber(L, static_cast<double>(s2 - s + static_cast<long>(l2)));
            return 2;
        }
    }
    else
    {
        MatchState ms;
        int anchor = (*p == '^') ? (p++, 1) : 0;
        const char* s1 = s + init;
        ms.L = L;
        ms.src_init = s;
        ms.src_end = s + l1;
        start_match(&ms);
        FirstItem first;
        do
        {
            const char* res;
            ms.level = 0;
            if (!anchor)
                s1 = SkipToStart(&ms, p, first, s1);
            if ((res = match(&ms, s1, p)) != nullptr)
            {
                lua_pushnumber(L, static_cast<double>(s1 - s + 1));
                lua_pushnumber(L, static_cast<double>(res - s));
                return push_captures(&ms) + 2;
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

static void add_s(MatchState* ms, luaL_Buffer* b)
{
    lua_State* L = ms->L;
    if (lua_isstring(L, 3))
    {
        const char* news = lua_tostring(L, 3);
        size_t l = lua_strlen(L, 3);
        for (size_t i = 0; i < l; i++)
        {
            if (news[i] != ESC)
                luaL_putchar(b, news[i]);
            else
            {
                i++;
                if (i >= l || !ms->chars.IsDigit(static_cast<unsigned char>(news[i])))
                {
                    if (i < l)
                        luaL_putchar(b, news[i]);
                }
                else
                {
                    int level = check_capture(ms, news[i]);
                    push_onecapture(ms, level);
                    luaL_addvalue(b);
                }
            }
        }
    }
    else
    {
        lua_pushvalue(L, 3);
        int n = push_captures(ms);
        lua_rawcall(L, n, 1);
        if (lua_isstring(L, -1))
            luaL_addvalue(b);
        else
            lua_pop(L, 1);
    }
}

static int str_gsub(lua_State* L)
{
    size_t srcl;
    const char* src = luaL_check_lstr(L, 1, &srcl);
    const char* p = luaL_check_string(L, 2);
    int max_s = luaL_opt_int(L, 4, static_cast<int>(srcl) + 1);
    int anchor = (*p == '^') ? (p++, 1) : 0;
    int n = 0;
    MatchState ms;
    luaL_Buffer b;
    luaL_arg_check(L, lua_gettop(L) >= 3 && (lua_isstring(L, 3) || lua_isfunction(L, 3)), 3,
                   "string or function expected");
    luaL_buffinit(L, &b);
    ms.L = L;
    ms.src_init = src;
    ms.src_end = src + srcl;
    start_match(&ms);
    FirstItem first;
    while (n < max_s)
    {
        const char* e;
        ms.level = 0;
        if (!anchor)
        {
            // The characters where no match starts are copied as they are, as a failed try
            // at each would copy it.
            const char* start = SkipToStart(&ms, p, first, src);
            luaL_addlstring(&b, src, static_cast<size_t>(start - src));
            src = start;
        }
        e = match(&ms, src, p);
        if (e)
        {
            n++;
            add_s(&ms, &b);
        }
        if (e && e > src)
            src = e;
        else if (src < ms.src_end)
            luaL_putchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushnumber(L, n);
    return 2;
}

static void luaI_addquoted(lua_State* L, luaL_Buffer* b, int arg)
{
    size_t l;
    const char* s = luaL_check_lstr(L, arg, &l);
    luaL_putchar(b, '"');
    while (l--)
    {
        switch (*s)
        {
        case '"':
        case '\\':
        case '\n':
            luaL_putchar(b, '\\');
            luaL_putchar(b, *s);
            break;
        case '\0':
            luaL_addlstring(b, "\\000", 4);
            break;
        default:
            luaL_putchar(b, *s);
        }
        s++;
    }
    luaL_putchar(b, '"');
}

// Longest format item: "%" plus flags, width, precision and the conversion.
static constexpr int MAX_FORMAT = 20;
// Room for one formatted item.
static constexpr int MAX_ITEM = 512;

// A %d or %s item with no flag but '-' and '0', a width and no precision: the forms most
// scripts use, which are written here, as the C library would, without its formatter.
struct PlainForm
{
    bool left;  // '-': padded on the right
    bool zeros; // '0': a number padded with zeros after its sign
    int width;
};

// The plain form of the item whose flags start at flags and whose conversion is at conversion;
// false for any other form.
static bool ReadPlainForm(const char* flags, const char* conversion, PlainForm& form)
{
    form = PlainForm{false, false, 0};
    const char* p = flags;
    for (; *p == '-' || *p == '0'; p++)
        (*p == '-' ? form.left : form.zeros) = true;
    for (; p < conversion && std::isdigit(static_cast<unsigned char>(*p)); p++)
        form.width = form.width * 10 + (*p - '0');
    return p == conversion;
}

// Writes text of length n into the buffer within the form's width.
static void AddPadded(luaL_Buffer* b, const char* sign, size_t signLength, const char* text, size_t n,
                      const PlainForm& form)
{
    size_t length = signLength + n;
    size_t pad = static_cast<size_t>(form.width) > length ? static_cast<size_t>(form.width) - length : 0;
    if (!form.left && !form.zeros)
        for (size_t i = 0; i < pad; i++)
            luaL_putchar(b, ' ');
    luaL_addlstring(b, sign, signLength);
    if (!form.left && form.zeros)
        for (size_t i = 0; i < pad; i++)
            luaL_putchar(b, '0');
    luaL_addlstring(b, text, n);
    if (form.left)
        for (size_t i = 0; i < pad; i++)
            luaL_putchar(b, ' ');
}

static void AddInteger(luaL_Buffer* b, int value, const PlainForm& form)
{
    char digits[16];
    char* end = digits + sizeof(digits);
    char* p = end;
    unsigned int magnitude =
        value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    do
    {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    AddPadded(b, "-", value < 0 ? 1 : 0, p, static_cast<size_t>(end - p), form);
}

// The number as the 32-bit original printed it through an unsigned int: every value up to
// 4294967295 in full, negative ones wrapped (-1 is ffffffff); where C leaves it undefined
// (beyond either end, not a number) it saturates, 0 for not a number.
static uint32_t ToUnsigned32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 4294967295.0)
        return 0xFFFFFFFFu;
    if (d >= 0.0)
        return static_cast<uint32_t>(d);
    if (d <= -2147483648.0)
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(d));
}

static int str_format(lua_State* L)
{
    int arg = 1;
    const char* strfrmt = luaL_check_string(L, arg);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*strfrmt)
    {
        if (*strfrmt != '%')
            luaL_putchar(&b, *strfrmt++);
        else if (*++strfrmt == '%')
            luaL_putchar(&b, *strfrmt++);
        else
        {
            char form[MAX_FORMAT];
            char buff[MAX_ITEM];
            const char* initf = strfrmt;
            form[0] = '%';
            if (std::isdigit(static_cast<unsigned char>(*initf)) && *(initf + 1) == '$')
            {
                arg = *initf - '0';
                initf += 2;
            }
            arg++;
            strfrmt = initf + std::strspn(initf, "-+ #0");
            if (std::isdigit(static_cast<unsigned char>(*strfrmt)))
                strfrmt++;
            if (std::isdigit(static_cast<unsigned char>(*strfrmt)))
                strfrmt++;
            if (*strfrmt == '.')
            {
                strfrmt++;
                if (std::isdigit(static_cast<unsigned char>(*strfrmt)))
                    strfrmt++;
                if (std::isdigit(static_cast<unsigned char>(*strfrmt)))
                    strfrmt++;
            }
            if (std::isdigit(static_cast<unsigned char>(*strfrmt)) || strfrmt - initf > MAX_FORMAT - 3)
                lua_error(L, "invalid format (width or precision too long)");
            size_t flen = static_cast<size_t>(strfrmt - initf + 1);
            std::memcpy(form + 1, initf, flen);
            form[flen + 1] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            const char* flags = initf;
            const char* conversion = strfrmt;
            PlainForm plain;
            switch (*strfrmt++)
            {
            case 'c':
                std::snprintf(buff, sizeof(buff), form, luaL_check_int(L, arg));
                break;
            case 'd':
            case 'i':
            {
                int value = luaL_check_int(L, arg);
                if (ReadPlainForm(flags, conversion, plain))
                {
                    AddInteger(&b, value, plain);
                    continue;
                }
                std::snprintf(buff, sizeof(buff), form, value);
                break;
            }
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                std::snprintf(buff, sizeof(buff), form,
                              static_cast<unsigned int>(ToUnsigned32(luaL_check_number(L, arg))));
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                std::snprintf(buff, sizeof(buff), form, luaL_check_number(L, arg));
                break;
            case 'q':
                luaI_addquoted(L, &b, arg);
                continue;
            case 's':
            {
                size_t l;
                const char* s = luaL_check_lstr(L, arg, &l);
                if (!std::strchr(form, '.') && l >= 100)
                {
                    // no precision and string is too long to be formatted
                    lua_pushvalue(L, arg);
                    luaL_addvalue(&b);
                    continue;
                }
                // The C library writes the text up to its first zero byte.
                if (ReadPlainForm(flags, conversion, plain) && !plain.zeros)
                {
                    AddPadded(&b, "", 0, s, strnlen(s, l), plain);
                    continue;
                }
                std::snprintf(buff, sizeof(buff), form, s);
                break;
            }
            default:
                lua_error(L, "invalid option in `format'");
            }
#pragma GCC diagnostic pop
            luaL_addlstring(&b, buff, std::strlen(buff));
        }
    }
    luaL_pushresult(&b);
    return 1;
}

static const luaL_reg strlib[] = {{"strlen", str_len},     {"strsub", str_sub},   {"strlower", str_lower},
                                  {"strupper", str_upper}, {"strchar", str_char}, {"strrep", str_rep},
                                  {"ascii", str_byte},     {"strbyte", str_byte}, {"format", str_format},
                                  {"strfind", str_find},   {"gsub", str_gsub}};

void lua_strlibopen(lua_State* L)
{
    luaL_openl(L, strlib);
}
