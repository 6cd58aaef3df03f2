/*
 * Gives scripts a value type for attribute collections: construction, changes in place, set tests
 * and set operators. Reset, Add and Remove work through a reference to the script's own object, so
 * every variable holding that object sees the change. The operators and GetIntersection change a
 * copy instead and push it as a new value, which leaves both operands as they were.
 */
#include "Vozeru/Libraries/AttributeCollectionHandler.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/VM/AttributeArguments.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
using Handler = UserDataTypeHandler<AttributeCollection>;

std::string Text(const AttributeCollection& collection)
{
    return "attr " + collection.ToString();
}

// The index counts from zero, so index 0 is Lua stack position 1.
AttributeCollection& Argument(lua_State* L, int index)
{
    return ValueArgument<AttributeCollection>(L, index);
}

// Whether an argument after the first is the collection itself.
bool NamesItself(lua_State* L, const AttributeCollection& collection)
{
    // The test is by address, not by content: a separate collection with equal attributes does not
    // count. The tag is checked first, so userdata of another type is passed over.
    for (int position = 2; position <= lua_gettop(L); position++)
    {
        if (lua_type(L, position) == LUA_TUSERDATA && lua_tag(L, position) == Handler::ourTag &&
            lua_touserdata(L, position) == &collection)
            return true;
    }
    return false;
}
} // namespace

const std::string& AttributeCollectionHandler::GetName()
{
    static const std::string ourName = "Attributes";
    return ourName;
}

void AttributeCollectionHandler::Register()
{
    // The tag has to exist before the operators below can be bound to it.
    int tag = Handler::Register(Text);
    VM::RegisterTagMethod("add", tag, Union);
    VM::RegisterTagMethod("sub", tag, Difference);
    RegisterCommonFunctions<AttributeCollection>(*this);
    RegisterFunction("New", New);
    RegisterFunction("Reset", Reset);
    RegisterFunction("Add", Add);
    RegisterFunction("Remove", Remove);
    RegisterFunction("Intersect", Intersect);
    RegisterFunction("Superset", Superset);
    RegisterFunction("Subset", Subset);
    RegisterFunction("GetIntersection", GetIntersection);
    RegisterFunction("DumpString", DumpString);
}

int AttributeCollectionHandler::Union(lua_State* L)
{
    AttributeCollection result = Argument(L, 0);
    result.AddAll(Argument(L, 1));
    Handler::Push(L, result);
    return 1;
}

int AttributeCollectionHandler::Difference(lua_State* L)
{
    AttributeCollection result = Argument(L, 0);
    result.RemoveAll(Argument(L, 1));
    Handler::Push(L, result);
    return 1;
}

int AttributeCollectionHandler::New(lua_State* L)
{
    AttributeCollection collection;
    AddAttributeArguments(L, collection, 1);
    Handler::Push(L, collection);
    return 1;
}

int AttributeCollectionHandler::Reset(lua_State* L)
{
    CheckArgCount(1);
    Argument(L, 0).Reset();
    return 0;
}

int AttributeCollectionHandler::Add(lua_State* L)
{
    // The 2 is the Lua position of the first attribute argument, after the collection itself. New
    // passes 1 because it takes no collection to change.
    AddAttributeArguments(L, Argument(L, 0), 2);
    return 0;
}

int AttributeCollectionHandler::Remove(lua_State* L)
{
    AttributeCollection& collection = Argument(L, 0);
    if (!NamesItself(L, collection))
    {
        RemoveAttributeArguments(L, collection, 2);
        return 0;
    }
    // Removing a collection from itself would walk the very set it empties: work on a copy, and
    // keep what the arguments before a refused one did.
    AttributeCollection result = collection;
    try
    {
        // The arguments still refer to the original, which stays whole while the copy shrinks.
        RemoveAttributeArguments(L, result, 2);
    }
    catch (...)
    {
        collection = result;
        throw;
    }
    collection = result;
    return 0;
}

int AttributeCollectionHandler::Intersect(lua_State* L)
{
    CheckArgCount(2);
    const AttributeCollection& a = Argument(L, 0);
    return PushTruth(L, a.Match(Argument(L, 1), AttributeCollection::kMatchIntersect));
}

int AttributeCollectionHandler::Superset(lua_State* L)
{
    CheckArgCount(2);
    const AttributeCollection& a = Argument(L, 0);
    return PushTruth(L, a.Match(Argument(L, 1), AttributeCollection::kMatchSuperset));
}

int AttributeCollectionHandler::Subset(lua_State* L)
{
    CheckArgCount(2);
    const AttributeCollection& a = Argument(L, 0);
    // The operands are swapped: a is a subset of b exactly when b is a superset of a.
    return PushTruth(L, Argument(L, 1).Match(a, AttributeCollection::kMatchSuperset));
}

int AttributeCollectionHandler::GetIntersection(lua_State* L)
{
    CheckArgCount(2);
    AttributeCollection result = Argument(L, 0);
    result.GetIntersection(Argument(L, 1));
    Handler::Push(L, result);
    return 1;
}

int AttributeCollectionHandler::DumpString(lua_State* L)
{
    CheckArgCount(1);
    std::string text = Argument(L, 0).ToString();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
