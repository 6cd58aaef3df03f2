/*
 * Carries out file operations through POSIX calls, accepting either separator and names whose case
 * differs from the disk. Calls that take a path usually pass it through Resolve, which tries it as
 * written and only then walks it, asking FindFolded for a component that is missing. FindFolded
 * keeps folder listings in one shared table under a mutex and reuses a listing while the folder's
 * stamp is unchanged. RealPath makes its own walk with the same lookup, because it must also
 * expand symbolic links.
 */
#include "Platform/Files/Files.h"

#include "Platform/Files/FilesInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits.h>
#include <mutex>
#include <unordered_map>

namespace Files
{
namespace
{
// A backslash is an ordinary character in a POSIX name, so a file whose name really holds one
// cannot be reached through a path converted here.
std::string WithSlashes(const std::string& path)
{
    std::string result = path;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

bool ExistsExactly(const std::string& path)
{
    struct stat info;
    // lstat looks at a link itself, so a dangling link counts as existing and its name is kept as
    // written.
    return lstat(path.c_str(), &info) == 0;
}

// ASCII letters folded, as strcasecmp folds them in the C locale.
std::string Folded(const char* name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// A folder's entries by their folded names, each with the byte-wise smallest of its spellings,
// remembered with the folder's stamp, so that looking a name up again costs one stat of the
// folder instead of a listing.
struct FolderListing
{
    // Taken before the folder is read, so a change during the listing leaves an old stamp here and
    // the next lookup lists again.
    FolderStamp myStamp;
    std::unordered_map<std::string, std::string> myNames;
};

// Folders with more entries than this are listed each time; more folders than this forget all.
constexpr std::size_t kMaxRememberedEntries = 50'000;
constexpr std::size_t kMaxRememberedFolders = 512;

// Guards ourListings. FindFolded holds it while reading a folder too, so lookups in other threads
// wait for that.
std::mutex ourListingsLock;
std::unordered_map<std::string, FolderListing> ourListings;

bool ListFolded(const std::string& folder, std::unordered_map<std::string, std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir))
    {
        // try_emplace keeps the first spelling under a key, and a later one takes over only when
        // it sorts lower: of "Readme" and "README", both under "readme", "README" stays in either
        // order, since 'E' (69) is below 'e' (101).
        auto [at, added] = names.try_emplace(Folded(entry->d_name), entry->d_name);
        if (!added && std::strcmp(entry->d_name, at->second.c_str()) < 0)
            at->second = entry->d_name;
    }
    closedir(dir);
    return true;
}

// The folder's entry whose name equals the wanted one without regard to case; the
// byte-wise smallest such name when several differ only in case, so the choice is stable.
bool FindFolded(const std::string& given, const std::string& wanted, std::string& found)
{
    // Resolve passes an empty prefix for the first component of a relative path. The table is
    // keyed by this text, so after a change of the current folder one key can mean another folder;
    // the device and inode in the stamp tell them apart.
    const std::string folder = given.empty() ? "." : given;
    const FolderStamp stamp = GetFolderStamp(folder);
    if (!stamp.myExists)
        return false;
    const std::string key = Folded(wanted.c_str());
    auto pick = [&](const std::unordered_map<std::string, std::string>& names)
    {
        auto name = names.find(key);
        if (name == names.end())
            return false;
        found = name->second;
        return true;
    };
    std::lock_guard<std::mutex> hold(ourListingsLock);
    auto remembered = ourListings.find(folder);
    if (remembered != ourListings.end() && remembered->second.myStamp == stamp)
        return pick(remembered->second.myNames);
    FolderListing listing;
    if (!ListFolded(folder, listing.myNames))
        return false;
    // A stamp this fresh could survive another change unaltered, so the names serve this one
    // lookup and the outdated listing is dropped.
    if (IsRecent(stamp) || listing.myNames.size() > kMaxRememberedEntries)
    {
        if (remembered != ourListings.end())
            ourListings.erase(remembered);
        return pick(listing.myNames);
    }
    // Clearing invalidates the iterator found above, which must not be used from here on.
    if (ourListings.size() >= kMaxRememberedFolders)
        ourListings.clear();
    listing.myStamp = stamp;
    // The listing has been moved into the table, so the name is picked from the stored one, still
    // under the lock.
    return pick(ourListings.insert_or_assign(folder, std::move(listing)).first->second.myNames);
}

// Walks the components, keeping each that exists as written and folding the case of
// those that do not; once a component is found in neither form the rest stays as
// given (a file about to be created).
std::string Resolve(const std::string& given)
{
    std::string path = WithSlashes(given);
    // A path that exists as written costs one lstat and is not walked. An empty path stays empty,
    // which callers test for.
    if (path.empty() || ExistsExactly(path))
        return path;

    std::string resolved;
    std::size_t start = 0;
    if (path[0] == '/')
    {
        resolved = "/";
        start = 1;
    }
    // With only "/data" on disk, "/Data/New/a.txt" becomes "/data/New/a.txt": "Data" folds to
    // "data", "New" is found in neither form and sets this flag, and "a.txt" is appended without a
    // lookup.
    bool lost = false;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        bool last = end == path.size();

        // Empty components, from doubled or trailing slashes, and the dot names are copied through
        // for the system to interpret.
        if (!lost && !component.empty() && component != "." && component != "..")
        {
            std::string candidate = resolved + component;
            if (!ExistsExactly(candidate))
            {
                std::string folded;
                if (FindFolded(resolved, component, folded))
                    component = folded;
                else
                    lost = true;
            }
        }
        resolved += component;
        if (!last)
            resolved += '/';
        start = end + 1;
    }
    return resolved;
}

// More links than this on one path are taken for a circle, as the system itself does.
constexpr int kMaxLinkHops = 40;

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". Whether the path began at the root is
// lost, and the caller has to check that itself.
std::deque<std::string> SplitComponents(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The root is its own parent, so ".." cannot climb above it: "/a/b" gives "/a", while "/a" and "/"
// both give "/".
std::string ParentOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Open by path has no refused files to check first, so the open call itself may empty the file.
// The negative value for an unknown access is passed on for Open to reject.
int ToFlags(Access access)
{
    int flags = Internal::FlagsWithoutTruncation(access);
    return flags < 0 || !Internal::Truncates(access) ? flags : flags | O_TRUNC;
}
} // namespace

std::string NativePath(const std::string& path)
{
    return Resolve(path);
}

Handle Open(const std::string& path, Access access)
{
    int flags = ToFlags(access);
    if (flags < 0 || path.empty())
        return kInvalidHandle;
    std::string native = Resolve(path);
    int handle = open(native.c_str(), flags | O_CLOEXEC, 0644);
    if (handle < 0)
        return kInvalidHandle;
    // A read-only open of a folder succeeds, so folders are turned away here. errno is set after
    // close, which could overwrite it.
    struct stat info;
    if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))
    {
        close(handle);
        errno = EISDIR;
        return kInvalidHandle;
    }
    return handle;
}

// Repeats short reads until the count is filled or the file ends, so a smaller result means the
// end was reached. An error after some bytes still gives -1, although the file position has moved
// past them.
std::int64_t Read(Handle handle, void* buffer, std::int64_t count)
{
    std::int64_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count)
    {
        ssize_t got = read(handle, bytes + total, static_cast<std::size_t>(count - total));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// The system may take fewer bytes than offered, so the remainder is offered again. After -1, part
// of the data may already be in the file.
std::int64_t Write(Handle handle, const void* buffer, std::int64_t count)
{
    std::int64_t total = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (total < count)
    {
        ssize_t put = write(handle, bytes + total, static_cast<std::size_t>(count - total));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        total += put;
    }
    return total;
}

std::int64_t Seek(Handle handle, std::int64_t offset, SeekFrom from)
{
    int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    return lseek(handle, static_cast<off_t>(offset), whence);
}

std::int64_t GetSize(Handle handle)
{
    struct stat info;
    if (fstat(handle, &info) != 0)
        return -1;
    return info.st_size;
}

void Close(Handle handle)
{
    if (handle != kInvalidHandle)
        close(handle);
}

std::FILE* OpenStream(const std::string& path, const char* mode)
{
    if (path.empty())
        return nullptr;
    std::string native = Resolve(path);
    struct stat info;
    // fopen can open a folder for reading and let only the reads fail, so folders are refused
    // beforehand.
    if (stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return nullptr;
    return std::fopen(native.c_str(), mode);
}

Info GetInfo(const std::string& path)
{
    Info result;
    struct stat info;
    // stat follows links, so a link is described by what it leads to and a dangling one is
    // reported as not existing.
    if (path.empty() || stat(Resolve(path).c_str(), &info) != 0)
        return result;
    result.myExists = true;
    result.myIsDirectory = S_ISDIR(info.st_mode);
    result.mySize = info.st_size;
    return result;
}

FolderStamp GetFolderStamp(const std::string& path)
{
    FolderStamp stamp;
    struct stat info;
    // The path is not passed through Resolve: FindFolded calls this function, and resolving here
    // would lead back into it.
    if (path.empty() || stat(WithSlashes(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return stamp;
    stamp.myExists = true;
    stamp.myDevice = static_cast<std::uint64_t>(info.st_dev);
    stamp.myInode = static_cast<std::uint64_t>(info.st_ino);
    stamp.mySeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.myNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

bool IsRecent(const FolderStamp& stamp)
{
    // File times come from a clock that advances in ticks of a few milliseconds; two changes
    // within one tick leave one time. Well past any tick, a stamp is settled.
    constexpr std::int64_t kSettledNanoseconds = 200'000'000;
    if (!stamp.myExists)
        return false;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // For a change at 10.95 s and a clock at 11.10 s this is 1'000'000'000 - 850'000'000 =
    // 150'000'000, still recent. A folder time ahead of the clock gives a negative age and counts
    // as recent too.
    const std::int64_t age = (static_cast<std::int64_t>(now.tv_sec) - stamp.mySeconds) * 1'000'000'000 +
                             (static_cast<std::int64_t>(now.tv_nsec) - stamp.myNanoseconds);
    return age < kSettledNanoseconds;
}

bool ExistsAsWritten(const std::string& path)
{
    return !path.empty() && ExistsExactly(WithSlashes(path));
}

bool ListDirectory(const std::string& path, std::vector<Entry>& entries)
{
    entries.clear();
    std::string folder = Resolve(path);
    // An empty path lists the current folder. ListFolder takes over the handle, so it is not
    // closed here.
    int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return handle >= 0 && Internal::ListFolder(handle, entries);
}

bool MakeDirectory(const std::string& path)
{
    return !path.empty() && mkdir(Resolve(path).c_str(), 0755) == 0;
}

bool MakeDirectories(const std::string& path)
{
    std::string native = Resolve(path);
    if (native.empty())
        return false;
    // The search starts at 1 to pass over a leading slash: "/a/b/c" makes "/a" and "/a/b" here and
    // the last folder after the loop. Results are ignored because mkdir fails on folders that
    // already exist; the stat at the end decides.
    for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
         slash = native.find('/', slash + 1))
        mkdir(native.substr(0, slash).c_str(), 0755);
    mkdir(native.c_str(), 0755);
    struct stat info;
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path)
{
    std::string native = Resolve(path);
    struct stat info;
    // With lstat a link to a folder is removed as a link, while a real folder is refused.
    if (native.empty() || lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(native.c_str()) == 0;
}

bool RemoveDirectory(const std::string& path)
{
    return !path.empty() && rmdir(Resolve(path).c_str()) == 0;
}

bool Rename(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty())
        return false;
    // The destination is resolved as well, so an existing entry that differs only in case is the
    // one replaced.
    return rename(Resolve(source).c_str(), Resolve(destination).c_str()) == 0;
}

std::string GetCurrentDirectory()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return std::string();
    return buffer;
}

bool SetCurrentDirectory(const std::string& path)
{
    return !path.empty() && chdir(Resolve(path).c_str()) == 0;
}

std::string GetExecutablePath()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    // readlink adds no terminating zero, so the string is built from the returned length.
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string MakeAbsolute(const std::string& path)
{
    std::string text = WithSlashes(path);
    if (text.empty() || text[0] != '/')
        text = GetCurrentDirectory() + "/" + text;
    // Splitting loses a trailing slash, so it is noted here and put back: "/a/./b/../c/" becomes
    // "/a/c/".
    bool trailing = text.size() > 1 && text.back() == '/';

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty())
        return "/";
    if (trailing)
        result += '/';
    return result;
}

std::string RealPath(const std::string& path, const std::function<bool(const std::string& folder)>& mayList,
                     bool followLast)
{
    std::string text = WithSlashes(path);
    if (text.empty() || text[0] != '/')
        text = GetCurrentDirectory() + "/" + text;
    // What is still to be walked, while resolved holds the link-free path so far. For "/a/l/../x"
    // with "l" linking to "/b/c", the walk restarts at the root with "b", "c", ".." and "x"
    // pending and ends at "/b/x"; resolving ".." by text would give "/a/x".
    std::deque<std::string> pending = SplitComponents(text);
    std::string resolved = "/";
    int hops = 0;
    while (!pending.empty())
    {
        std::string component = pending.front();
        pending.pop_front();
        if (component == ".")
            continue;
        if (component == "..")
        {
            // The path so far contains no links, so cutting its last name gives the real parent.
            resolved = ParentOf(resolved);
            continue;
        }
        std::string candidate = Join(resolved, component);
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0)
        {
            std::string folded;
            // mayList is asked before FindFolded can list the folder, and a refusal is handled
            // like a name that was not found.
            if ((mayList && !mayList(resolved)) || !FindFolded(resolved, component, folded))
            {
                // Nothing below a missing component exists, so no link can lie there.
                resolved = candidate;
                for (const std::string& rest : pending)
                {
                    if (rest == "..")
                        resolved = ParentOf(resolved);
                    else if (rest != ".")
                        resolved = Join(resolved, rest);
                }
                return resolved;
            }
            candidate = Join(resolved, folded);
            if (lstat(candidate.c_str(), &info) != 0)
                return candidate;
        }
        if (!S_ISLNK(info.st_mode) || (pending.empty() && !followLast))
        {
            resolved = candidate;
            continue;
        }
        // The count runs over the whole path, so the 41st link ends the walk with an empty result.
        if (++hops > kMaxLinkHops)
            return std::string();
        char target[PATH_MAX];
        ssize_t length = readlink(candidate.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return std::string();
        std::string link(target, static_cast<std::size_t>(length));
        std::deque<std::string> parts = SplitComponents(link);
        // The target's components go in front of the rest because they must be walked first. A
        // relative target starts from the link's own folder, which resolved still names.
        pending.insert(pending.begin(), parts.begin(), parts.end());
        if (link[0] == '/')
            resolved = "/";
    }
    return resolved;
}

namespace Internal
{
int FlagsWithoutTruncation(Access access)
{
    switch (access)
    {
    case Access::Read:
        return O_RDONLY;
    case Access::Write:
        return O_WRONLY | O_CREAT;
    case Access::ReadWrite:
        return O_RDWR;
    case Access::ReadWriteCreate:
        return O_RDWR | O_CREAT;
    }
    // Reached only by a value outside the enumeration; no valid set of flags is negative.
    return -1;
}

bool Truncates(Access access)
{
    return access == Access::Write || access == Access::ReadWriteCreate;
}

bool ListFolder(int handle, std::vector<Entry>& entries)
{
    DIR* dir = fdopendir(handle);
    if (!dir)
    {
        // close may change errno, so the reason fdopendir failed is kept across it.
        int error = errno;
        close(handle);
        errno = error;
        return false;
    }
    while (const dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        Entry item;
        item.myName = entry->d_name;
        struct stat info;
        // Flag 0 follows links, so a link to a folder is listed as a folder and a dangling link as
        // a plain entry.
        item.myIsDirectory = fstatat(handle, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        entries.push_back(std::move(item));
    }
    // The stream owns the handle since fdopendir, so this closes both.
    closedir(dir);
    return true;
}

bool IsRefused(int handle, const std::vector<FileId>& refused)
{
    if (refused.empty())
        return false;
    FileId id;
    // A file that cannot be identified counts as refused, with errno left by fstat.
    if (!GetFileId(handle, id))
        return true;
    for (const FileId& other : refused)
    {
        if (other == id)
        {
            errno = EACCES;
            return true;
        }
    }
    return false;
}
} // namespace Internal

// Inode numbers repeat between file systems, so the device is needed beside the inode to identify
// a file.
bool GetFileId(Handle handle, FileId& id)
{
    struct stat info;
    if (fstat(handle, &info) != 0)
        return false;
    id.myDevice = info.st_dev;
    id.myInode = info.st_ino;
    return true;
}

bool GetFileId(const std::string& path, FileId& id)
{
    struct stat info;
    if (path.empty() || stat(Resolve(path).c_str(), &info) != 0)
        return false;
    id.myDevice = info.st_dev;
    id.myInode = info.st_ino;
    return true;
}

int GetLastError()
{
    return errno;
}

std::string GetErrorText(int code)
{
    const char* text = strerrordesc_np(code);
    // An unknown code gives null, from which a std::string must not be built.
    return text ? std::string(text) : std::string();
}
} // namespace Files
