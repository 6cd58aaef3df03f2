#include "Platform/Host/Termination.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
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

constexpr char kWatcherName[] = "signal watcher";

std::atomic<int> ourSignal{0};
pthread_t ourWatcher;
std::atomic<bool> ourWatching{false};

sigset_t TerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// Only reached in a thread that started before the signals were blocked (a library's, made before
// the program's first line): the request is handed on to the watcher, which blocks it and so keeps
// it for its wait.
void HandOnToWatcher(int signal)
{
    int error = errno;
    if (ourWatching.load())
        pthread_kill(ourWatcher, signal);
    errno = error;
}

// The buffered output goes out on a thread of its own: a stream whose reader reads nothing (a full
// pipe), or whose lock a thread holds while it waits in a write, keeps that thread, never the end.
void FlushWithin(int milliseconds, const char* message)
{
    try
    {
        std::packaged_task<void()> flush(
            [message]
            {
                if (message)
                    std::fputs(message, stderr);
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

// The signals are taken here, by a wait, never by a handler interrupting some thread: no thread is
// stopped at an unknown point, and a signal reaches the program whatever its threads are doing.
void Watch(TerminationCallback callback, int graceMilliseconds)
{
    // While it waits, the system lets the two signals through to this thread alone: the name tells
    // it from the others.
    pthread_setname_np(pthread_self(), kWatcherName);
    const sigset_t signals = TerminationSignals();
    int signal = -1;
    while ((signal = sigwaitinfo(&signals, nullptr)) < 0)
    {
    }
    ourSignal.store(signal);
    if (callback)
        callback(signal);
    // A second request, or the end of the grace time, ends the process now.
    timespec grace{graceMilliseconds / 1000, (graceMilliseconds % 1000) * 1000000L};
    while (sigtimedwait(&signals, nullptr, &grace) < 0 && errno == EINTR)
    {
    }
    EndForTermination();
}
} // namespace

void BlockTerminationSignals()
{
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void InstallTerminationHandlers(TerminationCallback callback, int graceMilliseconds)
{
    static bool ourInstalled = false;
    if (ourInstalled)
        return;
    ourInstalled = true;
    BlockTerminationSignals();
    try
    {
        std::thread watcher(Watch, callback, graceMilliseconds);
        ourWatcher = watcher.native_handle();
        ourWatching.store(true);
        watcher.detach();
    }
    catch (const std::system_error&)
    {
        // No watcher: the signals end the program as they would have without one.
        const sigset_t signals = TerminationSignals();
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    // A handler also overrides a signal the program was started with ignored (a background job of
    // a shell ignores SIGINT): a request to end is never lost.
    struct sigaction action = {};
    action.sa_handler = &HandOnToWatcher;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int GetTerminationSignal()
{
    return ourSignal.load();
}

void EndForTermination()
{
    EndAtOnce((kShellSignalBase + ourSignal.load()) & 0xFF);
}

void EndAtOnce(int code, const char* message)
{
    FlushWithin(kFlushMilliseconds, message);
    // Straight to the system: a runtime that wraps _exit (ThreadSanitizer does) may flush every
    // stream first, and so wait for the full pipe that the flush above was spared.
    syscall(SYS_exit_group, code);
    _exit(code);
}
} // namespace Host
