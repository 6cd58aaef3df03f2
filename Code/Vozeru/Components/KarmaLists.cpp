/*
 * Turns Lua tables passed by scripts into checked C++ lists, and tells whether a set of points
 * encloses a volume. ReadEntries walks a table once, copies its entries off the Lua stack and
 * sorts them; PointList, IndexList and NumberValues then work on the copies alone. The first two
 * raise a script error that names the call, the list and the entry, while NumberValues skips what
 * does not fit. Something that is not a table reads as an empty list. SpanVolume is independent of
 * the rest and uses no Lua state.
 */
#include "Vozeru/Components/KarmaLists.h"

#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Karma
{
namespace
{
// One entry of a table, copied out while the traversal stands on it.
struct Entry
{
    bool myNumericKey = false;
    double myKey = 0.0;
    // The key as error messages show it after the list's name, such as "[3]" in "vertices[3]" or
    // ".x" in "vertices.x".
    std::string myPlace;
    int myType = LUA_TNIL;
    // Also true for a string that Lua can convert, such as "4", while myType still says string.
    // IndexList goes by this flag and NumberValues by the type.
    bool myIsNumber = false;
    double myNumber = 0.0;
    bool myIsVector = false;
    Vector myVector;
    // Where the traversal met it, which keeps the order of the keys that are not numbers.
    std::size_t myVisit = 0;
};

std::string NumberText(double value)
{
    char text[64];
    // Prints whole numbers without decimals, so key 3 shows as "3" and 2.5 as "2.5".
    std::snprintf(text, sizeof(text), "%.14g", value);
    return text;
}

const char* TypeName(int type)
{
    switch (type)
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TNUMBER:
        return "a number";
    case LUA_TSTRING:
        return "a string";
    case LUA_TTABLE:
        return "a table";
    case LUA_TFUNCTION:
        return "a function";
    case LUA_TUSERDATA:
        return "user data";
    default:
        return "false";
    }
}

// The entries in list order: numeric keys ascending, then the others as the table gives
// them. A number under the key "n" is the count tinsert keeps, not an entry.
std::vector<Entry> ReadEntries(lua_State* L, int table)
{
    std::vector<Entry> entries;
    if (!lua_istable(L, table))
        return entries;
    int top = lua_gettop(L);
    // A nil key starts the traversal; each lua_next replaces the key with the next one and its
    // value.
    lua_pushnil(L);
    while (lua_next(L, table) != 0)
    {
        Entry entry;
        entry.myVisit = entries.size();
        int key = lua_gettop(L) - 1;
        int value = lua_gettop(L);
        entry.myType = lua_type(L, value);
        entry.myIsNumber = lua_isnumber(L, value) != 0;
        if (entry.myIsNumber)
            entry.myNumber = lua_tonumber(L, value);
        // User data can be of any type, so the tag has to match that of Vector before the pointer
        // is cast.
        if (entry.myType == LUA_TUSERDATA && UserDataTypeHandler<Vector>::IsRegistered() &&
            lua_tag(L, value) == UserDataTypeHandler<Vector>::ourTag && lua_touserdata(L, value))
        {
            entry.myIsVector = true;
            entry.myVector = *static_cast<const Vector*>(lua_touserdata(L, value));
        }
        bool count = false;
        // Tests the exact type, since lua_tostring on a number key would turn it into a string in
        // place and confuse the next lua_next.
        if (lua_type(L, key) == LUA_TNUMBER)
        {
            entry.myNumericKey = true;
            entry.myKey = lua_tonumber(L, key);
            entry.myPlace = "[" + NumberText(entry.myKey) + "]";
        }
        else if (lua_type(L, key) == LUA_TSTRING)
        {
            std::string name(lua_tostring(L, key), lua_strlen(L, key));
            count = name == "n" && entry.myType == LUA_TNUMBER;
            entry.myPlace = "." + name;
        }
        else
        {
            entry.myPlace = std::string("[") + TypeName(lua_type(L, key)) + "]";
        }
        if (!count)
            entries.push_back(entry);
        // Pops the value but leaves the key, which lua_next needs to go on.
        lua_settop(L, key);
    }
    lua_settop(L, top);
    // Keys 10, "x" and 2 come out as 2, 10, "x". Gaps close up: entries at 1 and 5 become elements
    // 0 and 1.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b)
                     {
                         if (a.myNumericKey != b.myNumericKey)
                             return a.myNumericKey;
                         if (a.myNumericKey)
                             return a.myKey < b.myKey;
                         return a.myVisit < b.myVisit;
                     });
    return entries;
}
} // namespace

std::vector<Vector> PointList(lua_State* L, int table, const char* call, const char* list)
{
    std::vector<Vector> points;
    for (const Entry& entry : ReadEntries(L, table))
    {
        if (!entry.myIsVector)
            ScriptError("%s: %s%s is %s, not a Vector", call, list, entry.myPlace.c_str(),
                        TypeName(entry.myType));
        const Vector& v = entry.myVector;
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            ScriptError("%s: %s%s is (%g, %g, %g), not a finite point", call, list, entry.myPlace.c_str(),
                        static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
        // An index therefore counts places in the sorted list, not Lua keys: the vertex a script
        // stores at [1] is index 0.
        points.push_back(v);
    }
    return points;
}

std::vector<int> IndexList(lua_State* L, int table, const char* call, const char* list,
                           std::size_t vertexCount)
{
    std::vector<int> indices;
    for (const Entry& entry : ReadEntries(L, table))
    {
        const char* place = entry.myPlace.c_str();
        if (!entry.myIsNumber)
            ScriptError("%s: %s%s is %s, not an index", call, list, place, TypeName(entry.myType));
        double value = entry.myNumber;
        if (!std::isfinite(value) || value != std::floor(value))
            ScriptError("%s: %s%s is %s, not a whole number", call, list, place, NumberText(value).c_str());
        // With four vertices, 0 to 3 are accepted; with none, any index is an error. The range
        // check also makes the cast to int below exact for lists of ordinary size.
        if (value < 0.0 || value >= static_cast<double>(vertexCount))
            ScriptError("%s: %s%s is %s, which names no vertex: there are %zu, counted from 0", call, list,
                        place, NumberText(value).c_str(), vertexCount);
        indices.push_back(static_cast<int>(value));
    }
    return indices;
}

// The lenient reader: anything but a true number, numeric strings included, is left out without an
// error.
std::vector<double> NumberValues(lua_State* L, int table)
{
    std::vector<double> numbers;
    for (const Entry& entry : ReadEntries(L, table))
    {
        if (entry.myType == LUA_TNUMBER)
            numbers.push_back(entry.myNumber);
    }
    return numbers;
}

bool SpanVolume(const std::vector<Vector>& points)
{
    // Three points always lie in one plane.
    if (points.size() < 4)
        return false;
    // The farthest point from the first, the farthest from their line and the farthest from
    // their plane; a solid's last distance is more than a rounding of its size.
    auto distance = [](const Vector& a, const Vector& b) { return (a - b).Length(); };
    const Vector& p0 = points[0];
    Vector p1 = p0;
    for (const Vector& p : points)
        p1 = distance(p, p0) > distance(p1, p0) ? p : p1;
    double size = distance(p1, p0);
    // Written as a negation so that a NaN size fails as well; a size of 0 means that all the
    // points coincide.
    if (!(size > 0.0) || !std::isfinite(size))
        return false;
    Vector line = p1 - p0;
    Vector normal;
    double widest = 0.0;
    for (const Vector& p : points)
    {
        Vector n;
        n.Cross(line, p - p0);
        if (n.Length() > widest)
        {
            widest = n.Length();
            normal = n;
        }
    }
    // The cross product's length is size times the distance from the line, hence the squared size:
    // with a size of 10, a point must lie more than 0.00001 off the line. Passing this also means
    // that normal has a length to normalise.
    if (!(widest > 1e-6 * size * size))
        return false;
    normal.Normalise();
    double deepest = 0.0;
    for (const Vector& p : points)
        deepest = std::max(deepest, static_cast<double>(std::fabs(normal.Dot(p - p0))));
    // For (0,0,0), (1,0,0), (0,1,0) and (0,0,1) the size is 1, the normal (0,0,1) and the greatest
    // depth 1, far above 0.00001, so they span a volume. The limit grows with the size, so the
    // answer does not depend on the units.
    return deepest > 1e-5 * size;
}
} // namespace Karma
