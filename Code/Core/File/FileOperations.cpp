// Files and folders: queries, copies, removal and listings, both of paths as given and of places
// that a script's path was checked to reach (opened in one step, see Files::Beneath).
#include "Core/File/FileSystem.h"

#include "Platform/Files/Files.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace
{
constexpr std::size_t kCopyBlockSize = 65536;
// Deeper trees are taken for link loops.
constexpr int kMaxTreeDepth = 64;

// Folds case for ordering names in ListNames; the caller's string is left as it was.
std::string Lower(const std::string& text)
{
    std::string result = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Matches the whole name, ignoring case. With "*.txt" and "a.b.txt", the star first takes nothing,
// then "a"; ".b" fails against ".t", so the star grows to "a.b" and ".txt" fits the rest.
bool MatchFrom(const char* name, const char* pattern)
{
    // Iterative "*" matching with one backtrack point keeps this linear-ish on long names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            // A star first stands for no characters at all. A later star replaces this backtrack
            // point, so earlier ones are not tried again.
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
            // On a mismatch the latest star takes one more character, and the pattern after it is
            // tried afresh from there.
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    // The name is used up, so only stars, which may stand for nothing, can be left: "a*" matches
    // "a", but "a?" does not.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// The two overloads let DeleteTree step into a folder in the same way for plain paths and for
// Beneath places.
std::string Child(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

Files::Beneath Child(const Files::Beneath& folder, const std::string& name)
{
    // An empty rest means the folder itself, so the name stands alone; joining it regardless would
    // give "/name" instead of "name".
    return {folder.myFolder, folder.myRest.empty() ? name : folder.myRest + "/" + name};
}

Files::Handle OpenSource(const std::string& path)
{
    return Files::Open(path, Files::Access::Read);
}

Files::Handle OpenSource(const Files::Beneath& place)
{
    return FileSystem::OpenFile(place, Files::Access::Read);
}

bool BeginCopy(const std::string& path, Files::Replacement& out)
{
    return Files::BeginReplacement(path, out);
}

// Hands over the key files' ids so that a key file is not replaced; the plain path overload passes
// no such list.
bool BeginCopy(const Files::Beneath& place, Files::Replacement& out)
{
    return Files::BeginReplacement(place, out, FileSystem::GetKeyFileIds());
}

// False both for a missing path and for a directory. One GetInfo call supplies both answers, so
// they describe the same moment.
template <class Place>
bool IsFileAt(const Place& place)
{
    Files::Info info = Files::GetInfo(place);
    return info.myExists && !info.myIsDirectory;
}

// Shared by both CopyFile overloads; the argument type selects the OpenSource and BeginCopy used.
// It returns false before opening anything when the source is no file, the destination is a
// folder, or it exists and overwrite is false.
template <class Place>
bool CopyBetween(const Place& source, const Place& destination, bool overwrite)
{
    if (!IsFileAt(source) || Files::GetInfo(destination).myIsDirectory ||
        (!overwrite && Files::GetInfo(destination).myExists))
        return false;
    Files::Handle in = OpenSource(source);
    if (in == Files::kInvalidHandle)
        return false;
    // The copy appears whole or not at all.
    Files::Replacement out;
    if (!BeginCopy(destination, out))
    {
        Files::Close(in);
        return false;
    }
    auto buffer = std::make_unique<char[]>(kCopyBlockSize);
    bool ok = true;
    // Zero from Read ends the copy and a negative count marks it failed. With full reads, 150000
    // bytes go as 65536, 65536 and 18928, then a read of 0 ends the loop.
    for (;;)
    {
        std::int64_t got = Files::Read(in, buffer.get(), kCopyBlockSize);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        // A short write counts as a failure, since going on would leave a gap in the copy.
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

template <class Place>
bool ListNames(const Place& folder, const std::string& pattern, int flags, std::vector<std::string>& names)
{
    // Cleared first, so a failed listing leaves no old names. An existing folder in which nothing
    // matches still gives true, with an empty list.
    names.clear();
    if (!Files::GetInfo(folder).myIsDirectory)
        return false;
    std::vector<Files::Entry> entries;
    if (!Files::ListDirectory(folder, entries))
        return false;
    for (const Files::Entry& entry : entries)
    {
        bool wanted = entry.myIsDirectory ? (flags & kListFolders) != 0 : (flags & kListFiles) != 0;
        if (wanted && FileSystem::MatchesPattern(entry.myName, pattern))
            names.push_back(entry.myName);
    }
    // Load order must not depend on the file system's own order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  // Names that differ only in case are ordered by their bytes, because std::sort
                  // does not keep equal elements in order: "b", "a", "A" becomes "A", "a", "b".
                  std::string lowerA = Lower(a);
                  std::string lowerB = Lower(b);
                  return lowerA != lowerB ? lowerA < lowerB : a < b;
              });
    return true;
}

// A link is removed itself, never what it leads to.
template <class Place>
bool DeleteTree(const Place& path, int depth)
{
    // Tried before any listing, so the contents are looked at only when the path could not be
    // removed as a file.
    if (Files::RemoveFile(path))
        return true;
    if (depth <= kMaxTreeDepth)
    {
        std::vector<std::string> names;
        // "*.*" takes names without a dot too, by MatchesPattern's shortcut. If the listing fails,
        // names is empty and only the folder removal below is tried.
        ListNames(path, "*.*", kListFiles | kListFolders, names);
        for (const std::string& name : names)
            DeleteTree(Child(path, name), depth + 1);
    }
    // Runs after the children, whose results are not collected: this call alone decides what is
    // returned.
    return Files::RemoveDirectory(path);
}

// Merges into a destination that already exists. A failed entry does not stop the others, so false
// can mean that part of the tree was copied.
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
        // The copy is made before this line, so a false "all" cannot short-circuit the entries
        // that follow.
        all = all && copied;
    }
    return all;
}

} // namespace

bool FileSystem::Exists(const std::string& path)
{
    return Files::GetInfo(path).myExists;
}

bool FileSystem::Exists(const Files::Beneath& place)
{
    return Files::GetInfo(place).myExists;
}

bool FileSystem::IsDirectory(const std::string& path)
{
    return Files::GetInfo(path).myIsDirectory;
}

bool FileSystem::IsDirectory(const Files::Beneath& place)
{
    return Files::GetInfo(place).myIsDirectory;
}

bool FileSystem::IsFile(const std::string& path)
{
    return IsFileAt(path);
}

bool FileSystem::CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    return CopyBetween(source, destination, overwrite);
}

bool FileSystem::CopyFile(const Files::Beneath& source, const Files::Beneath& destination, bool overwrite)
{
    return CopyBetween(source, destination, overwrite);
}

bool FileSystem::CopyDirectory(const std::string& source, const std::string& destination, bool overwrite)
{
    if (!IsDirectory(source))
        return false;
    // Both paths are made absolute so that a relative and a full spelling of one folder compare
    // equal. The copy itself uses the paths as given.
    std::string from = Files::MakeAbsolute(Files::NativePath(source));
    std::string to = Files::MakeAbsolute(Files::NativePath(destination));
    // A copy into the source would meet its own output. The added "/" limits this to real
    // subfolders: from "/a/b", "/a/b/c" is refused but "/a/bc" is allowed.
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

bool FileSystem::CreateDirectory(const Files::Beneath& place)
{
    return Files::MakeDirectory(place);
}

bool FileSystem::Delete(const std::string& path)
{
    return DeleteTree(path, 0);
}

bool FileSystem::Delete(const Files::Beneath& place)
{
    return DeleteTree(place, 0);
}

bool FileSystem::MatchesPattern(const std::string& name, const std::string& pattern)
{
    // Without this shortcut "*.*" would demand a dot and miss names such as "readme".
    if (pattern == "*.*" || pattern == "*")
        return true;
    // "name." asks for names without an extension, as on Windows.
    if (!pattern.empty() && pattern.back() == '.' && pattern.find_first_not_of('.') != std::string::npos)
    {
        if (name.find('.') != std::string::npos)
            return false;
        // The closing dot is dropped before matching, so "read*." finds "readme" but not
        // "readme.txt". A pattern of dots alone does not get here and is matched literally.
        return MatchFrom(name.c_str(), pattern.substr(0, pattern.size() - 1).c_str());
    }
    return MatchFrom(name.c_str(), pattern.c_str());
}

bool FileSystem::ListDirectory(const std::string& folder, const std::string& pattern, int flags,
                               std::vector<std::string>& names)
{
    return ListNames(folder, pattern, flags, names);
}

bool FileSystem::ListDirectory(const Files::Beneath& folder, const std::string& pattern, int flags,
                               std::vector<std::string>& names)
{
    return ListNames(folder, pattern, flags, names);
}
