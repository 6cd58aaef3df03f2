#include "Platform/Host/Termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

namespace Host
{
namespace
{
constexpr int kShellSignalBase = 128;
// What the standard streams still buffer may take this long to go out at the end.
constexpr int kFlushMilliseconds = 100;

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

// The buffered output goes out on a thread of its own: a stream whose reader reads nothing (a full
// pipe), or whose lock a thread holds while it waits in a write, keeps that thread, never the end.
void FlushWithin(int milliseconds)
{
    try
    {
        std::packaged_task<void()> flush(
            []
            {
                std::fflush(stdout);
                std::fflush(stderr);
            });
        std::future<void> flushed = flush.get_future();
        std::thread(std::move(flush)).detach();
        flushed.wait_for(std::chrono::milliseconds(milliseconds));
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the buffered output is left behind rather than the end held.
    }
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
    // A handler never waits: a wake-up that finds the pipe full is one the watcher has already.
    fcntl(ourPipe[1], F_SETFL, O_NONBLOCK);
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
    FlushWithin(kFlushMilliseconds);
    _exit((kShellSignalBase + ourSignal.load()) & 0xFF);
}
} // namespace Host
