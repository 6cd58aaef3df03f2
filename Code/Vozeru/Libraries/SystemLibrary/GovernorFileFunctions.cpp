// The governor's file functions: folders, copies, deletion, archive files and the writable
// roots. Every path is held against the roots that scripts may read or write before anything
// is touched; files are written whole or not at all.
#include "Core/File/Archive.h"
#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Files/Files.h"
#include "Vozeru/Libraries/GovernorSystemLibrary.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <algorithm>
#include <cctype>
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

// Whether the folder lies inside the other (or is it).
bool IsInside(const Files::Beneath& folder, const Files::Beneath& other)
{
    std::string inner = folder.GetFull();
    std::string outer = other.GetFull();
    return inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

// Each entry is held to the roots on its own: a link inside the tree that leads out of the
// readable roots (or to a key file) is not copied, nor is anything written through a link in the
// destination that leads out of the writable ones; one that stays inside is followed.
bool MayCopy(const std::string& from, const std::string& to, Files::Beneath& source,
             Files::Beneath& destination)
{
    std::string ignored;
    return FileSystem::LocateReadPath(from, ignored, source) &&
           FileSystem::LocateWritePath(to, ignored, destination);
}

void CopyTree(const Files::Beneath& source, const Files::Beneath& destination, int depth)
{
    if (depth > kMaxCopyDepth)
        return;
    FileSystem::CreateDirectory(destination);
    std::vector<std::string> names;
    Files::Beneath from;
    Files::Beneath to;
    FileSystem::ListDirectory(source, "*.*", kListFiles, names);
    for (const std::string& name : names)
    {
        if (MayCopy(source.GetFull() + "/" + name, destination.GetFull() + "/" + name, from, to))
            FileSystem::CopyFile(from, to, false);
    }
    FileSystem::ListDirectory(source, "*.*", kListFolders, names);
    for (const std::string& name : names)
    {
        if (LowerCase(name) != "cvs" &&
            MayCopy(source.GetFull() + "/" + name, destination.GetFull() + "/" + name, from, to))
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
    Files::Beneath place = RequireWritablePlace(path);
    if (!FileSystem::IsDirectory(place) && !FileSystem::CreateDirectory(place))
        ScriptError("Couldn't find or make directory\nTried: %s (%s)", path.c_str(),
                    Files::GetErrorText(Files::GetLastError()).c_str());
    return 0;
}

int GovernorSystemLibrary::RemoveDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    // A link that passed the check is removed itself, not what it leads to.
    Files::Beneath reached = RequireWritablePlace(path);
    Files::Beneath itself = RequireWritablePlace(path, false);
    return PushTruth(L, FileSystem::IsDirectory(reached) && FileSystem::Delete(itself));
}

int GovernorSystemLibrary::CreateHomeDirectory(lua_State* L)
{
    CheckArgCount(1);
    std::string name = PathArgument(L, 0);
    std::string folder = name;
    if (!GetConfigBool("studio_mode", false))
        folder = FileSystem::GetHomeAliasValue() + "/" + name;
    // A relative folder is made in the current folder, which may be a root as ".".
    Files::Beneath place = RequireWritablePlace(folder);
    if (!FileSystem::IsDirectory(place) && !FileSystem::CreateDirectory(place))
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
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(destination);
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
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(destination);
    FileSystem::CopyFile(from, to, false);
    return 0;
}

int GovernorSystemLibrary::DeleteFile(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    // A link that passed the check is removed itself, not what it leads to.
    FileSystem::Delete(RequireWritablePlace(path, false));
    return 0;
}

int GovernorSystemLibrary::ArchiveFile(lua_State* L)
{
    std::string source;
    std::string target;
    PathPairArguments(L, 4, source, target);
    std::string key = TextArgument(L, 2);
    std::string description = TextArgument(L, 3);
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(target);
    WithFileErrors(kArchiveFile, target,
                   [&]
                   {
                       HandleInputStream input(FileSystem::OpenFile(from, Files::Access::Read));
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
    Files::Beneath from = RequireReadablePlace(source);
    Files::Beneath to = RequireWritablePlace(destination);
    WithFileErrors(kArchiveFile, source,
                   [&]
                   {
                       HandleInputStream input(FileSystem::OpenFile(from, Files::Access::Read));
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
