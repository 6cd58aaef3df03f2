// The roots that script paths are confined to, and the check of every path a script gives.
#include "Core/File/FileSystem.h"

#include "Core/File/Encipher.h"
#include "Core/File/Settings.h"
#include "Core/Foundation/Config.h"
#include "Platform/Host/Host.h"

#include <algorithm>
#include <cstring>

namespace
{
struct Roots
{
    std::vector<std::string> myRead;
    std::vector<std::string> myWrite;
    std::vector<std::string> myFoldersToMake;
};

Roots& GetRoots()
{
    static Roots ourRoots;
    return ourRoots;
}

bool AddRoot(std::vector<std::string>& roots, const std::string& root)
{
    std::string drive;
    if (root.empty() || FileSystem::GetDrive(root, drive))
        return false;
    if (std::find(roots.begin(), roots.end(), root) == roots.end())
        roots.push_back(root);
    return true;
}

void RemoveRoot(std::vector<std::string>& roots, const std::string& root)
{
    auto found = std::find(roots.begin(), roots.end(), root);
    if (found != roots.end())
        roots.erase(found);
}

std::string OutsideMessage(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Must be in a subdir of allowed " + kind +
           " paths.";
}

std::string RepositioningMessage(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Directory repostitioning not permitted.";
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsInsideOrEqual(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Whether the path, as written, moves about with ".." or names a drive: in the part after the
// root that it begins with, or anywhere in a path that begins with none (a relative one).
bool Repositions(const std::string& path, const std::vector<std::string>& roots)
{
    std::string rest = path;
    for (const std::string& root : roots)
    {
        if (root.empty() || path.compare(0, root.size(), root) != 0)
            continue;
        if (path.size() == root.size() || IsSeparator(path[root.size()]) || IsSeparator(root.back()))
        {
            rest = path.substr(root.size());
            break;
        }
    }
    if (rest.size() == path.size() && !path.empty() && IsSeparator(path[0]))
        return false;
    return rest.find(':') != std::string::npos || rest.find("..") != std::string::npos;
}

// The private key (and its public twin) decipher every script, and the studio token lets a
// connection run scripts with the user's rights: no script path reaches them, by any name, hard
// links included.
std::vector<std::string> ProtectedFileNames()
{
    std::string key = GetKeyFileName();
    std::vector<std::string> names{key, key + ".pub"};
    // Asked of the system each time, as the key's name is: nothing here makes the folder.
    std::string data = Host::GetApplicationDataFolder();
    if (!data.empty())
        names.push_back(data + "/" + kProductFolderName + "/" + kStudioTokenFileName);
    return names;
}

bool IsKeyFile(const std::string& real)
{
    for (const std::string& name : ProtectedFileNames())
    {
        std::string keyReal = Files::RealPath(name);
        if (!keyReal.empty() && keyReal == real)
            return true;
    }
    Files::FileId id;
    if (!Files::GetFileId(real, id))
        return false;
    std::vector<Files::FileId> keys = FileSystem::GetKeyFileIds();
    return std::find(keys.begin(), keys.end(), id) != keys.end();
}

// The first root, of their real folders, that holds the path (and, for a destination, is not it).
bool FindPlace(const std::string& reached, const std::vector<std::string>& realRoots, bool writing,
               Files::Beneath& place)
{
    if (reached.empty())
        return false;
    for (const std::string& rootReal : realRoots)
    {
        if (rootReal.empty() || !IsInsideOrEqual(reached, rootReal))
            continue;
        // A root itself is no destination: it is neither replaced nor removed by a script.
        if (writing && reached == rootReal)
            continue;
        place.myFolder = rootReal;
        place.myRest = reached.size() == rootReal.size()
                           ? std::string()
                           : reached.substr(rootReal == "/" ? 1 : rootReal.size() + 1);
        return true;
    }
    return false;
}

// The folders waiting for their first write that the destination lies in, made now.
void MakeFoldersFor(const std::string& path)
{
    std::vector<std::string>& pending = GetRoots().myFoldersToMake;
    std::string full = Files::MakeAbsolute(path);
    for (auto folder = pending.begin(); folder != pending.end();)
    {
        std::string folderFull = Files::MakeAbsolute(*folder);
        if (IsInsideOrEqual(full, folderFull) && full.size() > folderFull.size())
        {
            Files::MakeDirectories(*folder);
            folder = pending.erase(folder);
        }
        else
            ++folder;
    }
}

bool Locate(const std::string& path, const std::vector<std::string>& roots, const char* kind,
            std::string& error, Files::Beneath& place, bool followLastLink)
{
    if (Repositions(path, roots))
    {
        error = RepositioningMessage(kind, path);
        return false;
    }
    bool writing = std::strcmp(kind, "destination") == 0;
    if (writing && !GetRoots().myFoldersToMake.empty())
        MakeFoldersFor(path);
    std::vector<std::string> realRoots;
    for (const std::string& root : roots)
        realRoots.push_back(root.empty() ? std::string() : Files::RealPath(root));
    // Names are looked up without regard to case only in folders that can hold a root's files:
    // a folder outside every root is never listed.
    auto mayList = [&realRoots](const std::string& folder)
    {
        return std::any_of(realRoots.begin(), realRoots.end(),
                           [&folder](const std::string& root) {
                               return !root.empty() &&
                                      (IsInsideOrEqual(folder, root) || IsInsideOrEqual(root, folder));
                           });
    };
    // What counts is what an open of the path reaches, links and all, not its text.
    bool usable = !path.empty() && path.find('\0') == std::string::npos;
    std::string reached = usable ? Files::RealPath(path, mayList) : std::string();
    bool found = FindPlace(reached, realRoots, writing, place) && !IsKeyFile(reached);
    if (found && !followLastLink)
        found = FindPlace(Files::RealPath(path, mayList, false), realRoots, writing, place);
    if (!found)
    {
        error = OutsideMessage(kind, path);
        return false;
    }
    return true;
}
} // namespace

bool FileSystem::AddValidReadPath(const std::string& root)
{
    return AddRoot(GetRoots().myRead, root);
}

bool FileSystem::AddValidWritePath(const std::string& root)
{
    return AddRoot(GetRoots().myWrite, root);
}

void FileSystem::RemoveValidReadPath(const std::string& root)
{
    RemoveRoot(GetRoots().myRead, root);
}

void FileSystem::RemoveValidWritePath(const std::string& root)
{
    RemoveRoot(GetRoots().myWrite, root);
}

bool FileSystem::CheckReadPath(const std::string& path, std::string& error, std::string* real)
{
    return CheckPathAllowed(path, GetRoots().myRead, "source", error, real);
}

bool FileSystem::CheckWritePath(const std::string& path, std::string& error, std::string* real)
{
    NoteFilesMayChange();
    return CheckPathAllowed(path, GetRoots().myWrite, "destination", error, real);
}

bool FileSystem::LocateReadPath(const std::string& path, std::string& error, Files::Beneath& place)
{
    return Locate(path, GetRoots().myRead, "source", error, place, true);
}

bool FileSystem::LocateWritePath(const std::string& path, std::string& error, Files::Beneath& place,
                                 bool followLastLink)
{
    NoteFilesMayChange();
    return Locate(path, GetRoots().myWrite, "destination", error, place, followLastLink);
}

bool FileSystem::CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                  const char* kind, std::string& error)
{
    return CheckPathAllowed(path, roots, kind, error, nullptr);
}

bool FileSystem::CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                  const char* kind, std::string& error, std::string* real)
{
    Files::Beneath place;
    if (!Locate(path, roots, kind, error, place, true))
        return false;
    if (real)
        *real = place.GetFull();
    return true;
}

std::vector<Files::FileId> FileSystem::GetKeyFileIds()
{
    std::vector<Files::FileId> ids;
    for (const std::string& name : ProtectedFileNames())
    {
        Files::FileId id;
        if (Files::GetFileId(name, id))
            ids.push_back(id);
    }
    return ids;
}

Files::Handle FileSystem::OpenFile(const Files::Beneath& place, Files::Access access)
{
    return Files::Open(place, access, GetKeyFileIds());
}

void FileSystem::MakeOnFirstWrite(const std::string& folder)
{
    std::vector<std::string>& pending = GetRoots().myFoldersToMake;
    if (!IsDirectory(folder) && std::find(pending.begin(), pending.end(), folder) == pending.end())
        pending.push_back(folder);
}

bool FileSystem::CanBeMade(const std::string& folder)
{
    std::string at = Files::MakeAbsolute(folder);
    while (!at.empty() && !Exists(at))
    {
        std::size_t separator = at.find_last_of("\\/");
        at = separator == std::string::npos || separator == 0 ? std::string("/") : at.substr(0, separator);
    }
    return IsDirectory(at.empty() ? std::string("/") : at);
}

const std::vector<std::string>& FileSystem::GetValidReadPaths()
{
    return GetRoots().myRead;
}

const std::vector<std::string>& FileSystem::GetValidWritePaths()
{
    return GetRoots().myWrite;
}

void FileSystem::AddStartupRoots()
{
    std::string root;
    if (GetPathAlias("ROOT", root))
        AddValidReadPath(root);
    // The studio roots are granted only on request; of them "C:/" names nothing here.
    if (GetConfigBool("studio_mode", false))
    {
        if (!root.empty())
            AddValidWritePath(root);
        AddValidReadPath(".");
        AddValidWritePath(".");
    }
    for (const char* name : {"HOME", "EXPORT"})
    {
        std::string value;
        if (GetPathAlias(name, value))
        {
            AddValidReadPath(value);
            AddValidWritePath(value);
        }
    }
}

void FileSystem::ForgetRoots()
{
    GetRoots() = Roots();
}
