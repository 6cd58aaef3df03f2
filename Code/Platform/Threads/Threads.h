// Threads, events and locks for the engine's workers. A worker is never killed: it is asked to
// stop through an event that its body watches, and joined. Backend: the standard library.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Threads
{
// An auto-reset event: one signal wakes one wait and is consumed by it; a signal given while
// nobody waits stays set until the next wait. Waits on two events share one condition, so a
// worker can wait for whichever comes first.
class EventGroup;

class Event
{
public:
    explicit Event(EventGroup& group) : myGroup(group) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Signal();
    // True when the event was signalled within the time (consuming it); a negative time waits
    // without limit.
    bool Wait(int timeoutMilliseconds);
    // Whether a signal is pending, without consuming it.
    bool IsSet() const;

private:
    friend class EventGroup;
    EventGroup& myGroup;
    bool mySet = false;
};

class EventGroup
{
public:
    EventGroup() = default;
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;

    // 0 when first was signalled, 1 when second was, -1 on time-out; a pending first wins.
    int WaitEither(Event& first, Event& second, int timeoutMilliseconds);

private:
    friend class Event;
    mutable std::mutex myMutex;
    std::condition_variable myCondition;
};

// A lock that the thread holding it may take again; it must be released as often.
class RecursiveMutex
{
public:
    void Lock() { myMutex.lock(); }
    void Release() { myMutex.unlock(); }

private:
    std::recursive_mutex myMutex;
};

// One running body. Join waits for it to return.
class Worker
{
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // False when the system could not start a thread.
    bool Start(std::function<void()> body);
    void Join();
    bool IsStarted() const { return myThread.joinable(); }
    // Whether the calling thread is this worker's.
    bool IsCurrent() const { return myThread.get_id() == std::this_thread::get_id(); }

private:
    std::thread myThread;
};

void Sleep(int milliseconds);
void YieldSlice();
} // namespace Threads
