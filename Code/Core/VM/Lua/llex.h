// The lexer.
#pragma once

#include "Core/VM/Lua/lobject.h"
#include "Core/VM/Lua/lzio.h"

inline constexpr int FIRST_RESERVED = 257;
// Longest token text (reserved words and symbols).
inline constexpr int TOKEN_LEN = 15;

// Order matters: the reserved words come first, as their marks index this list.
enum RESERVED
{
    TK_AND = FIRST_RESERVED,
    TK_BREAK,
    TK_DO,
    TK_ELSE,
    TK_ELSEIF,
    TK_END,
    TK_FALSE,
    TK_FOR,
    TK_FUNCTION,
    TK_IF,
    TK_LOCAL,
    TK_NIL,
    TK_NOT,
    TK_OR,
    TK_REPEAT,
    TK_RETURN,
    TK_THEN,
    TK_UNTIL,
    TK_WHILE,
    TK_NAME,
    TK_CONCAT,
    TK_DOTS,
    TK_EQ,
    TK_GE,
    TK_LE,
    TK_NE,
    TK_NUMBER,
    TK_STRING,
    TK_EOS
};

inline constexpr int NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1;

union SemInfo
{
    Number r;
    TString* ts;
};

struct Token
{
    int token;
    SemInfo seminfo;
};

struct FuncState;

struct LexState
{
    int current;     // current character
    Token t;         // current token
    Token lookahead; // empty when it holds TK_EOS
    FuncState* fs;
    lua_State* L;
    ZIO* z;
    int linenumber;
    int lastline; // line of the last token consumed
    TString* source;
    int nestlevel; // depth of nested expressions and blocks being parsed
};

// Nesting of expressions and blocks is bounded so that the parser's recursion stays far
// from the native stack's limit.
inline constexpr int kMaxSyntaxNesting = 200;

void luaX_init(lua_State* L);
void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source);
int luaX_lex(LexState* LS, SemInfo* seminfo);
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s, const char* token);
[[noreturn]] void luaX_error(LexState* ls, const char* s, int token);
void luaX_token2str(int token, char* s);
