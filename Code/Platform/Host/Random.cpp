/*
 * Fills a buffer from getrandom in a loop, since one call may deliver fewer bytes than asked; a
 * call interrupted by a signal is repeated.
 */
#include "Platform/Host/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace Host
{
bool FillRandomBytes(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < count)
    {
        ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace Host
