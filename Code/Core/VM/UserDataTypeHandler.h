// Makes an engine type a script value type: a user tag of its own, a block pool for its values,
// and the functions the language core and the VMs need to collect, copy, compare, print and
// monitor them. A user datum of the type points to one pool block holding one T.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptTypeName.h"
#include "Core/VM/VM.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <type_traits>

// Pools start with this many blocks.
inline constexpr int kUserDataInitialPoolBlocks = 128;
// A script may reserve at most this many blocks for one type.
inline constexpr int kUserDataMaxPoolBlocks = 1 << 20;
// The default text of a value with no text function ("unprintable 0x%x") is cut to this.
inline constexpr std::size_t kUnprintableTextSize = 48;

template <class T>
class UserDataTypeHandler
{
public:
    using ToString = std::string (*)(const T& value);
    using Export = bool (*)(const T& value, const std::string& name, std::map<std::string, double>& out);

    // Called by the owning library's Register in every VM that receives it; returns the tag.
    static int Register(ToString toString = nullptr, Export exportFunction = nullptr);
    // The value of the argument at a 0-based index; raises the argument errors.
    static void GetArgument(lua_State* L, int index, T*& out);
    // Pushes a new datum holding a copy of the value; returns its block.
    static T* Push(lua_State* L, const T& value);
    // Appends every entry of a table argument that is a value of the type.
    template <class Container>
    static void GetTableArgument(lua_State* L, int index, Container& out, bool required);
    static std::string GetTypeName();
    // A negative count only reads the reserve.
    static int SetPoolSize(int count);

    // The common script functions <prefix>.TypeCheck and <prefix>.SetPoolSize.
    static int TypeCheck(lua_State* L);
    static int ScriptSetPoolSize(lua_State* L);

    static bool IsRegistered() { return ourTag != -1; }

    static inline int ourTag = -1;
    static inline GCPtr<MemoryManager> ourPool;
    static inline VM::CloneFunction ourPushFunction = nullptr;

private:
    static void Gc(void* block);
    static void* Clone(lua_State* L, const void* value);
    static bool Compare(const void* a, const void* b);
    static std::string Text(const void* block);
    static bool ExportValue(const void* block, const std::string& name, std::map<std::string, double>& out);

    static inline ToString ourToString = nullptr;
    static inline Export ourExport = nullptr;

    static_assert(alignof(T) <= alignof(void*), "pool blocks are aligned for pointers only");
};

template <class T>
int UserDataTypeHandler<T>::Register(ToString toString, Export exportFunction)
{
    lua_State* L = VM::ourState;
    if (!L)
        ThrowException("VM: a user-data type was registered without a language state");
    if (ourTag == -1)
        ourTag = lua_newtag(L);
    std::size_t tag = static_cast<std::size_t>(ourTag);
    if (VM::ourTypeNames.size() <= tag || VM::ourTypeNames[tag].empty())
    {
        std::size_t size = std::max(VM::ourTypeNames.size(), tag + 1);
        VM::ourTypeNames.resize(size);
        VM::ourGcFunctions.resize(size, nullptr);
        VM::ourCloneFunctions.resize(size, nullptr);
        VM::ourCompareFunctions.resize(size, nullptr);
        VM::ourToStringFunctions.resize(size, nullptr);
        VM::ourExportFunctions.resize(size, nullptr);
        VM::ourTypeNames[tag] = ScriptTypeName<T>::Get();
        VM::ourGcFunctions[tag] = Gc;
        VM::ourCloneFunctions[tag] = Clone;
        VM::ourCompareFunctions[tag] = Compare;
        VM::ourToStringFunctions[tag] = Text;
        VM::ourExportFunctions[tag] = ExportValue;
        ourToString = toString;
        ourExport = exportFunction;
        CoreSetUserDataGcFunction(ourTag, Gc);
    }
    ourPushFunction = Clone;
    if (!ourPool.IsValid())
    {
        ourPool =
            GCPtr<MemoryManager>(new MemoryManager(sizeof(T), kUserDataInitialPoolBlocks, GetTypeName()));
        VM::AddUserDataPoolBlocks(kUserDataInitialPoolBlocks);
    }
    return ourTag;
}

template <class T>
void UserDataTypeHandler<T>::GetArgument(lua_State* L, int index, T*& out)
{
    if (ourTag == -1)
        ScriptError("Data type not registered with VM.");
    int position = index + 1;
    if (position > lua_gettop(L) || lua_type(L, position) != LUA_TUSERDATA ||
        lua_tag(L, position) != ourTag || !lua_touserdata(L, position))
        ScriptError(kInvalidArgument, position);
    out = static_cast<T*>(lua_touserdata(L, position));
}

template <class T>
T* UserDataTypeHandler<T>::Push(lua_State* L, const T& value)
{
    if (ourTag == -1)
    {
        RELEASE_ASSERT(false);
        return nullptr;
    }
    return static_cast<T*>(ourPushFunction(L, &value));
}

template <class T>
template <class Container>
void UserDataTypeHandler<T>::GetTableArgument(lua_State* L, int index, Container& out, bool required)
{
    int position = index + 1;
    if (position > lua_gettop(L) || !lua_istable(L, position))
    {
        if (required)
            ScriptError(kInvalidArgument, position);
        return;
    }
    TObject table = CoreGetValue(L, position);
    CoreForEachEntry(table,
                     [&](const TObject&, const TObject& value)
                     {
                         if constexpr (std::is_arithmetic_v<T>)
                         {
                             if (ttype(&value) == LUA_TNUMBER)
                                 out.push_back(static_cast<T>(nvalue(&value)));
                         }
                         else if (ourTag != -1 && ttype(&value) == LUA_TUSERDATA &&
                                  CoreTagOf(value) == ourTag)
                         {
                             if (const T* block = static_cast<const T*>(CoreUserDataPointer(value)))
                                 out.push_back(*block);
                         }
                         return true;
                     });
}

template <class T>
std::string UserDataTypeHandler<T>::GetTypeName()
{
    return "VM::UserDataType " + ScriptTypeName<T>::Get() + " id:" + std::to_string(ourTag);
}

template <class T>
int UserDataTypeHandler<T>::SetPoolSize(int count)
{
    if (!ourPool.IsValid())
        return 0;
    int before = static_cast<int>(ourPool->GetReserveCount());
    if (count < 0 || count > kUserDataMaxPoolBlocks)
        return before;
    int after =
        static_cast<int>(ourPool->Reserve(static_cast<unsigned int>(count), sizeof(T), ourPool->GetName()));
    if (after != before)
        VM::AddUserDataPoolBlocks(after - before);
    return after;
}

template <class T>
int UserDataTypeHandler<T>::TypeCheck(lua_State* L)
{
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    if (ourTag != -1 && lua_type(L, 1) == LUA_TUSERDATA && lua_tag(L, 1) == ourTag)
    {
        lua_pushnumber(L, 1);
        return 1;
    }
    if (count == 1)
        ScriptError("Argument did not type check and validate.");
    if (lua_type(L, 2) == LUA_TSTRING)
        ScriptError("Argument did not type check: %s", lua_tostring(L, 2));
    if (lua_type(L, 2) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 2);
    double mode = lua_tonumber(L, 2);
    if (mode == 0)
        ScriptBail();
    if (mode != 1)
        ScriptError("Argument did not type check and validate.");
    lua_pushfalse(L);
    return 1;
}

template <class T>
int UserDataTypeHandler<T>::ScriptSetPoolSize(lua_State* L)
{
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, 1);
    double n = lua_tonumber(L, 1);
    // Not a number fits no pool size; the comparisons below are false for it.
    if (n != n)
        ScriptError(kInvalidArgument, 1);
    int count = n < 0 ? -1 : (n > kUserDataMaxPoolBlocks ? kUserDataMaxPoolBlocks + 1 : static_cast<int>(n));
    lua_pushnumber(L, SetPoolSize(count));
    return 1;
}

template <class T>
void UserDataTypeHandler<T>::Gc(void* block)
{
    static_cast<T*>(block)->~T();
    // Once the pool is gone (at exit) its blocks cannot be given back.
    if (MemoryManager* pool = ourPool.Get())
        pool->Free(block);
}

template <class T>
void* UserDataTypeHandler<T>::Clone(lua_State* L, const void* value)
{
    void* block = ourPool.IsValid() ? ourPool->Alloc(sizeof(T)) : nullptr;
    if (!block)
    {
        lua_pushusertag(L, nullptr, ourTag);
        return nullptr;
    }
    new (block) T(*static_cast<const T*>(value));
    lua_pushusertag(L, block, ourTag);
    return block;
}

template <class T>
bool UserDataTypeHandler<T>::Compare(const void* a, const void* b)
{
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

template <class T>
std::string UserDataTypeHandler<T>::Text(const void* block)
{
    if (ourToString)
        return ourToString(*static_cast<const T*>(block));
    char text[kUnprintableTextSize];
    std::snprintf(text, sizeof(text), "unprintable 0x%x", LowAddress(block));
    return text;
}

template <class T>
bool UserDataTypeHandler<T>::ExportValue(const void* block, const std::string& name,
                                         std::map<std::string, double>& out)
{
    if (ourExport)
        return ourExport(*static_cast<const T*>(block), name, out);
    out[name] = 0;
    return false;
}
