#include "Platform/Window/EventWait.h"

#include <SDL_syswm.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace EventWait
{
namespace
{
using Clock = std::chrono::steady_clock;
using Pending = int (*)(Display*);

// SDL tells of a pushed event just before it queues it, so a wait that the notice ended but that
// found nothing looks again after at most this long.
constexpr auto kLookAgain = std::chrono::milliseconds(50);

// Raised by Wake and by events pushed from threads other than the main one.
std::atomic<int> ourSignal{-1};
// Set before the signal is raised: a wait that finds it clear need not read the signal to start.
std::atomic<bool> ourRaised{false};
std::atomic<bool> ourWoken{false};
// The main thread's last pump left SDL's queue empty, and nothing was pushed since.
std::atomic<bool> ourDrained{false};
std::atomic<bool> ourCanWait{false};
// The last wait's time ran out with nothing come since its last look.
std::atomic<bool> ourQuiet{false};
SDL_threadID ourMainThread = 0;

// The X display whose connection brings the window system's events; main thread only.
Display* ourDisplay = nullptr;
Pending ourPending = nullptr;

void Raise()
{
    const int signal = ourSignal.load();
    if (signal < 0)
        return;
    ourRaised.store(true);
    const std::uint64_t one = 1;
    // A full counter already wakes the wait; nothing else can fail here.
    [[maybe_unused]] ssize_t written = write(signal, &one, sizeof one);
}

// True when the signal was raised. A signal the poll found raised is read whatever the flag says,
// or the next poll would not sleep.
bool Lower(bool pollFoundIt)
{
    if (!ourRaised.exchange(false) && !pollFoundIt)
        return false;
    std::uint64_t count = 0;
    return read(ourSignal.load(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

int OnEventPushed(void*, SDL_Event* event)
{
    // Every poll pushes a sentinel of its own, which would end each wait at once.
    if (event->type == SDL_POLLSENTINEL)
        return 0;
    // The main thread's own pushes (its pumps among them) are found by its next look.
    if (SDL_ThreadID() == ourMainThread)
        ourDrained.store(false);
    else
        Raise();
    return 0;
}

int MillisecondsUntil(Clock::duration left)
{
    const double milliseconds = std::chrono::duration<double, std::milli>(left).count();
    return static_cast<int>(std::clamp(std::ceil(milliseconds), 1.0, 86'400'000.0));
}
} // namespace

void Start(bool offscreen)
{
    if (ourSignal.load() >= 0)
        return;
    ourMainThread = SDL_ThreadID();
    const int signal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signal < 0)
        return;
    ourSignal.store(signal);
    SDL_AddEventWatch(&OnEventPushed, nullptr);
    if (offscreen)
        ourCanWait.store(true);
}

void WatchDisplayOf(SDL_Window* window)
{
    if (ourDisplay || ourSignal.load() < 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    // SDL opened the X library itself; it stays loaded while the video backend runs.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    ourPending = reinterpret_cast<Pending>(dlsym(library, "XPending"));
    dlclose(library);
    if (!ourPending)
        return;
    ourDisplay = info.info.x11.display;
    ourCanWait.store(true);
}

bool CanWait()
{
    return ourCanWait.load();
}

void NoteDrained()
{
    ourDrained.store(true);
}

bool TakeQuiet()
{
    return ourQuiet.exchange(false);
}

Outcome Wait(double seconds, bool (*takeEvents)())
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
    // What raised the signal before this wait is found by the first look (or the next, as a
    // pushed event may not be queued yet): a signal left raised would only end the sleep early.
    bool lookAgainSoon = Lower(false);
    ourQuiet.store(false);
    for (;;)
    {
        if (!ourDrained.exchange(false) && takeEvents())
            return Outcome::Ready;
        if (ourWoken.exchange(false))
            return Outcome::Woken;
        // Events the X library has already read (flushing what it has to send on the way) are
        // not on the connection any more for the poll to see: take them first.
        if (ourDisplay && ourPending(ourDisplay) > 0)
            continue;
        const auto now = Clock::now();
        if (now >= deadline)
        {
            ourQuiet.store(true);
            return Outcome::TimedOut;
        }
        auto left = deadline - now;
        if (lookAgainSoon)
            left = std::min<Clock::duration>(left, kLookAgain);
        pollfd watched[2] = {{ourSignal.load(), POLLIN, 0},
                             {ourDisplay ? ConnectionNumber(ourDisplay) : -1, POLLIN, 0}};
        const int ready = poll(watched, ourDisplay ? 2 : 1, MillisecondsUntil(left));
        lookAgainSoon = false;
        if (ready < 0 && errno != EINTR)
            return Outcome::TimedOut;
        if (ready > 0 && (watched[0].revents & POLLIN))
            lookAgainSoon = Lower(true);
        // The idle pass: the time is up with nothing come.
        if (ready == 0 && Clock::now() >= deadline)
        {
            ourQuiet.store(true);
            return Outcome::TimedOut;
        }
    }
}

void Wake()
{
    ourWoken.store(true);
    Raise();
}
} // namespace EventWait
