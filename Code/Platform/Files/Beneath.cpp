#include "Platform/Files/Beneath.h"

#include "Platform/Files/FilesInternal.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Files
{
namespace
{
// Until the kernel is seen to lack openat2 (or a test asks for the walk).
std::atomic<bool> ourHaveOpenat2{true};
// openat2 gives up with EAGAIN when a rename elsewhere raced its walk; trying again is its advice.
constexpr int kRaceRetries = 16;

void CloseKeepingError(int handle)
{
    int error = errno;
    close(handle);
    errno = error;
}

// The names of a relative path; false for an empty name, "." or "..", none of which a place holds.
bool SplitNames(const std::string& rest, std::vector<std::string>& names)
{
    names.clear();
    std::size_t start = 0;
    while (start <= rest.size() && !rest.empty())
    {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string name = rest.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        names.push_back(std::move(name));
        start = end + 1;
    }
    return true;
}

// One name after another from the folder, none of them followed if it is a link: every folder on
// the way is opened only as a place to look in, the last name with the caller's flags.
int Walk(int folder, const std::vector<std::string>& names, int flags, mode_t mode)
{
    if (names.empty())
        return openat(folder, ".", flags | O_CLOEXEC, mode);
    int current = folder;
    for (std::size_t i = 0; i + 1 < names.size(); i++)
    {
        int next = openat(current, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (current != folder)
            CloseKeepingError(current);
        if (next < 0)
            return -1;
        current = next;
    }
    int handle = openat(current, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (current != folder)
        CloseKeepingError(current);
    // O_PATH with O_NOFOLLOW opens a link itself, which openat2 refuses: so must the walk.
    struct stat info;
    if (handle >= 0 && (flags & O_PATH) != 0 && fstat(handle, &info) == 0 && S_ISLNK(info.st_mode))
    {
        close(handle);
        errno = ELOOP;
        return -1;
    }
    return handle;
}

// -1 with ENOSYS when the kernel (or a filter in front of it) does not know openat2.
int OpenAt2(int folder, const std::string& path, int flags, mode_t mode, std::uint64_t resolve)
{
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = resolve;
    for (int attempt = 0;; attempt++)
    {
        long handle = syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
        if (handle >= 0)
            return static_cast<int>(handle);
        if ((errno != EAGAIN && errno != EINTR) || attempt == kRaceRetries)
            return -1;
    }
}

// The relative path from the folder without a link and without leaving it.
int OpenUnder(int folder, const std::string& rest, int flags, mode_t mode, std::uint64_t resolve)
{
    std::vector<std::string> names;
    if (!SplitNames(rest, names))
    {
        errno = EINVAL;
        return -1;
    }
    if (ourHaveOpenat2)
    {
        int handle = OpenAt2(folder, rest.empty() ? "." : rest, flags, mode, resolve);
        if (handle >= 0 || errno != ENOSYS)
            return handle;
        ourHaveOpenat2 = false;
    }
    return Walk(folder, names, flags, mode);
}

// The place's folder itself, from the top of the file system without any link.
int OpenFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
    {
        errno = EINVAL;
        return -1;
    }
    int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return -1;
    int handle = OpenUnder(top, folder.find_first_not_of('/') == std::string::npos ? "" : folder.substr(1),
                           O_PATH | O_DIRECTORY, 0, RESOLVE_NO_SYMLINKS);
    CloseKeepingError(top);
    return handle;
}

int OpenPlace(const Beneath& place, int flags, mode_t mode)
{
    int folder = OpenFolder(place.myFolder);
    if (folder < 0)
        return -1;
    int handle = OpenUnder(folder, place.myRest, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
    CloseKeepingError(folder);
    return handle;
}

// The folder that holds the place, and the place's own name in it.
int OpenParent(const Beneath& place, std::string& name)
{
    if (place.myRest.empty())
    {
        errno = EISDIR;
        return -1;
    }
    std::size_t slash = place.myRest.find_last_of('/');
    name = slash == std::string::npos ? place.myRest : place.myRest.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        errno = EINVAL;
        return -1;
    }
    Beneath parent{place.myFolder,
                   slash == std::string::npos ? std::string() : place.myRest.substr(0, slash)};
    return OpenPlace(parent, O_PATH | O_DIRECTORY, 0);
}
} // namespace

std::string Beneath::GetFull() const
{
    if (myRest.empty())
        return myFolder;
    return myFolder == "/" ? "/" + myRest : myFolder + "/" + myRest;
}

Handle Open(const Beneath& place, Access access, const std::vector<FileId>& refused)
{
    int flags = Internal::FlagsWithoutTruncation(access);
    if (flags < 0)
        return kInvalidHandle;
    int handle = OpenPlace(place, flags, 0644);
    if (handle < 0)
        return kInvalidHandle;
    struct stat info;
    bool usable = fstat(handle, &info) == 0 && !S_ISDIR(info.st_mode);
    if (!usable)
        errno = EISDIR;
    if (!usable || Internal::IsRefused(handle, refused) ||
        (Internal::Truncates(access) && ftruncate(handle, 0) != 0))
    {
        CloseKeepingError(handle);
        return kInvalidHandle;
    }
    return handle;
}

Info GetInfo(const Beneath& place)
{
    Info result;
    int handle = OpenPlace(place, O_PATH, 0);
    struct stat info;
    if (handle < 0)
        return result;
    if (fstat(handle, &info) == 0)
    {
        result.myExists = true;
        result.myIsDirectory = S_ISDIR(info.st_mode);
        result.mySize = info.st_size;
    }
    close(handle);
    return result;
}

bool ListDirectory(const Beneath& place, std::vector<Entry>& entries)
{
    entries.clear();
    int handle = OpenPlace(place, O_RDONLY | O_DIRECTORY, 0);
    return handle >= 0 && Internal::ListFolder(handle, entries);
}

bool MakeDirectory(const Beneath& place)
{
    std::string name;
    int parent = OpenParent(place, name);
    if (parent < 0)
        return false;
    bool made = mkdirat(parent, name.c_str(), 0755) == 0;
    CloseKeepingError(parent);
    return made;
}

bool RemoveFile(const Beneath& place)
{
    std::string name;
    int parent = OpenParent(place, name);
    if (parent < 0)
        return false;
    // unlink would refuse a folder too, but with EPERM rather than saying why.
    struct stat info;
    bool removed = false;
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISDIR(info.st_mode))
            errno = EISDIR;
        else
            removed = unlinkat(parent, name.c_str(), 0) == 0;
    }
    CloseKeepingError(parent);
    return removed;
}

bool RemoveDirectory(const Beneath& place)
{
    std::string name;
    int parent = OpenParent(place, name);
    if (parent < 0)
        return false;
    bool removed = unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    CloseKeepingError(parent);
    return removed;
}

bool BeginReplacement(const Beneath& target, Replacement& replacement, const std::vector<FileId>& refused)
{
    replacement = Replacement();
    std::string name;
    int parent = OpenParent(target, name);
    if (parent < 0)
        return false;
    return Internal::BeginReplacementIn(parent, name, replacement, refused);
}

void SetWalkWithoutOpenat2ForTesting(bool walk)
{
    ourHaveOpenat2 = !walk;
}
} // namespace Files
