// The governor's file functions: folders, copies, deletion, archive files and the writable
// roots. Every path is held against the roots that scripts may read or write before anything
// is touched; files are written whole or not at all.
#include "Core/File/Archive.h"
#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/GovernorSystemLibrary.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace
{
constexpr int kCopyBlockSize = 65536;
constexpr const char* kArchiveFile = "Archive file";
// Deeper folder trees (a link that leads back up, say) are not copied further.
constexpr int kMaxCopyDepth = 100;

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the folder lies inside the other (or is it), by their absolute forms.
bool IsInside(const std::string& folder, const std::string& other)
{
    std::string inner = Files::MakeAbsolute(folder);
    std::string outer = Files::MakeAbsolute(other);
    return inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

// Each entry is held to the roots on its own: a link inside the tree that leads out of the
// readable roots (or a key file) is not copied, nor is anything written through a link in the
// destination that leads out of the writable ones.
bool MayCopy(const std::string& from, const std::string& to)
{
    std::string ignored;
    return FileSystem::CheckReadPath(from, ignored) && FileSystem::CheckWritePath(to, ignored);
}

void CopyTree(const std::string& source, const std::string& destination, int depth)
{
    if (depth > kMaxCopyDepth)
        return;
    FileSystem::CreateDirectory(destination);
    std::vector<std::string> names;
    FileSystem::ListDirectory(source, "*.*", kListFiles, names);
    for (const std::string& name : names)
    {
        std::string from = source + "/" + name;
        std::string to = destination + "/" + name;
        if (MayCopy(from, to))
            FileSystem::CopyFile(from, to, false);
    }
    FileSystem::ListDirectory(source, "*.*", kListFolders, names);
    for (const std::string& name : names)
    {
        std::string from = source + "/" + name;
        std::string to = destination + "/" + name;
        if (LowerCase(name) != "cvs" && MayCopy(from, to))
            CopyTree(from, to, depth + 1);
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
    std::string real = RequireWritablePath(path);
    if (!FileSystem::IsDirectory(real) && !FileSystem::CreateDirectory(real))
        ScriptError("Couldn't find or make directory\nTried: %s (%s)", path.c_str(),
                    Files::GetErrorText(Files::GetLastError()).c_str());
    return 0;
}

int GovernorSystemLibrary::RemoveDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    // A link that passed the check is removed itself, not what it leads to.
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
    std::string real = RequireWritablePath(folder);
    if (!FileSystem::IsDirectory(real) && !FileSystem::CreateDirectory(real))
        ScriptError("Couldn't find or make home data directory\nTried: %s (%s)", folder.c_str(),
                    Files::GetErrorText(Files::GetLastError()).c_str());
    lua_pushlstring(L, folder.data(), folder.size());
    return 1;
}

int GovernorSystemLibrary::CopyDirectory(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    IntArgument(L, 2);
    std::string from = RequireReadablePath(source);
    std::string to = RequireWritablePath(destination);
    // A copy into the folder itself would copy its own copy again at every level.
    if (!FileSystem::IsDirectory(from) || IsInside(to, from))
        return 0;
    CopyTree(from, to, 0);
    return 0;
}

int GovernorSystemLibrary::Copy(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    IntArgument(L, 2);
    std::string from = RequireReadablePath(source);
    std::string to = RequireWritablePath(destination);
    FileSystem::CopyFile(from, to, false);
    return 0;
}

int GovernorSystemLibrary::DeleteFile(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    // A link that passed the check is removed itself, not what it leads to.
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
    std::string from = RequireReadablePath(source);
    std::string to = RequireWritablePath(target);
    WithFileErrors(kArchiveFile, target,
                   [&]
                   {
                       std::ifstream input(from, std::ios::in | std::ios::binary);
                       if (!input)
                           ThrowException("Unable to open file '%s': %s", source.c_str(),
                                          Files::GetErrorText(Files::GetLastError()).c_str());
                       FileSaver saver(to);
                       Archive archive(saver.GetStream(), key, description);
                       std::vector<char> block(kCopyBlockSize);
                       while (input)
                       {
                           input.read(block.data(), kCopyBlockSize);
                           if (input.gcount() > 0)
                               archive.Write(block.data(), static_cast<int>(input.gcount()));
                       }
                       if (input.bad())
                           ThrowException("Error reading from file '%s'", source.c_str());
                       archive.Finish();
                       saver.Commit();
                   });
    return 0;
}

int GovernorSystemLibrary::UnarchiveFile(lua_State* L)
{
    std::string source;
    std::string destination;
    PathPairArguments(L, 3, source, destination);
    std::string key = TextArgument(L, 2);
    std::string from = RequireReadablePath(source);
    std::string to = RequireWritablePath(destination);
    WithFileErrors(kArchiveFile, source,
                   [&]
                   {
                       std::ifstream input(from, std::ios::in | std::ios::binary);
                       if (!input)
                           ThrowException("cannot be opened: %s",
                                          Files::GetErrorText(Files::GetLastError()).c_str());
                       Archive archive(input, key);
                       FileSaver saver(to);
                       std::vector<char> block(kCopyBlockSize);
                       for (;;)
                       {
                           int got = archive.ReadExact(block.data(), kCopyBlockSize, false);
                           saver.GetStream().write(block.data(), got);
                           if (got < kCopyBlockSize)
                               break;
                       }
                       saver.Commit();
                   });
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
    // A root may be removed by its own name, which is no destination of a file itself.
    const std::vector<std::string>& roots = FileSystem::GetValidWritePaths();
    if (std::find(roots.begin(), roots.end(), path) == roots.end())
        RequireWritablePath(path);
    FileSystem::RemoveValidWritePath(path);
    return 0;
}
