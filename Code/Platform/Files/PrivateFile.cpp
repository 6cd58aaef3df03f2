/*
 * Replaces a file with new bytes that only its owner can read. WritePrivateFile fills a temporary
 * file beside the target, syncs it and renames it into place, so the rename stays within one
 * folder. On failure the temporary file is removed and Fail turns the saved error code into text.
 */
#include "Platform/Files/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Files
{
namespace
{
constexpr mode_t kOwnerOnly = 0600;

bool Fail(std::string& error, int code)
{
    error = std::strerror(code);
    return false;
}

bool WriteAll(int handle, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size())
    {
        ssize_t count = write(handle, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}
} // namespace

bool WritePrivateFile(const std::string& path, const std::string& bytes, std::string& error)
{
    std::vector<char> temporary(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the terminating zero that mkostemp needs, and the buffer is writable because
    // mkostemp puts the chosen name into it.
    temporary.insert(temporary.end(), suffix, suffix + sizeof suffix);
    // mkostemp creates the name exclusively with mode 0600.
    int handle = mkostemp(temporary.data(), O_CLOEXEC);
    if (handle < 0)
        return Fail(error, errno);
    bool written = fchmod(handle, kOwnerOnly) == 0 && WriteAll(handle, bytes) && fsync(handle) == 0;
    // Saved at once, since close and unlink may overwrite errno.
    int code = errno;
    if (close(handle) != 0 && written)
    {
        written = false;
        code = errno;
    }
    if (written && rename(temporary.data(), path.c_str()) == 0)
        return true;
    if (written)
        code = errno;
    unlink(temporary.data());
    return Fail(error, code);
}
} // namespace Files
