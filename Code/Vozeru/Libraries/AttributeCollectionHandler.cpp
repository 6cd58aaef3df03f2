#include "Vozeru/Libraries/AttributeCollectionHandler.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/VM/AttributeArguments.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"

namespace
{
using Handler = UserDataTypeHandler<AttributeCollection>;

std::string Text(const AttributeCollection& collection)
{
    return "attr " + collection.ToString();
}

AttributeCollection& Argument(lua_State* L, int index)
{
    AttributeCollection* collection = nullptr;
    Handler::GetArgument(L, index, collection);
    return *collection;
}

int PushTruth(lua_State* L, bool truth)
{
    if (truth)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}
} // namespace

const std::string& AttributeCollectionHandler::GetName()
{
    static const std::string ourName = "Attributes";
    return ourName;
}

void AttributeCollectionHandler::Register()
{
    int tag = Handler::Register(Text);
    VM::RegisterTagMethod("add", tag, Union);
    VM::RegisterTagMethod("sub", tag, Difference);
    RegisterFunction("SetPoolSize", Handler::ScriptSetPoolSize);
    RegisterFunction("TypeCheck", Handler::TypeCheck);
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
    AddAttributeArguments(L, Argument(L, 0), 2);
    return 0;
}

int AttributeCollectionHandler::Remove(lua_State* L)
{
    RemoveAttributeArguments(L, Argument(L, 0), 2);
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
