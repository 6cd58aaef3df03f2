#include "Platform/Host/Termination.h"

#include "Platform/Host/Host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace Host
{
namespace
{
constexpr int kShellSignalBase = 128;

std::atomic<int> ourSignal{0};
int ourPipe[2] = {-1, -1};

// Only what a signal handler may do: note the signal and wake the watcher.
void OnSignal(int signal)
{
    int error = errno;
    int expected = 0;
    ourSignal.compare_exchange_strong(expected, signal);
    unsigned char byte = static_cast<unsigned char>(signal);
    ssize_t ignored = write(ourPipe[1], &byte, 1);
    (void)ignored;
    errno = error;
}

void Watch(TerminationCallback callback, int graceMilliseconds)
{
    unsigned char byte = 0;
    while (read(ourPipe[0], &byte, 1) != 1)
    {
    }
    if (callback)
        callback(ourSignal.load());
    pollfd again{ourPipe[0], POLLIN, 0};
    // A second request, or the end of the grace time, ends the process now.
    while (poll(&again, 1, graceMilliseconds) < 0 && errno == EINTR)
    {
    }
    EndForTermination();
}
} // namespace

void InstallTerminationHandlers(TerminationCallback callback, int graceMilliseconds)
{
    static bool ourInstalled = false;
    if (ourInstalled || pipe2(ourPipe, O_CLOEXEC) != 0)
        return;
    ourInstalled = true;
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::thread(Watch, callback, graceMilliseconds).detach();
}

int GetTerminationSignal()
{
    return ourSignal.load();
}

void EndForTermination()
{
    TerminateProcess(kShellSignalBase + ourSignal.load());
}
} // namespace Host
