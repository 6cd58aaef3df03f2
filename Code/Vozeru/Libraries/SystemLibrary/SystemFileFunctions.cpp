// The System library's file-system queries and gzip files; every path is first held against
// the roots that scripts may read or write.
#include "Core/File/Archive.h"
#include "Core/File/FileSystem.h"
#include "Core/File/Zip.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <fstream>
#include <vector>

namespace
{
constexpr int kDefaultZipLevel = 6;
} // namespace

int SystemLibrary::IsValidPath(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireReadablePath(path);
    return PushTruth(L, FileSystem::Exists(path));
}

int SystemLibrary::GetDirectoryContents(lua_State* L)
{
    CheckArgCount(3);
    std::string folder = PathArgument(L, 0);
    std::string pattern = PathArgument(L, 1);
    int flags = IntArgument(L, 2) & (kListFiles | kListFolders);
    RequireReadablePath(folder);
    std::vector<std::string> names;
    if (flags != 0)
        FileSystem::ListDirectory(folder, pattern, flags, names);
    lua_newtable(L);
    int key = 1;
    for (const std::string& name : names)
    {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int SystemLibrary::IsArchive(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireReadablePath(path);
    std::ifstream input(Files::NativePath(path), std::ios::binary);
    return PushTruth(L, input.good() && Archive::IsArchive(input));
}

int SystemLibrary::Zip(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    std::string source = PathArgument(L, 0);
    std::string destination = PathArgument(L, 1);
    int level = count == 3 ? IntArgument(L, 2) : kDefaultZipLevel;
    RequireReadablePath(source);
    RequireWritablePath(destination);
    ::Zip::Compress(source, destination, level);
    return 0;
}

int SystemLibrary::Unzip(lua_State* L)
{
    CheckArgCount(2);
    std::string source = PathArgument(L, 0);
    std::string destination = PathArgument(L, 1);
    RequireReadablePath(source);
    RequireWritablePath(destination);
    ::Zip::Decompress(source, destination);
    return 0;
}
