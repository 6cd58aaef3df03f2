/*
 * Builds auto-reset events on the mutex and condition of their group, and a worker that joins its
 * thread when destroyed. A signal sets the event's flag under the group's mutex and wakes the
 * group's waiters; a waiter that finds its flag set clears it before letting go of the mutex, so
 * one signal ends one wait.
 */
#include "Platform/Threads/Threads.h"

#include <chrono>
#include <system_error>

namespace Threads
{
void Event::Signal()
{
    {
        std::lock_guard<std::mutex> lock(myGroup.myMutex);
        mySet = true;
    }
    // Waiters for different events share this condition; waking just one could pick a thread whose
    // own event is not set.
    myGroup.myCondition.notify_all();
}

bool Event::Wait(int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(myGroup.myMutex);
    auto isSet = [this] { return mySet; };
    if (timeoutMilliseconds < 0)
        myGroup.myCondition.wait(lock, isSet);
    else if (!myGroup.myCondition.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), isSet))
        return false;
    mySet = false;
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(myGroup.myMutex);
    return mySet;
}

int EventGroup::WaitEither(Event& first, Event& second, int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(myMutex);
    auto either = [&] { return first.mySet || second.mySet; };
    if (timeoutMilliseconds < 0)
        myCondition.wait(lock, either);
    else if (!myCondition.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), either))
        return -1;
    // Only the event reported is cleared; if both were set, second stays pending for a later wait.
    if (first.mySet)
    {
        first.mySet = false;
        return 0;
    }
    second.mySet = false;
    return 1;
}

Worker::~Worker()
{
    Join();
}

bool Worker::Start(std::function<void()> body)
{
    // Assigning to a std::thread that is still joinable terminates the program, so the earlier
    // body is finished first.
    Join();
    try
    {
        myThread = std::thread(std::move(body));
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void Worker::Join()
{
    if (!myThread.joinable())
        return;
    // A body that ends its own worker cannot wait for itself; it is let go instead.
    if (IsCurrent())
        myThread.detach();
    else
        myThread.join();
}

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void YieldSlice()
{
    std::this_thread::yield();
}
} // namespace Threads
