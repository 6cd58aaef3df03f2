#include "Core/File/FileSystem.h"

#include "Core/File/Encipher.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace
{
// The documents folder value is read into a buffer of this many bytes.
constexpr std::size_t kPersonalFolderValueSize = 256;
constexpr std::size_t kOSErrorTextSize = 4096;
constexpr std::size_t kCopyBlockSize = 65536;
// Deeper trees are taken for link loops.
constexpr int kMaxTreeDepth = 64;

struct State
{
    std::map<std::string, std::string> myAliases;
    std::vector<std::string> myReadRoots;
    std::vector<std::string> myWriteRoots;
    std::vector<std::string> myFoldersToMake;
};

State& GetState()
{
    static State ourState;
    return ourState;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::size_t FindLastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::string Lower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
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

bool MatchFrom(const char* name, const char* pattern)
{
    // Iterative "*" matching with one backtrack point keeps this linear-ish on long names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                        std::tolower(static_cast<unsigned char>(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool CopyTree(const std::string& source, const std::string& destination, bool overwrite, int depth)
{
    if (depth > kMaxTreeDepth)
        return false;
    if (!FileSystem::IsDirectory(destination) && !FileSystem::CreateDirectory(destination))
        return false;
    std::vector<Files::Entry> entries;
    if (!Files::ListDirectory(source, entries))
        return false;
    bool all = true;
    for (const Files::Entry& entry : entries)
    {
        std::string from = source + "/" + entry.myName;
        std::string to = destination + "/" + entry.myName;
        bool copied = entry.myIsDirectory ? CopyTree(from, to, overwrite, depth + 1)
                                          : FileSystem::CopyFile(from, to, overwrite);
        all = all && copied;
    }
    return all;
}

bool DeleteTree(const std::string& path, int depth)
{
    if (Files::RemoveFile(path))
        return true;
    if (depth <= kMaxTreeDepth)
    {
        std::vector<std::string> names;
        FileSystem::ListDirectory(path, "*.*", kListFiles | kListFolders, names);
        for (const std::string& name : names)
            DeleteTree(path + "/" + name, depth + 1);
    }
    return Files::RemoveDirectory(path);
}
} // namespace

bool FileSystem::GetDirectory(const std::string& path, std::string& out)
{
    out.clear();
    std::size_t separator = FindLastSeparator(path);
    if (separator == std::string::npos)
        return false;
    out = path.substr(0, separator);
    return true;
}

bool FileSystem::GetExtension(const std::string& path, std::string& out)
{
    out.clear();
    std::size_t dot = path.rfind('.');
    std::size_t separator = FindLastSeparator(path);
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return false;
    out = path.substr(dot + 1);
    return true;
}

bool FileSystem::GetFileTitle(const std::string& path, std::string& out)
{
    out.clear();
    if (path.empty() || IsSeparator(path.back()))
        return false;
    std::size_t separator = FindLastSeparator(path);
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::size_t dot = name.rfind('.');
    out = dot == std::string::npos ? name : name.substr(0, dot);
    return true;
}

bool FileSystem::GetFileNameWithExtension(const std::string& path, std::string& out)
{
    std::size_t separator = FindLastSeparator(path);
    out = separator == std::string::npos ? path : path.substr(separator + 1);
    return !out.empty();
}

bool FileSystem::GetDrive(const std::string& path, std::string& out)
{
    out.clear();
    if (path.find(':') != 1)
        return false;
    out = path.substr(0, 2);
    return true;
}

bool FileSystem::GetCurrentDirectory(std::string& out)
{
    std::string current = Files::GetCurrentDirectory();
    if (current.empty())
        return false;
    out = current;
    return true;
}

bool FileSystem::SetCurrentDirectory(const std::string& path)
{
    return Files::SetCurrentDirectory(path);
}

bool FileSystem::GetExecutableDirectory(std::string& out)
{
    std::string program = Files::GetExecutablePath();
    if (program.empty())
        return false;
    std::size_t separator = FindLastSeparator(program);
    out = separator == std::string::npos ? std::string() : program.substr(0, separator);
    return true;
}

bool FileSystem::GetExecutableName(std::string& out)
{
    std::string program = Files::GetExecutablePath();
    if (program.empty())
        return false;
    std::size_t separator = FindLastSeparator(program);
    out = separator == std::string::npos ? program : program.substr(separator + 1);
    return true;
}

bool FileSystem::GetApplicationDataFolder(std::string& out)
{
    std::string folder = Host::GetApplicationDataFolder();
    if (folder.empty() || !Files::MakeDirectories(folder))
        return false;
    out = folder;
    return true;
}

bool FileSystem::GetDesktopFolder(std::string& out)
{
    std::string folder = Host::GetDesktopFolder();
    if (folder.empty())
        return false;
    out = folder;
    return true;
}

bool FileSystem::GetPersonalFolder(std::string& out)
{
    std::string folder = Host::GetDocumentsFolder();
    if (folder.empty() || folder.size() >= kPersonalFolderValueSize)
        return false;
    out = folder;
    return true;
}

bool FileSystem::Exists(const std::string& path)
{
    return Files::GetInfo(path).myExists;
}

bool FileSystem::IsDirectory(const std::string& path)
{
    return Files::GetInfo(path).myIsDirectory;
}

bool FileSystem::IsFile(const std::string& path)
{
    Files::Info info = Files::GetInfo(path);
    return info.myExists && !info.myIsDirectory;
}

bool FileSystem::CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    if (!IsFile(source) || IsDirectory(destination) || (!overwrite && Exists(destination)))
        return false;
    Files::Handle in = Files::Open(source, Files::Access::Read);
    if (in == Files::kInvalidHandle)
        return false;
    // The copy appears whole or not at all.
    Files::Replacement out;
    if (!Files::BeginReplacement(destination, out))
    {
        Files::Close(in);
        return false;
    }
    auto buffer = std::make_unique<char[]>(kCopyBlockSize);
    bool ok = true;
    for (;;)
    {
        std::int64_t got = Files::Read(in, buffer.get(), kCopyBlockSize);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (Files::Write(out.myHandle, buffer.get(), got) != got)
        {
            ok = false;
            break;
        }
    }
    Files::Close(in);
    if (!ok)
    {
        Files::AbandonReplacement(out);
        return false;
    }
    return Files::CommitReplacement(out);
}

bool FileSystem::CopyDirectory(const std::string& source, const std::string& destination, bool overwrite)
{
    if (!IsDirectory(source))
        return false;
    std::string from = Files::MakeAbsolute(Files::NativePath(source));
    std::string to = Files::MakeAbsolute(Files::NativePath(destination));
    if (to == from || to.compare(0, from.size() + 1, from + "/") == 0)
        return false;
    return CopyTree(source, destination, overwrite, 0);
}

bool FileSystem::MoveFile(const std::string& source, const std::string& destination)
{
    return Files::Rename(source, destination);
}

bool FileSystem::CreateDirectory(const std::string& path)
{
    return Files::MakeDirectory(path);
}

bool FileSystem::Delete(const std::string& path)
{
    return DeleteTree(path, 0);
}

bool FileSystem::MatchesPattern(const std::string& name, const std::string& pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // "name." asks for names without an extension, as on Windows.
    if (!pattern.empty() && pattern.back() == '.' && pattern.find_first_not_of('.') != std::string::npos)
    {
        if (name.find('.') != std::string::npos)
            return false;
        return MatchFrom(name.c_str(), pattern.substr(0, pattern.size() - 1).c_str());
    }
    return MatchFrom(name.c_str(), pattern.c_str());
}

bool FileSystem::ListDirectory(const std::string& folder, const std::string& pattern, int flags,
                               std::vector<std::string>& names)
{
    names.clear();
    if (!IsDirectory(folder))
        return false;
    std::vector<Files::Entry> entries;
    if (!Files::ListDirectory(folder, entries))
        return false;
    for (const Files::Entry& entry : entries)
    {
        bool wanted = entry.myIsDirectory ? (flags & kListFolders) != 0 : (flags & kListFiles) != 0;
        if (wanted && MatchesPattern(entry.myName, pattern))
            names.push_back(entry.myName);
    }
    // Load order must not depend on the file system's own order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  std::string lowerA = Lower(a);
                  std::string lowerB = Lower(b);
                  return lowerA != lowerB ? lowerA < lowerB : a < b;
              });
    return true;
}

bool FileSystem::DefinePathAlias(const std::string& name, const std::string& value)
{
    std::string expanded;
    if (!ExpandPath(value, expanded))
        return false;
    GetState().myAliases[Lower(name)] = expanded;
    return true;
}

bool FileSystem::GetPathAlias(const std::string& name, std::string& out)
{
    const auto& aliases = GetState().myAliases;
    auto found = aliases.find(Lower(name));
    if (found == aliases.end())
    {
        out.clear();
        return false;
    }
    out = found->second;
    return true;
}

bool FileSystem::ExpandPath(const std::string& path, std::string& out)
{
    std::string result;
    std::size_t at = 0;
    for (;;)
    {
        std::size_t open = path.find('%', at);
        if (open == std::string::npos)
        {
            result.append(path, at, std::string::npos);
            out = result;
            return true;
        }
        result.append(path, at, open - at);
        std::size_t close = path.find('%', open + 1);
        std::string value;
        if (close == std::string::npos || !GetPathAlias(path.substr(open + 1, close - open - 1), value))
        {
            out.clear();
            return false;
        }
        result += value;
        at = close + 1;
    }
}

bool FileSystem::GetFullPath(const std::string& path, std::string& out)
{
    std::string expanded;
    if (!ExpandPath(path, expanded))
    {
        out.clear();
        return false;
    }
    std::string full = Files::MakeAbsolute(expanded);
    if (full.size() > kMaxPathLength)
    {
        out.clear();
        return false;
    }
    out = full;
    return true;
}

void FileSystem::GetPathAliases(std::map<std::string, std::string>& table)
{
    table = GetState().myAliases;
}

std::string FileSystem::GetHomeAliasValue()
{
    std::string home;
    GetPathAlias("HOME", home);
    return home;
}

bool FileSystem::AddValidReadPath(const std::string& root)
{
    return AddRoot(GetState().myReadRoots, root);
}

bool FileSystem::AddValidWritePath(const std::string& root)
{
    return AddRoot(GetState().myWriteRoots, root);
}

void FileSystem::RemoveValidReadPath(const std::string& root)
{
    RemoveRoot(GetState().myReadRoots, root);
}

void FileSystem::RemoveValidWritePath(const std::string& root)
{
    RemoveRoot(GetState().myWriteRoots, root);
}

bool FileSystem::CheckReadPath(const std::string& path, std::string& error, std::string* real)
{
    return CheckPathAllowed(path, GetState().myReadRoots, "source", error, real);
}

bool FileSystem::CheckWritePath(const std::string& path, std::string& error, std::string* real)
{
    return CheckPathAllowed(path, GetState().myWriteRoots, "destination", error, real);
}

namespace
{
std::string OutsideMessage(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Must be in a subdir of allowed " + kind +
           " paths.";
}

std::string RepositioningMessage(const char* kind, const std::string& path)
{
    return std::string("Invalid ") + kind + " " + path + ": Directory repostitioning not permitted.";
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

// The private key (and its public twin) decipher every script: no script path reaches them.
bool IsKeyFile(const std::string& real)
{
    std::string key = GetKeyFileName();
    for (const std::string& name : {key, key + ".pub"})
    {
        std::string keyReal = Files::RealPath(name);
        if (!keyReal.empty() && keyReal == real)
            return true;
    }
    return false;
}
} // namespace

bool FileSystem::CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                  const char* kind, std::string& error)
{
    return CheckPathAllowed(path, roots, kind, error, nullptr);
}

void FileSystem::MakeOnFirstWrite(const std::string& folder)
{
    std::vector<std::string>& pending = GetState().myFoldersToMake;
    if (!IsDirectory(folder) && std::find(pending.begin(), pending.end(), folder) == pending.end())
        pending.push_back(folder);
}

bool FileSystem::CanBeMade(const std::string& folder)
{
    std::string at = Files::MakeAbsolute(folder);
    while (!at.empty() && !Exists(at))
    {
        std::size_t separator = FindLastSeparator(at);
        at = separator == std::string::npos || separator == 0 ? std::string("/") : at.substr(0, separator);
    }
    return IsDirectory(at.empty() ? std::string("/") : at);
}

namespace
{
// The folders waiting for their first write that the destination lies in, made now.
void MakeFoldersFor(const std::string& path)
{
    std::vector<std::string>& pending = GetState().myFoldersToMake;
    std::string full = Files::MakeAbsolute(path);
    for (auto folder = pending.begin(); folder != pending.end();)
    {
        if (IsInsideOrEqual(full, Files::MakeAbsolute(*folder)) &&
            full.size() > Files::MakeAbsolute(*folder).size())
        {
            Files::MakeDirectories(*folder);
            folder = pending.erase(folder);
        }
        else
            ++folder;
    }
}
} // namespace

bool FileSystem::CheckPathAllowed(const std::string& path, const std::vector<std::string>& roots,
                                  const char* kind, std::string& error, std::string* real)
{
    if (Repositions(path, roots))
    {
        error = RepositioningMessage(kind, path);
        return false;
    }
    if (std::strcmp(kind, "destination") == 0 && !GetState().myFoldersToMake.empty())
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
    std::string reached =
        path.empty() || path.find('\0') != std::string::npos ? std::string() : Files::RealPath(path, mayList);
    bool writing = std::strcmp(kind, "destination") == 0;
    bool inside = false;
    for (const std::string& rootReal : realRoots)
    {
        if (reached.empty() || rootReal.empty() || !IsInsideOrEqual(reached, rootReal))
            continue;
        // A root itself is no destination: it is neither replaced nor removed by a script.
        if (writing && reached == rootReal)
            continue;
        inside = true;
        break;
    }
    if (!inside || IsKeyFile(reached))
    {
        error = OutsideMessage(kind, path);
        return false;
    }
    if (real)
        *real = reached;
    return true;
}

const std::vector<std::string>& FileSystem::GetValidReadPaths()
{
    return GetState().myReadRoots;
}

const std::vector<std::string>& FileSystem::GetValidWritePaths()
{
    return GetState().myWriteRoots;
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

void FileSystem::ResetForTesting()
{
    GetState() = State();
}

const char* FormatOSError(int code)
{
    thread_local char ourBuffer[kOSErrorTextSize];
    std::string text = Files::GetErrorText(code);
    if (text.empty())
        text = "(error " + std::to_string(code) + ")";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::size_t length = std::min(text.size(), kOSErrorTextSize - 1);
    std::memcpy(ourBuffer, text.data(), length);
    ourBuffer[length] = '\0';
    return ourBuffer;
}

const char* FormatOSError()
{
    return FormatOSError(Files::GetLastError());
}
