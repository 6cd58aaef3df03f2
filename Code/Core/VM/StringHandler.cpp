/*
 * Gives scripts text functions that work on a Lua stack: arguments are checked first, then the
 * result is pushed and the function returns how many values it pushed. Register opens the core's
 * string functions before adding the ones defined here. File content passes through a std::string
 * in both directions, and a zero byte ends the text on reading, writing and comparing alike.
 * Convert is the exception, since it hands a string back untouched.
 */
#include "Core/VM/StringHandler.h"

#include "Core/File/AbstractFile.h"
#include "Core/File/BinaryFile.h"
#include "Core/File/FileSaver.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lualib.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/ScriptValueHelpers.h"
#include "Core/VM/VM.h"

#include <cstdio>
#include <cstring>

namespace
{
// The "%f" text of a number is cut to this many characters.
constexpr std::size_t kConvertedNumberLength = 49;
// Room for the "%f" form of any double.
constexpr std::size_t kNumberTextSize = 400;
// String.ReadFile refuses files larger than this.
constexpr int kMaxReadFileSize = 256 * 1024 * 1024;

// Tests the type itself because lua_tostring also accepts numbers, so 12 is refused where "12"
// passes. The explicit length keeps embedded zero bytes in the copy.
std::string StringArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

// Characters up to the first zero; a carriage return before a line feed is dropped.
std::string TextModeContent(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; i++)
    {
        // Only the pair is folded: "a\r\nb" becomes "a\nb", while a lone carriage return stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}
} // namespace

const std::string& StringHandler::GetName()
{
    static const std::string ourName = "String";
    return ourName;
}

void StringHandler::Register()
{
    VM::CallInNamespace(
        [](lua_State* L)
        {
            lua_strlibopen(L);
            return 0;
        },
        GetName());
    RegisterFunction("TypeCheck", TypeCheck);
    RegisterFunction("Convert", Convert);
    RegisterFunction("ReadFile", ReadFile);
    RegisterFunction("WriteFile", WriteFile);
    RegisterFunction("Compare", Compare);
}

int StringHandler::TypeCheck(lua_State* L)
{
    return TypeCheckBasicType(L, LUA_TSTRING);
}

int StringHandler::Convert(lua_State* L)
{
    CheckArgCount(1);
    TObject value = CoreGetValue(L, 1);
    std::string text;
    switch (ttype(&value))
    {
    case LUA_TSTRING:
        // Pushes the original value, so zero bytes inside the string survive.
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TNUMBER:
    {
        char number[kNumberTextSize];
        std::snprintf(number, sizeof(number), "%f", nvalue(&value));
        // 1.5 gives "1.500000" whole, but 1e60 prints as 68 characters and keeps only its first 49
        // digits, losing its magnitude.
        text.assign(number, std::min(std::strlen(number), kConvertedNumberLength));
        break;
    }
    case LUA_TNIL:
        text = "*nil*";
        break;
    case LUA_TFALSE:
        text = "*false*";
        break;
    case LUA_TTABLE:
        text = "*table*";
        break;
    case LUA_TFUNCTION:
        text = "*function*";
        break;
    case LUA_TUSERDATA:
        // Fails for a tag without a text function and for a datum whose block is null.
        if (!VM::UserDataText(value, text))
            text = "**TRACE DATA UNKNOWN TYPE**";
        break;
    default:
        text = "**TRACE DATA UNKNOWN TYPE**";
        break;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int StringHandler::ReadFile(lua_State* L)
{
    CheckArgCount(1);
    std::string path = StringArgument(L, 1);
    // Resolved outside the try block, so an error raised here is not turned into the empty string
    // that a failed open returns.
    Files::Beneath place = RequireReadablePlace(path);
    BinaryFile file;
    try
    {
        file.Open(place, kFileModeRead);
    }
    catch (const Exception&)
    {
        lua_pushstring(L, "");
        return 1;
    }
    int size = file.GetSize();
    // Checked before the buffer is allocated; a file of exactly 268435456 bytes still passes.
    if (size < 0 || size > kMaxReadFileSize)
        ScriptError("String.ReadFile: the file %s is too large to read", path.c_str());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int got = size == 0 ? 0 : file.Read(bytes.data(), size);
    // A short read shrinks the buffer to what arrived, and a negative result counts as nothing
    // read.
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    std::string text = TextModeContent(bytes);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int StringHandler::WriteFile(lua_State* L)
{
    CheckArgCount(2);
    std::string path = StringArgument(L, 1);
    // Called for its type check alone; it runs before the place is resolved, so a bad second
    // argument never reaches the file.
    StringArgument(L, 2);
    Files::Beneath place = RequireWritablePlace(path);
    // The text up to its first zero byte, saved whole or not at all.
    std::string text = lua_tostring(L, 2);
    WithFileErrors("String file", path, [&] { SaveWholeFile(place, text); });
    return 0;
}

int StringHandler::Compare(lua_State* L)
{
    CheckArgCount(2);
    StringArgument(L, 1);
    StringArgument(L, 2);
    int order = std::strcmp(lua_tostring(L, 1), lua_tostring(L, 2));
    // strcmp promises only a sign, so the result is narrowed to -1, 0 or 1 for scripts.
    lua_pushnumber(L, order == 0 ? 0 : (order < 0 ? -1 : 1));
    return 1;
}
