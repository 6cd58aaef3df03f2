// The one way engine work runs off the main thread: a member function of an owner on a worker
// of its own, with a die-now event (the body must watch it and return) and a new-work event.
// Beside it the recursive lock that owners use to guard what they share with the main thread.
#pragma once

#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Threads/Threads.h"

#include <atomic>
#include <exception>
#include <string>

// Reports an exception that escaped a thread body through the fatal-error report.
void ReportThreadException(const char* what);

template <class T>
class Thread
{
public:
    using Function = void (T::*)();

    Thread() = default;
    ~Thread() { Stop(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // A thread that ran before is waited for first; both events start clear.
    void Start(T* object, Function function)
    {
        Stop();
        myDieNowEvent.Wait(0);
        myNewWorkEvent.Wait(0);
        myObject = object;
        myFunction = function;
        myRunning = true;
        if (!myWorker.Start([this] { StaticMain(this); }))
        {
            myRunning = false;
            ThrowException("Failed to create thread in Thread.inl");
        }
    }

    // Asks the body to return and waits until it has.
    void Stop()
    {
        if (!myWorker.IsStarted())
            return;
        myDieNowEvent.Signal();
        myWorker.Join();
    }

    static unsigned StaticMain(Thread* thread)
    {
        try
        {
            (thread->myObject->*(thread->myFunction))();
        }
        catch (const std::exception& error)
        {
            ReportThreadException(error.what());
        }
        catch (...)
        {
            ReportThreadException("unknown exception");
        }
        thread->myRunning = false;
        return 0;
    }

    // 0 die-now, 1 new work, -1 time-out (a negative time waits without limit).
    int WaitForEvents(int timeoutMilliseconds)
    {
        return myEvents.WaitEither(myDieNowEvent, myNewWorkEvent, timeoutMilliseconds);
    }
    bool IsDieNowSignalled() const { return myDieNowEvent.IsSet(); }
    // Started and its body has not returned yet.
    bool IsRunning() const { return myRunning; }
    bool IsCurrent() const { return myWorker.IsCurrent(); }

private:
    Threads::EventGroup myEvents;

public:
    Threads::Event myDieNowEvent{myEvents};
    Threads::Event myNewWorkEvent{myEvents};

private:
    T* myObject = nullptr;
    Function myFunction = nullptr;
    std::atomic<bool> myRunning{false};
    Threads::Worker myWorker;
};

// The recursive lock of the servers and clients: the holder may lock it again and must release
// it as often.
class Win32Mutex
{
public:
    Win32Mutex() = default;
    Win32Mutex(const Win32Mutex&) = delete;
    Win32Mutex& operator=(const Win32Mutex&) = delete;

    void Lock() { myMutex.Lock(); }
    void Release() { myMutex.Release(); }

private:
    Threads::RecursiveMutex myMutex;
};

// Holds a Win32Mutex for a scope.
class MutexLock
{
public:
    explicit MutexLock(Win32Mutex& mutex) : myMutex(mutex) { myMutex.Lock(); }
    ~MutexLock() { myMutex.Release(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Win32Mutex& myMutex;
};
