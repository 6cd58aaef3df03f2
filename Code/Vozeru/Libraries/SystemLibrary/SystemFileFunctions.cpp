// The System library's file-system queries and gzip files; every path is first held against
// the roots that scripts may read or write.
#include "Core/File/Archive.h"
#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/File/Zip.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <vector>

namespace
{
constexpr int kDefaultZipLevel = 6;
constexpr const char* kGzipFile = "Gzip file";
} // namespace

// RequireReadablePlace gets the path before the file system is asked, so the existence test works
// on the place it returned and not on the script's text.
int SystemLibrary::IsValidPath(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    return PushTruth(L, FileSystem::Exists(RequireReadablePlace(path)));
}

int SystemLibrary::GetDirectoryContents(lua_State* L)
{
    CheckArgCount(3);
    std::string folder = PathArgument(L, 0);
    std::string pattern = PathArgument(L, 1);
    // The mask drops unknown bits. If neither files nor folders remain, the folder is not listed
    // and the script gets an empty table.
    int flags = IntArgument(L, 2) & (kListFiles | kListFolders);
    Files::Beneath place = RequireReadablePlace(folder);
    std::vector<std::string> names;
    if (flags != 0)
        FileSystem::ListDirectory(place, pattern, flags, names);
    lua_newtable(L);
    int key = 1;
    for (const std::string& name : names)
    {
        lua_pushlstring(L, name.data(), name.size());
        // The name is on top and the table just below it, hence -2. Keys count up from 1 without
        // gaps, so two names land at 1 and 2.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int SystemLibrary::IsArchive(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    HandleInputStream input(FileSystem::OpenFile(RequireReadablePlace(path), Files::Access::Read));
    // A file that could not be opened leaves the stream not good, and the answer is false without
    // looking for an archive in it.
    return PushTruth(L, input.good() && Archive::IsArchive(input));
}

int SystemLibrary::Zip(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    std::string source = PathArgument(L, 0);
    std::string destination = PathArgument(L, 1);
    int level = count == 3 ? IntArgument(L, 2) : kDefaultZipLevel;
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(destination);
    // The gzip file is the first name given to WithFileErrors and the other file the last: here
    // the destination comes first, in Unzip the source.
    WithFileErrors(
        kGzipFile, destination, [&] { ::Zip::Compress(from, source, to, destination, level); }, source);
    return 0;
}

int SystemLibrary::Unzip(lua_State* L)
{
    CheckArgCount(2);
    std::string source = PathArgument(L, 0);
    std::string destination = PathArgument(L, 1);
    // Both places are settled before Decompress starts, so a refused destination stops the call
    // before any unpacking.
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(destination);
    WithFileErrors(
        kGzipFile, source, [&] { ::Zip::Decompress(from, source, to, destination); }, destination);
    return 0;
}
