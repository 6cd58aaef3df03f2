/*
 * Turns the characters of a chunk into tokens for the parser. luaX_init has to run before names
 * are read, since it marks the reserved words, and luaX_setinput then attaches an input and loads
 * its first character. From there luaX_lex finds in LS->current the first character not yet
 * consumed, and leaves the one after the token there for the next call. Names, numbers and strings
 * are gathered in the state's Mbuffer, which the next such token overwrites, so they go to
 * luaS_newlstr or luaO_str2d before the token is returned. Errors leave through luaX_syntaxerror
 * and do not return.
 */
#include "Core/VM/Lua/llex.h"

#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lstring.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Indexed by token - FIRST_RESERVED, so the entries must follow the order of enum RESERVED;
// luaX_init walks the first NUM_RESERVED of them.
static const char* const token2string[] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",   "function", "if",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "until", "while",    "",
    "..",    "...",   "==",  ">=",   "<=",     "~=",     "",      "",      "<eof>"};

// Room for the chunk id in syntax errors: a file's whole path, since the user has to find the
// file; the text of a string chunk is only quoted in part.
static constexpr int kSyntaxChunkIdSize = 1024;
static constexpr int kStringChunkIdSize = 80;

// Interns each reserved word and stores its index in the mark, so that luaX_lex can tell a keyword
// from a name without comparing text. "do" has index 2, is marked RESERVEDMARK + 2 and comes back
// as 2 + 257 = 259, which is TK_DO.
void luaX_init(lua_State* L)
{
    for (int i = 0; i < NUM_RESERVED; i++)
    {
        TString* ts = luaS_new(L, token2string[i]);
        ts->marked = static_cast<int32_t>(RESERVEDMARK + i);
    }
}

// A value equal to the limit still passes; beyond it the error does not return, so callers can go
// on without testing a result.
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg)
{
    if (val > limit)
    {
        char buff[100];
        std::snprintf(buff, sizeof(buff), "too many %.50s (limit=%d)", msg, limit);
        luaX_error(ls, buff, ls->t.token);
    }
}

void luaX_syntaxerror(LexState* ls, const char* s, const char* token)
{
    char buff[kSyntaxChunkIdSize];
    luaO_chunkid(buff, ls->source->str, ls->source->str[0] == '@' ? kSyntaxChunkIdSize : kStringChunkIdSize);
    // The 200 extra bytes hold the 99 characters of s, the 30 of the token, the line number and
    // the fixed text, so the chunk id is not cut off.
    char message[kSyntaxChunkIdSize + 200];
    std::snprintf(message, sizeof(message), "%.99s;\n  last token read: `%.30s' at line %d in %s", s, token,
                  ls->linenumber, buff);
    lua_error(ls->L, message);
}

void luaX_error(LexState* ls, const char* s, int token)
{
    char buff[TOKEN_LEN + 1];
    luaX_token2str(token, buff);
    // A token without a text of its own is shown by what was read of it, which is why the readers
    // end Mbuffer with '\0' before they report an error.
    if (buff[0] == '\0')
        luaX_syntaxerror(ls, s, ls->L->Mbuffer ? ls->L->Mbuffer : "");
    else
        luaX_syntaxerror(ls, s, buff);
}

// The buffer s must hold TOKEN_LEN + 1 bytes. A token below 256 is its own character; the others
// index the table, as 259 - 257 = 2 gives "do".
void luaX_token2str(int token, char* s)
{
    if (token < 256)
    {
        s[0] = static_cast<char>(token);
        s[1] = '\0';
    }
    else
        std::strcpy(s, token2string[token - FIRST_RESERVED]);
}

// Shows the character as a number, such as 0x01, because printing it raw would garble the message.
[[noreturn]] static void luaX_invalidchar(LexState* ls, int c)
{
    char buff[8];
    std::snprintf(buff, sizeof(buff), "0x%02X", static_cast<unsigned>(c) & 0xFFu);
    luaX_syntaxerror(ls, "invalid control char", buff);
}

static inline void next(LexState* LS)
{
    LS->current = zgetc(LS->z);
}

// Must be called with the newline as the current character. The limit stays below INT_MAX, so the
// increment cannot overflow.
static void inclinenumber(LexState* LS)
{
    next(LS); // skip '\n'
    ++LS->linenumber;
    luaX_checklimit(LS, LS->linenumber, MAX_INT, "lines in a chunk");
}

void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source)
{
    LS->L = L;
    // TK_EOS marks the lookahead as empty, so no token of an earlier input is taken for one of
    // this input.
    LS->lookahead.token = TK_EOS;
    LS->z = z;
    LS->fs = nullptr;
    LS->linenumber = 1;
    LS->lastline = 1;
    LS->source = source;
    LS->nestlevel = 0;
    // Needs LS->z set above; luaX_lex expects a character to be loaded already.
    next(LS);
    // A first line starting with '#' is skipped, as in Unix scripts. Its newline is left in place,
    // so that luaX_lex counts it and later line numbers stay right.
    if (LS->current == '#')
    {
        while (LS->current != '\n' && LS->current != EOZ)
            next(LS);
    }
}

// The text buffer grows by this much whenever it runs short.
static constexpr size_t EXTRABUFF = 128;

// Makes room for n more characters after the len already saved. With a buffer of 128, 127 saved
// and 2 wanted, 129 does not fit and 129 + 128 = 257 is asked for. Readers keep an offset and not
// a pointer, so the buffer may move when it grows.
static void checkbuffer(lua_State* L, size_t n, size_t len)
{
    size_t nlen = n + len;
    if (nlen > L->Mbuffsize)
        luaO_openspace(L, nlen + EXTRABUFF);
}

// Does not test for room: a checkbuffer call before it must have covered this character.
static inline void save(lua_State* L, int c, size_t& l)
{
    L->Mbuffer[l++] = static_cast<char>(c);
}

static inline void save_and_next(lua_State* L, LexState* LS, size_t& l)
{
    save(L, LS->current, l);
    next(LS);
}

// The caller has already accepted the first character, so the loop takes it untested. Each round
// reserves two places, which leaves room for the terminator after the last one.
static TString* read_name(LexState* LS)
{
    lua_State* L = LS->L;
    size_t l = 0;
    checkbuffer(L, 0, l);
    do
    {
        checkbuffer(L, 2, l); // the character and the terminator
        save_and_next(L, LS, l);
    } while (std::isalnum(LS->current) || LS->current == '_');
    save(L, '\0', l);
    return luaS_newlstr(L, L->Mbuffer, l - 1);
}

// Gathers the text of a number and leaves its conversion to luaO_str2d. A nonzero comma means the
// caller has consumed a leading point, which is put back into the text here: .5 arrives with '5'
// as the current character and is saved as ".5".
static void read_number(LexState* LS, int comma, SemInfo* seminfo)
{
    lua_State* L = LS->L;
    size_t l = 0;
    checkbuffer(L, 2, l);
    if (comma)
        save(L, '.', l);
    while (std::isdigit(LS->current))
    {
        checkbuffer(L, 1, l);
        save_and_next(L, LS, l);
    }
    if (LS->current == '.')
    {
        checkbuffer(L, 2, l);
        save_and_next(L, LS, l);
        // In 3..4 the points could belong to the number or be a concatenation, so it is refused; a
        // space after the 3 makes it a concatenation.
        if (LS->current == '.')
        {
            save_and_next(L, LS, l);
            checkbuffer(L, 1, l);
            save(L, '\0', l);
            luaX_error(LS, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
        }
    }
    while (std::isdigit(LS->current))
    {
        checkbuffer(L, 1, l);
        save_and_next(L, LS, l);
    }
    if (LS->current == 'e' || LS->current == 'E')
    {
        // The two places cover the 'e' and an optional sign; the digits reserve their own.
        checkbuffer(L, 2, l);
        save_and_next(L, LS, l);
        if (LS->current == '+' || LS->current == '-')
            save_and_next(L, LS, l);
        while (std::isdigit(LS->current))
        {
            checkbuffer(L, 1, l);
            save_and_next(L, LS, l);
        }
    }
    checkbuffer(L, 1, l);
    save(L, '\0', l);
    // The loops above also accept incomplete text such as "2e", so the conversion has the last
    // word on whether it is a number.
    if (!luaO_str2d(L->Mbuffer, &seminfo->r))
        luaX_error(LS, "malformed number", TK_NUMBER);
}

// Reads a [[...]] string whose first '[' is already consumed. Inner pairs nest: in [[a[[b]]c]]
// cont rises to 1 and falls back to 0, so only the last pair ends the string and the value is
// a[[b]]c. Backslashes have no special meaning here.
static void read_long_string(LexState* LS, SemInfo* seminfo)
{
    lua_State* L = LS->L;
    int cont = 0;
    size_t l = 0;
    checkbuffer(L, 2, l);
    save(L, '[', l);
    save_and_next(L, LS, l); // the second '['
    for (;;)
    {
        checkbuffer(L, 2, l);
        switch (LS->current)
        {
        case EOZ:
            save(L, '\0', l);
            luaX_error(LS, "unfinished long string", TK_STRING);
        case '[':
            save_and_next(L, LS, l);
            // A single '[' is plain text; the second one is looked at only after the first is
            // saved, so both fit the two places reserved per round.
            if (LS->current == '[')
            {
                cont++;
                save_and_next(L, LS, l);
            }
            continue;
        case ']':
            save_and_next(L, LS, l);
            if (LS->current == ']')
            {
                if (cont == 0)
                    goto endloop;
                cont--;
                save_and_next(L, LS, l);
            }
            continue;
        case '\n':
            // Saved by hand because inclinenumber does the advancing and the line count along with
            // it.
            save(L, '\n', l);
            inclinenumber(LS);
            continue;
        default:
            save_and_next(L, LS, l);
        }
    }
endloop:
    checkbuffer(L, 2, l);
    save_and_next(L, LS, l); // the last ']'
    save(L, '\0', l);
    // The length leaves out two brackets at each end and the terminator: for [[a]] the buffer
    // holds 6 characters, and 6 - 5 = 1 is taken from offset 2.
    seminfo->ts = luaS_newlstr(L, L->Mbuffer + 2, l - 5);
}

// Reads a string up to the delimiter del, which is the quote that opened it, so the other kind of
// quote may stand inside unescaped. The delimiters are saved too, so that an error message shows
// the text as written.
static void read_string(LexState* LS, int del, SemInfo* seminfo)
{
    lua_State* L = LS->L;
    size_t l = 0;
    checkbuffer(L, 1, l);
    save_and_next(L, LS, l);
    while (LS->current != del)
    {
        checkbuffer(L, 2, l);
        switch (LS->current)
        {
        case EOZ:
        case '\n':
            save(L, '\0', l);
            luaX_error(LS, "unfinished string", TK_STRING);
        case '\\':
            next(LS); // do not save the '\'
            switch (LS->current)
            {
            case 'a':
                save(L, '\a', l);
                next(LS);
                break;
            case 'b':
                save(L, '\b', l);
                next(LS);
                break;
            case 'f':
                save(L, '\f', l);
                next(LS);
                break;
            case 'n':
                save(L, '\n', l);
                next(LS);
                break;
            case 'r':
                save(L, '\r', l);
                next(LS);
                break;
            case 't':
                save(L, '\t', l);
                next(LS);
                break;
            case 'v':
                save(L, '\v', l);
                next(LS);
                break;
            // A backslash before a line break keeps the break in the string; the line still has to
            // be counted.
            case '\n':
                save(L, '\n', l);
                inclinenumber(LS);
                break;
            case EOZ:
                // A backslash at the very end of the input ends the string unfinished.
                save(L, '\0', l);
                luaX_error(LS, "unfinished string", TK_STRING);
            default:
            {
                // Any other character after a backslash stands for itself, which is how a quote or
                // a backslash gets into the string.
                if (!std::isdigit(LS->current))
                    save_and_next(L, LS, l);
                else
                {
                    // Takes at most three decimal digits: \065 gives 65, the letter A, and in
                    // \0651 the last 1 is an ordinary character.
                    int c = 0;
                    int i = 0;
                    do
                    {
                        c = 10 * c + (LS->current - '0');
                        next(LS);
                    } while (++i < 3 && std::isdigit(LS->current));
                    // Three digits reach up to 999, but the value has to fit one byte.
                    if (c > 255)
                    {
                        save(L, '\0', l);
                        luaX_error(LS, "escape sequence too large", TK_STRING);
                    }
                    save(L, c, l);
                }
            }
            }
            break;
        default:
            save_and_next(L, LS, l);
        }
    }
    checkbuffer(L, 2, l);
    save_and_next(L, LS, l); // the closing delimiter
    save(L, '\0', l);
    // Skips the opening quote and leaves out both quotes and the terminator: "ab" fills 5 places
    // and has length 2. The explicit length keeps a zero byte written as \0 from ending the string
    // early.
    seminfo->ts = luaS_newlstr(L, L->Mbuffer + 1, l - 3);
}

// Returns the next token and fills seminfo just for names, numbers and strings. Blanks and
// comments go round the loop again. Operators are told apart by one further character, which stays
// current when it does not belong to them.
int luaX_lex(LexState* LS, SemInfo* seminfo)
{
    for (;;)
    {
        switch (LS->current)
        {
        case ' ':
        case '\t':
        case '\r':
            next(LS);
            continue;
        case '\n':
            inclinenumber(LS);
            continue;
        case '$':
            luaX_error(LS, "unexpected `$' (pragmas are no longer supported)", '$');
        case '-':
            next(LS);
            if (LS->current != '-')
                return '-';
            // Stops before the newline, so that the case above counts it.
            do
            {
                next(LS);
            } while (LS->current != '\n' && LS->current != EOZ);
            continue;
        case '[':
            next(LS);
            if (LS->current != '[')
                return '[';
            read_long_string(LS, seminfo);
            return TK_STRING;
        case '=':
            next(LS);
            if (LS->current != '=')
                return '=';
            next(LS);
            return TK_EQ;
        case '<':
            next(LS);
            if (LS->current != '=')
                return '<';
            next(LS);
            return TK_LE;
        case '>':
            next(LS);
            if (LS->current != '=')
                return '>';
            next(LS);
            return TK_GE;
        case '~':
            next(LS);
            if (LS->current != '=')
                return '~';
            next(LS);
            return TK_NE;
        case '"':
        case '\'':
            read_string(LS, LS->current, seminfo);
            return TK_STRING;
        case '.':
            next(LS);
            if (LS->current == '.')
            {
                next(LS);
                if (LS->current == '.')
                {
                    next(LS);
                    return TK_DOTS;
                }
                return TK_CONCAT;
            }
            if (!std::isdigit(LS->current))
                return '.';
            read_number(LS, 1, seminfo);
            return TK_NUMBER;
        case EOZ:
            // Nothing is consumed here, so a further call returns TK_EOS again.
            return TK_EOS;
        default:
        {
            if (std::isdigit(LS->current))
            {
                read_number(LS, 0, seminfo);
                return TK_NUMBER;
            }
            if (std::isalpha(LS->current) || LS->current == '_')
            {
                TString* ts = read_name(LS);
                // Interning returns the string that luaX_init marked, so the mark alone identifies
                // a reserved word.
                if (ts->marked >= RESERVEDMARK)
                    return ts->marked - RESERVEDMARK + FIRST_RESERVED;
                seminfo->ts = ts;
                return TK_NAME;
            }
            // Other characters are returned as their own code, '+' as 43, which cannot clash with
            // the named tokens starting at 257.
            int c = LS->current;
            if (std::iscntrl(c))
                luaX_invalidchar(LS, c);
            next(LS);
            return c;
        }
        }
    }
}
