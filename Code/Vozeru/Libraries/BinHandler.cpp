/*
 * Lets scripts hold byte buffers, join and compare them, turn them into text, and load or save
 * them as whole files. A script value is a handle, not the bytes, so copies of a value share one
 * buffer. The file functions resolve and check the path before they touch the file.
 */
#include "Vozeru/Libraries/BinHandler.h"

#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/Networking/Bin.h"
#include "Core/VM/AsScriptError.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptLoader.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Handler = UserDataTypeHandler<GCPtr<Bin>>;

// Builds the text from pointer and length, so zero bytes stay in it. A null handle or a Bin
// without data gives an empty string here, where BinArgument would raise an error.
std::string Text(const GCPtr<Bin>& bin)
{
    const Bin* buffer = bin.Get();
    if (!buffer || !buffer->GetData())
        return std::string();
    return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The buffer of a Bin argument; a handle whose Bin is gone reads as "Bad GCPtr dereference".
Bin& BinArgument(lua_State* L, int index)
{
    return *ValueArgument<GCPtr<Bin>>(L, index);
}

int PushBin(lua_State* L, const GCPtr<Bin>& bin)
{
    Handler::Push(L, bin);
    return 1;
}
} // namespace

const std::string& BinHandler::GetName()
{
    static const std::string ourName = "Bin";
    return ourName;
}

void BinHandler::Register()
{
    int tag = Handler::Register(Text);
    VM::RegisterTagMethod("add", tag, Append);
    RegisterFunction("TypeCheck", Handler::TypeCheck);
    RegisterFunction("New", New);
    RegisterFunction("Compare", Compare);
    RegisterFunction("ToString", ToString);
    RegisterFunction("DecryptScript", DecryptScript);
    RegisterFunction("ReadFile", ReadFile);
    RegisterFunction("WriteFile", WriteFile);
}

// Grows the left operand's own buffer and returns the same handle: after c = a + b, both a and c
// show the longer contents.
int BinHandler::Append(lua_State* L)
{
    GCPtr<Bin> left = ValueArgument<GCPtr<Bin>>(L, 0);
    Bin& buffer = *left;
    // The bytes are taken before the buffer grows: a + a appends a's contents as they were.
    std::vector<std::uint8_t> bytes;
    // Index 1 here and Lua position 2 below are the same second argument.
    if (IsValueArgument<GCPtr<Bin>>(L, 1))
    {
        const Bin& right = BinArgument(L, 1);
        if (right.GetData())
            bytes.assign(right.GetData(), right.GetData() + right.GetLength());
    }
    else if (lua_type(L, 2) == LUA_TSTRING)
    {
        const char* text = lua_tostring(L, 2);
        // A text operand counts up to its first zero byte.
        bytes.assign(text, text + std::strlen(text));
    }
    else
        ScriptError("Invalid RValue.");
    // Subtracting from the limit avoids overflowing a sum: a buffer of 2147483000 bytes has room
    // for 647 more.
    if (bytes.size() >
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - buffer.GetLength()))
        ScriptError("A Bin of %d bytes cannot grow by %zu bytes.", buffer.GetLength(), bytes.size());
    buffer.Append(bytes.data(), static_cast<int>(bytes.size()));
    return PushBin(L, left);
}

int BinHandler::New(lua_State* L)
{
    CheckArgCount(0);
    return PushBin(L, GCPtr<Bin>(new Bin));
}

int BinHandler::Compare(lua_State* L)
{
    CheckArgCount(3);
    const Bin& a = BinArgument(L, 0);
    const Bin& b = BinArgument(L, 1);
    int count = IntArgument(L, 2);
    // Only bytes that both buffers hold are compared.
    count = std::clamp(count, 0, std::min(a.GetLength(), b.GetLength()));
    // With lengths 3 and 5 and a count of 10, three bytes are compared. A count of zero or less
    // gives 0 (equal) without passing memcmp a pointer that may be null. The sign alone is
    // reported, since memcmp does not fix the size of its result.
    int result = count > 0 ? std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(count)) : 0;
    lua_pushnumber(L, result < 0 ? -1 : (result > 0 ? 1 : 0));
    return 1;
}

int BinHandler::ToString(lua_State* L)
{
    CheckArgCount(1);
    std::string text = Text(ValueArgument<GCPtr<Bin>>(L, 0));
    lua_pushstring(L, text.c_str());
    return 1;
}

int BinHandler::DecryptScript(lua_State* L)
{
    CheckArgCount(1);
    std::string bytes = Text(ValueArgument<GCPtr<Bin>>(L, 0));
    std::string text = AsScriptError([&] { return DecipherScript(bytes); });
    lua_pushstring(L, text.c_str());
    return 1;
}

// A file that cannot be opened gives an empty Bin, not an error, so a script cannot tell it from
// an empty file.
int BinHandler::ReadFile(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    Files::Beneath place = RequireReadablePlace(path);
    GCPtr<Bin> bin(new Bin);
    Files::Handle file = FileSystem::OpenFile(place, Files::Access::Read);
    if (file != Files::kInvalidHandle)
    {
        std::int64_t size = Files::GetSize(file);
        if (size > std::numeric_limits<std::int32_t>::max())
        {
            // The handle has to be closed by hand before the error leaves the function.
            Files::Close(file);
            ScriptError("File %s is too large for a Bin.", path.c_str());
        }
        if (size > 0)
        {
            bin->Reserve(static_cast<int>(size));
            // A file that shrank meanwhile gives what it still holds.
            std::int64_t got = Files::Read(file, bin->myData, size);
            // A failed read, reported as a negative count, leaves the length at 0.
            bin->myLength = static_cast<std::int32_t>(got < 0 ? 0 : got);
        }
        Files::Close(file);
    }
    return PushBin(L, bin);
}

int BinHandler::WriteFile(lua_State* L)
{
    CheckArgCount(2);
    std::string path = PathArgument(L, 0);
    const Bin& bin = BinArgument(L, 1);
    Files::Beneath place = RequireWritablePlace(path);
    // An empty Bin writes an empty file, and its data pointer is not used.
    std::string bytes = bin.GetLength() > 0 ? std::string(reinterpret_cast<const char*>(bin.GetData()),
                                                          static_cast<std::size_t>(bin.GetLength()))
                                            : std::string();
    WithFileErrors("Bin file", path, [&] { SaveWholeFile(place, bytes); });
    return 0;
}
