// The governor's file functions: folders, copies, deletion, archive files and the writable
// roots. Every path is held against the roots that scripts may read or write before anything
// is touched.
#include "Core/File/Archive.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/GovernorSystemLibrary.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <cctype>
#include <fstream>
#include <vector>

namespace
{
constexpr int kCopyBlockSize = 65536;
// Deeper folder trees (a link that leads back up, say) are not copied further.
constexpr int kMaxCopyDepth = 100;

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

// Whether the folder lies inside the other (or is it), by their absolute forms.
bool IsInside(const std::string& folder, const std::string& other)
{
    std::string inner = Files::MakeAbsolute(folder);
    std::string outer = Files::MakeAbsolute(other);
    return inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

void CopyTree(const std::string& source, const std::string& destination, int depth)
{
    if (depth > kMaxCopyDepth)
        return;
    FileSystem::CreateDirectory(destination);
    std::vector<std::string> names;
    FileSystem::ListDirectory(source, "*.*", kListFiles, names);
    for (const std::string& name : names)
        FileSystem::CopyFile(source + "//" + name, destination + "//" + name, false);
    FileSystem::ListDirectory(source, "*.*", kListFolders, names);
    for (const std::string& name : names)
    {
        if (LowerCase(name) != "cvs")
            CopyTree(source + "//" + name, destination + "//" + name, depth + 1);
    }
}

void PathPairArguments(lua_State* L, int count, std::string& source, std::string& destination)
{
    CheckArgCount(count);
    source = PathArgument(L, 0);
    destination = PathArgument(L, 1);
}
} // namespace

int GovernorSystemLibrary::CreateDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireWritablePath(path);
    if (!FileSystem::IsDirectory(path) && !FileSystem::CreateDirectory(path))
        ThrowException("Couldn't find or make directory\nTried: %s", path.c_str());
    return 0;
}

int GovernorSystemLibrary::RemoveDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireWritablePath(path);
    return PushTruth(L, FileSystem::IsDirectory(path) && FileSystem::Delete(path));
}

int GovernorSystemLibrary::CreateHomeDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string name = PathArgument(L, 0);
    std::string folder = name;
    if (!GetConfigBool("studio_mode", false))
        folder = FileSystem::GetHomeAliasValue() + "/" + name;
    // A relative folder is made in the current folder, which may be a root as ".".
    std::string ignored;
    if (IsAbsolute(folder) || !FileSystem::CheckWritePath("./" + folder, ignored))
        RequireWritablePath(folder);
    if (!FileSystem::IsDirectory(folder) && !FileSystem::CreateDirectory(folder))
        ThrowException("Couldn't find or make home data directory\nTried: %s", folder.c_str());
    lua_pushlstring(L, folder.data(), folder.size());
    return 1;
}

int GovernorSystemLibrary::CopyDirectory(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    IntArgument(L, 2);
    RequireReadablePath(source);
    RequireWritablePath(destination);
    // A copy into the folder itself would copy its own copy again at every level.
    if (!FileSystem::IsDirectory(source) || IsInside(destination, source))
        return 0;
    CopyTree(source, destination, 0);
    return 0;
}

int GovernorSystemLibrary::Copy(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    IntArgument(L, 2);
    RequireReadablePath(source);
    RequireWritablePath(destination);
    FileSystem::CopyFile(source, destination, false);
    return 0;
}

int GovernorSystemLibrary::DeleteFile(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireWritablePath(path);
    FileSystem::Delete(path);
    return 0;
}

int GovernorSystemLibrary::ArchiveFile(lua_State* L)
{
    std::string source;
    std::string target;
    PathPairArguments(L, 4, source, target);
    std::string key = TextArgument(L, 2);
    std::string description = TextArgument(L, 3);
    RequireReadablePath(source);
    RequireWritablePath(target);
    std::ofstream output(Files::NativePath(target), std::ios::out | std::ios::trunc | std::ios::binary);
    Archive archive(output, key, description);
    std::ifstream input(Files::NativePath(source), std::ios::in | std::ios::binary);
    std::vector<char> block(kCopyBlockSize);
    while (input)
    {
        input.read(block.data(), kCopyBlockSize);
        if (input.gcount() > 0)
            archive.Write(block.data(), static_cast<int>(input.gcount()));
    }
    archive.Finish();
    return 0;
}

int GovernorSystemLibrary::UnarchiveFile(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    std::string key = TextArgument(L, 2);
    RequireReadablePath(source);
    RequireWritablePath(destination);
    std::ifstream input(Files::NativePath(source), std::ios::in | std::ios::binary);
    Archive archive(input, key);
    std::ofstream output(Files::NativePath(destination), std::ios::out | std::ios::trunc | std::ios::binary);
    std::vector<char> block(kCopyBlockSize);
    for (;;)
    {
        int got = archive.ReadExact(block.data(), kCopyBlockSize, false);
        output.write(block.data(), got);
        if (got < kCopyBlockSize)
            break;
    }
    return 0;
}

int GovernorSystemLibrary::AddValidWriteSubdir(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireWritablePath(path);
    FileSystem::AddValidWritePath(path);
    return 0;
}

int GovernorSystemLibrary::RemoveValidWritePath(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    RequireWritablePath(path);
    FileSystem::RemoveValidWritePath(path);
    return 0;
}
