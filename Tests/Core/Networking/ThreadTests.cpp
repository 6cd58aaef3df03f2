// Worker threads: the die-now and new-work events, stopping in every state, exceptions that
// escape a body, and the recursive lock.
#include "Core/Networking/Thread.h"

#include "Support/DialogRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace
{
class Owner
{
public:
    // Counts the new-work signals until die-now.
    void WaitLoop()
    {
        myStarted = true;
        while (myHoldBeforeWaiting)
            Threads::Sleep(1);
        for (;;)
        {
            int event = myThread.WaitForEvents(-1);
            if (event == 0)
                break;
            myWakes++;
        }
        myEnded = true;
    }
    void Returns() { myEnded = true; }
    void Throws() { throw Exception("the body failed"); }
    void ThrowsOther() { throw std::runtime_error("standard failure"); }

    Thread<Owner> myThread;
    std::atomic<bool> myHoldBeforeWaiting{false};
    std::atomic<bool> myStarted{false};
    std::atomic<bool> myEnded{false};
    std::atomic<int> myWakes{0};
};

TEST(ThreadTest, StopEndsAWaitingBodyThroughItsDieNowEvent)
{
    Owner owner;
    owner.myThread.Start(&owner, &Owner::WaitLoop);
    while (!owner.myStarted)
        Threads::Sleep(1);
    owner.myThread.Stop();
    EXPECT_TRUE(owner.myEnded);
    EXPECT_FALSE(owner.myThread.IsRunning());
}

TEST(ThreadTest, StopWithoutStartAndAfterTheBodyReturnedComesBackAtOnce)
{
    Owner idle;
    idle.myThread.Stop();

    Owner done;
    done.myThread.Start(&done, &Owner::Returns);
    while (done.myThread.IsRunning())
        Threads::Sleep(1);
    done.myThread.Stop();
    EXPECT_TRUE(done.myEnded);
    // A second run on the same thread object, as every HTTP request makes one.
    done.myEnded = false;
    done.myThread.Start(&done, &Owner::Returns);
    done.myThread.Stop();
    EXPECT_TRUE(done.myEnded);
}

TEST(ThreadTest, TwoSignalsBeforeTheWaitWakeItOnce)
{
    Owner owner;
    owner.myHoldBeforeWaiting = true;
    owner.myThread.Start(&owner, &Owner::WaitLoop);
    while (!owner.myStarted)
        Threads::Sleep(1);
    owner.myThread.myNewWorkEvent.Signal();
    owner.myThread.myNewWorkEvent.Signal();
    owner.myHoldBeforeWaiting = false;
    while (owner.myWakes == 0)
        Threads::Sleep(1);
    owner.myThread.Stop();
    // Stop wins over new work that is still pending, so a second signal that was counted shows
    // either as a second wake or as the event still set once the body has returned.
    EXPECT_EQ(owner.myWakes, 1);
    EXPECT_FALSE(owner.myThread.myNewWorkEvent.IsSet());
}

TEST(ThreadTest, AnEscapingExceptionIsReportedOnceAndEndsTheThread)
{
    Testing::DialogRecorder dialogs;
    Owner owner;
    owner.myThread.Start(&owner, &Owner::Throws);
    owner.myThread.Stop();
    owner.myThread.Start(&owner, &Owner::ThrowsOther);
    owner.myThread.Stop();
    EXPECT_EQ(dialogs.Count("Exception caught in Thread::StaticMain\n\nthe body failed"), 1);
    EXPECT_EQ(dialogs.Count("Exception caught in Thread::StaticMain\n\nstandard failure"), 1);
}

TEST(ThreadTest, TheLockIsRecursive)
{
    Win32Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    std::atomic<bool> taken{false};
    Threads::Worker other;
    other.Start(
        [&]
        {
            mutex.Lock();
            taken = true;
            mutex.Release();
        });
    mutex.Release();
    Threads::Sleep(20);
    EXPECT_FALSE(taken) << "one release of two leaves the lock held";
    mutex.Release();
    other.Join();
    EXPECT_TRUE(taken);
}
} // namespace
