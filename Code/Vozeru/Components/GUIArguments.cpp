/*
 * Turns the arguments of a script call into C++ values, or raises a script error. The readers of
 * numbers and strings test the exact Lua type before converting, so Lua's own conversion between
 * the two never takes part. The list readers share TableValues, which orders a table's entries and
 * leaves it to a passed function to accept and convert each value. Holder leads from the object id
 * in the call to the object that owns the widget.
 */
#include "Vozeru/Components/GUIArguments.h"

#include "Core/Foundation/Trace.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Components/GUIComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Libraries/LibraryArguments.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace GUIArguments
{
namespace
{
// The table's values of one kind: entries under whole-number keys first, in key order, so that
// a list's values come in its order; entries under other keys after them, in table order.
template <class Value, class Take>
std::vector<Value> TableValues(lua_State* L, int position, Take take)
{
    if (lua_type(L, position) != LUA_TTABLE)
        ScriptError(kInvalidArgument, position);
    struct Entry
    {
        // True for an entry under a number key. The test accepts fractions too, so key 1.5 sorts
        // between 1 and 2. For other entries the key is 0 and is not compared.
        bool listed;
        double key;
        Value value;
    };
    std::vector<Entry> entries;
    CoreForEachEntry(CoreGetValue(L, position),
                     [&](const TObject& key, const TObject& value)
                     {
                         Value taken;
                         if (take(value, taken))
                         {
                             const bool listed = ttype(&key) == LUA_TNUMBER;
                             entries.push_back({listed, listed ? nvalue(&key) : 0.0, std::move(taken)});
                         }
                         return true;
                     });
    // Values under the keys 3, "x" and 1 come out in the order 1, 3, "x". Two entries without
    // number keys compare as equal, and the stable sort then keeps them in table order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b)
                     { return a.listed != b.listed ? a.listed : a.listed && a.key < b.key; });
    std::vector<Value> values;
    for (Entry& entry : entries)
        values.push_back(std::move(entry.value));
    return values;
}
} // namespace

std::string StringAt(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    // The length bounds the search for a zero byte: "ab", a zero byte and "cd" give "ab".
    const char* text = lua_tostring(L, position);
    return std::string(text, strnlen(text, lua_strlen(L, position)));
}

std::string ImageNameAt(lua_State* L, int position, const char* call)
{
    std::string name = StringAt(L, position);
    // Kept for the whole run and keyed by the call's name alone, so a function with several image
    // arguments traces only the first empty one. The emptiness test comes first, so that a good
    // name does not use up the trace.
    static std::set<std::string> ourTraced;
    if (name.empty() && ourTraced.insert(call).second)
        TraceRelease("%s: argument %d, the image name, is empty; the widget is drawn in its colour alone "
                     "(\"UI/white.png\" names a plain white image)\n",
                     call, position);
    return name;
}

double NumberAt(lua_State* L, int position)
{
    // The type itself is tested because lua_isnumber would also accept a string such as "12".
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

float FloatAt(lua_State* L, int position)
{
    return NarrowToFloat(NumberAt(L, position));
}

bool FlagAt(lua_State* L, int position)
{
    // Both helpers take an index one lower than the position here, so position 6 is passed as 5.
    // The value is required first, because nil would otherwise count as false.
    RequireValue(L, position - 1);
    return TruthArgument(L, position - 1);
}

UIRect RectangleAt(lua_State* L, int position)
{
    // All four values are read before any arithmetic, so an error names the first wrong one.
    const double left = NumberAt(L, position);
    const double top = NumberAt(L, position + 1);
    const double right = NumberAt(L, position + 2);
    const double bottom = NumberAt(L, position + 3);
    const float x = NarrowToFloat(left);
    const float y = NarrowToFloat(top);
    // Left 10 and right 110 give a width of 100. The size is measured from the narrowed corner, so
    // that rounding the corner does not shift the far edge. A right edge below the left one gives
    // a negative width.
    return {x, y, NarrowToFloat(right - x), NarrowToFloat(bottom - y)};
}

std::vector<std::int32_t> IntegerList(lua_State* L, int position)
{
    return TableValues<std::int32_t>(L, position,
                                     [](const TObject& value, std::int32_t& out)
                                     {
                                         if (ttype(&value) != LUA_TNUMBER)
                                             return false;
                                         // 2.9 becomes 2 and -2.9 becomes -2.
                                         out = TruncateToInt(nvalue(&value));
                                         return true;
                                     });
}

std::vector<std::string> StringList(lua_State* L, int position)
{
    return TableValues<std::string>(L, position,
                                    [](const TObject& value, std::string& out)
                                    {
                                        if (ttype(&value) != LUA_TSTRING)
                                            return false;
                                        // Cut at the first zero byte, by the same rule as
                                        // StringAt.
                                        out.assign(svalue(&value),
                                                   strnlen(svalue(&value), tsvalue(&value)->len));
                                        return true;
                                    });
}

GCPtr<UIHolder> Holder()
{
    GCPtr<UIHolder> holder;
    // Callers use the result without a null test and count on this call to raise the error for a
    // wrong id.
    SegmentAccessor<GUIComponent>::GetPart(GUIComponent::GetPartId(), holder, 0, true);
    return holder;
}
} // namespace GUIArguments
