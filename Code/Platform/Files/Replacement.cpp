// Files replaced whole: a temporary file in the target's folder, synced and renamed over the
// target. Every step goes through the one descriptor of that folder.
#include "Platform/Files/Files.h"

#include "Platform/Files/FilesInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace Files
{
namespace
{
// Bounds the search for an unused temporary name; when every try collides, the caller gets EEXIST.
constexpr int kReplacementAttempts = 100;

void CloseKeepingError(int handle)
{
    int error = errno;
    close(handle);
    errno = error;
}
} // namespace

namespace Internal
{
// The folder's handle is closed on each failing return and kept in the replacement on success, so
// the caller must not close it in either case.
bool BeginReplacementIn(int folder, const std::string& name, Replacement& replacement,
                        const std::vector<FileId>& refused)
{
    replacement = Replacement();
    struct stat existing;
    // The name itself is examined, without following a link, because the later rename replaces
    // that very entry.
    bool exists = fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(existing.st_mode))
    {
        close(folder);
        errno = EISDIR;
        return false;
    }
    for (const FileId& id : refused)
    {
        if (exists && id == FileId{existing.st_dev, existing.st_ino})
        {
            close(folder);
            errno = EACCES;
            return false;
        }
    }
    static std::mt19937_64 ourNames(std::random_device{}());
    for (int attempt = 0; attempt < kReplacementAttempts; attempt++)
    {
        std::string temporary = "." + name + "." + std::to_string(ourNames() % 1000000000) + ".tmp";
        // O_EXCL makes the open fail if the name is taken, so an existing file is never written
        // into; only that failure leads to another name.
        int handle =
            openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle < 0)
        {
            if (errno == EEXIST)
                continue;
            CloseKeepingError(folder);
            return false;
        }
        // The umask cuts the mode given to openat, so the old permissions are set explicitly. The
        // mask drops the file type: 0100640 becomes 0640.
        if (exists && S_ISREG(existing.st_mode))
            fchmod(handle, existing.st_mode & 07777);
        replacement.myHandle = handle;
        replacement.myFolder = folder;
        replacement.myTemporary = temporary;
        replacement.myTarget = name;
        return true;
    }
    close(folder);
    errno = EEXIST;
    return false;
}
} // namespace Internal

bool BeginReplacement(const std::string& target, Replacement& replacement, const std::vector<FileId>& refused)
{
    replacement = Replacement();
    // Links are resolved first, so the temporary file is made in the folder where the real target
    // lies.
    std::string real = RealPath(target);
    if (real.empty() || real == "/")
    {
        errno = real.empty() ? ELOOP : EISDIR;
        return false;
    }
    std::size_t slash = real.find_last_of('/');
    std::string folderPath = slash == 0 ? std::string("/") : real.substr(0, slash);
    // O_PATH needs no read permission on the folder and is enough for the calls made relative to
    // it.
    int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    return Internal::BeginReplacementIn(folder, real.substr(slash + 1), replacement, refused);
}

bool CommitReplacement(Replacement& replacement)
{
    if (replacement.myHandle == kInvalidHandle)
    {
        errno = EBADF;
        return false;
    }
    // The bytes must reach the disk before the rename, or a crash could leave the new name on
    // incomplete data.
    bool done = fsync(replacement.myHandle) == 0;
    int error = errno;
    // The handle is closed even after a failed sync, but the first error is the one reported.
    if (close(replacement.myHandle) != 0 && done)
    {
        done = false;
        error = errno;
    }
    replacement.myHandle = kInvalidHandle;
    int folder = replacement.myFolder;
    if (done && renameat(folder, replacement.myTemporary.c_str(), folder, replacement.myTarget.c_str()) != 0)
    {
        done = false;
        error = errno;
    }
    if (!done)
        unlinkat(folder, replacement.myTemporary.c_str(), 0);
    else
    {
        // The rename itself lasts only once the folder is synced; the file is whole either way.
        int synced = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // fsync does not work on an O_PATH descriptor, hence the second one. Failing to get it
        // does not undo the finished rename.
        if (synced >= 0)
        {
            fsync(synced);
            close(synced);
        }
    }
    close(folder);
    // With the handles reset, a second commit fails with EBADF and a later AbandonReplacement has
    // nothing to remove.
    replacement = Replacement();
    errno = error;
    return done;
}

void AbandonReplacement(Replacement& replacement)
{
    // Keeps the caller's errno, so an earlier write error can still be read after the cleanup.
    int error = errno;
    if (replacement.myHandle != kInvalidHandle)
        close(replacement.myHandle);
    if (replacement.myFolder != kInvalidHandle)
    {
        if (!replacement.myTemporary.empty())
            unlinkat(replacement.myFolder, replacement.myTemporary.c_str(), 0);
        close(replacement.myFolder);
    }
    replacement = Replacement();
    errno = error;
}
} // namespace Files
