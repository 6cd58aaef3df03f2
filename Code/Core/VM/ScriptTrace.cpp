// The text of the script trace functions: a format whose "%" placeholders take the arguments
// after it, each written by its type.
#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"

#include <cstdio>

namespace
{
// Room for the "%f" form of any double.
constexpr std::size_t kNumberTextSize = 400;

std::string ArgumentText(lua_State* L, int position)
{
    TObject value = CoreGetValue(L, position);
    switch (ttype(&value))
    {
    case LUA_TSTRING:
        // The stored length is used, so a string with zero bytes inside is kept whole.
        return std::string(svalue(&value), tsvalue(&value)->len);
    case LUA_TNUMBER:
    {
        // The largest double prints 309 digits, a point and six decimals; with sign and terminator
        // that is 318 bytes, so nothing is cut.
        char text[kNumberTextSize];
        std::snprintf(text, sizeof(text), "%f", nvalue(&value));
        return text;
    }
    case LUA_TNIL:
        return "*nil*";
    case LUA_TFALSE:
        return "*false*";
    case LUA_TTABLE:
        return "*table*";
    case LUA_TFUNCTION:
        return "*function*";
    case LUA_TUSERDATA:
    {
        std::string text;
        if (VM::UserDataText(value, text))
            return text;
        return "** UNKNOWN TYPE**";
    }
    default:
        return "** UNKNOWN TYPE**";
    }
}
} // namespace

// Every "%" takes the next argument, whatever letter follows it, and there is no escape: "%d" with
// 5 gives "5.000000d". Arguments left over are ignored.
std::string VM::FormatArguments(int formatPosition)
{
    lua_State* L = GetState();
    // The type is compared exactly, so a number is refused here although lua_tostring would
    // convert it.
    if (lua_type(L, formatPosition) != LUA_TSTRING)
        ScriptError(kInvalidArgument, formatPosition);
    std::string format(lua_tostring(L, formatPosition), lua_strlen(L, formatPosition));
    int next = formatPosition + 1;
    int last = lua_gettop(L);
    std::string text;
    for (char c : format)
    {
        if (c != '%')
        {
            text += c;
            continue;
        }
        if (next > last)
            text += "** TOO FEW ARGS**";
        else
            text += ArgumentText(L, next++);
    }
    return text;
}

void VM::TraceArguments(const AttributeCollection& channels, int formatPosition)
{
    // Runs before the formatting, so a filtered message costs little and its format argument is
    // not even checked. Once a filter is set, a message without channels is dropped. "sprock"
    // joins only afterwards and cannot help a message pass.
    if (!ourTraceFilter.IsEmpty() &&
        (channels.IsEmpty() || !channels.Match(ourTraceFilter, AttributeCollection::kMatchIntersect)))
        return;
    std::string text = FormatArguments(formatPosition) + "\n";
    AttributeCollection traced;
    traced.Add("sprock");
    traced.AddAll(channels);
    TraceText(traced, text.c_str());
}
