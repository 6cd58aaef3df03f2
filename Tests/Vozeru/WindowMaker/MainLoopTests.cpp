// The message loop: its idle branch, the ways it ends, and its guards.
#include "Core/Foundation/Exception.h"
#include "Support/DialogRecorder.h"
#include "Support/TestSupport.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Plays back scripted answers and records the order in which the loop calls it. The hooks run
// inside the loop's own calls, so a test can post messages or end the loop while it is running.
class CountingIdle : public IdleInterface
{
public:
    void Tick() override
    {
        myTicks++;
        myLog += 'T';
        // The count has already gone up, so the hook sees 1 on the first tick.
        if (myOnTick)
            myOnTick(myTicks);
    }
    void ResetClock() override { myResets++; }
    // The answers given in turn, then "due" for ever; the log shows each as 0 (due) or w (wait).
    double GetSecondsUntilDue() override
    {
        // Once the queue is empty the answer stays 0.0, so a test that sets no answers has a
        // handler that is due whenever it is asked.
        double answer = 0.0;
        if (!myUntilDue.empty())
        {
            answer = myUntilDue.front();
            myUntilDue.pop_front();
        }
        myLog += answer > 0 ? 'w' : '0';
        // The hook runs before the loop gets its answer, so what it posts is already queued when
        // the loop decides to wait.
        if (myOnAsked)
            myOnAsked(answer);
        return answer;
    }

    int myTicks = 0;
    int myResets = 0;
    std::function<void(int)> myOnTick;
    std::deque<double> myUntilDue;
    std::function<void(double)> myOnAsked;
    std::string myLog;
};

class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window outlives a test and is used again; it is made anew only for the first test or
        // after one that destroyed it.
        if (!SingleFrame::HasWindow())
            SingleFrame::Create(false);
        SingleFrame::SetIdleHandler(&myIdle);
        SingleFrame::SetExitCallback(nullptr);
        SingleFrame::SetPauseWhenInactive(true);
        SingleFrame::ourActive = true;
        // Messages left in the queue would be handled by the test's own loop; a stray Quit, for
        // one, would end it before the first tick.
        Window::Message drained;
        while (Window::PeekMessage(drained))
        {
        }
    }
    void TearDown() override
    {
        // The handler is a member of this fixture and dies with it, so the static pointer must not
        // keep its address.
        SingleFrame::SetIdleHandler(nullptr);
        SingleFrame::SetExitCallback(nullptr);
        // SetUp does not clear this flag, so the next test's loop has to start in spite of an old
        // exit request.
        SingleFrame::ourExitRequested = true;
        SingleFrame::ourActive = true;
    }

    static void Post(Window::MessageType type, bool active = false)
    {
        Window::Message message;
        message.type = type;
        message.active = active;
        Window::PostMessage(message);
    }

    CountingIdle myIdle;
    Testing::DialogRecorder myDialogs;
};

TEST_F(MainLoopTest, TicksTheIdleHandlerUntilAskedToEnd)
{
    myIdle.myOnTick = [](int ticks)
    {
        if (ticks == 5)
            SingleFrame::RequestExit();
    };
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 5);
    EXPECT_EQ(myIdle.myResets, 1);
    EXPECT_TRUE(SingleFrame::IsExitRequested());
}

TEST_F(MainLoopTest, TicksOnlyWhenTheHandlerIsDueAndHandlesMessagesMeanwhile)
{
    // The answers give 0T, w, 0T, ww, 0T. The -0.5 counts as due, just as 0.0 does, and the third
    // tick ends the loop.
    myIdle.myUntilDue = {0.0, 0.001, -0.5, 0.002, 0.001, 0.0};
    myIdle.myOnTick = [](int ticks)
    {
        if (ticks == 3)
            SingleFrame::RequestExit();
    };
    MainLoop();
    EXPECT_EQ(myIdle.myLog, "0Tw0Tww0T") << "a tick only after the handler said it was due";

    // The callback captures nothing, so its counter must be static; it is set to 0 by hand because
    // a static keeps its value when the test is repeated in one process.
    static int ourCloses = 0;
    ourCloses = 0;
    SingleFrame::SetExitCallback([] { ourCloses++; });
    myIdle.myLog.clear();
    myIdle.myUntilDue = {3600.0, 0.0};
    myIdle.myOnTick = [](int) { SingleFrame::RequestExit(); };
    // Posted while the loop asks: it ends the hour's wait and is handled before the next tick.
    myIdle.myOnAsked = [](double)
    {
        Window::Message close;
        close.type = Window::MessageType::Close;
        // Once the callback has run, the second question posts nothing more, which keeps the count
        // at 1.
        if (ourCloses == 0)
            Window::PostMessage(close);
    };
    MainLoop();
    EXPECT_EQ(ourCloses, 1);
    EXPECT_EQ(myIdle.myLog, "w0T");
}

TEST_F(MainLoopTest, AWakeUpOrAnEventFromAnotherThreadEndsTheWait)
{
    // Either would leave the loop waiting for an hour if it did not end the wait.
    std::vector<std::thread> senders;
    // The first wait is ended by the wake-up, the 0.0 gives one tick, and the last wait is ended
    // by the quit event. No exit is requested here, so that event alone must end the loop.
    myIdle.myUntilDue = {3600.0, 0.0, 3600.0};
    myIdle.myOnAsked = [&senders](double answer)
    {
        if (answer <= 0)
            return;
        if (senders.empty())
            senders.emplace_back([] { Window::Wake(); });
        else
            senders.emplace_back(
                []
                {
                    // This goes straight into SDL's queue, not through Window::PostMessage, so the
                    // loop must notice events it did not post itself.
                    SDL_Event quit = {};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                });
    };
    MainLoop();
    // A thread that is still joinable when destroyed ends the process, so each one is joined
    // before the vector goes.
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(myIdle.myLog, "w0Tw") << "woken, ticked, then left by the quit message";
}

TEST_F(MainLoopTest, ALoopStartedInsideALoopReturnsAtOnce)
{
    myIdle.myOnTick = [](int ticks)
    {
        // If this inner call ran a loop of its own it would tick again from within the tick, and
        // the count would no longer match the outer loop's three.
        MainLoop();
        if (ticks == 3)
            SingleFrame::RequestExit();
    };
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 3);
    EXPECT_EQ(myIdle.myResets, 1) << "the inner calls did not restart the clock";
    myIdle.myOnTick = [](int) { SingleFrame::RequestExit(); };
    MainLoop();
    EXPECT_EQ(myIdle.myResets, 2) << "a loop can run again after it ended";
}

TEST_F(MainLoopTest, WithoutAWindowTheLoopFailsAfterRestartingTheClock)
{
    SingleFrame::Destroy();
    EXPECT_EQ(Testing::MessageOf([] { MainLoop(); }),
              "Attempt to start main loop without creating main window");
    // One reset with no tick shows that the clock is restarted before the window is looked for.
    EXPECT_EQ(myIdle.myResets, 1);
    EXPECT_EQ(myIdle.myTicks, 0);
}

TEST_F(MainLoopTest, ACloseRequestEndsTheLoopUnlessACallbackTakesIt)
{
    Post(Window::MessageType::Close);
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 0) << "the message comes before the idle branch";

    static int ourCloses = 0;
    ourCloses = 0;
    // With a callback in place the Close message no longer ends the loop, so the second tick has
    // to.
    SingleFrame::SetExitCallback([] { ourCloses++; });
    Post(Window::MessageType::Close);
    myIdle.myOnTick = [](int ticks)
    {
        if (ticks == 2)
            SingleFrame::RequestExit();
    };
    MainLoop();
    EXPECT_EQ(ourCloses, 1);
    EXPECT_EQ(myIdle.myTicks, 2);
}

TEST_F(MainLoopTest, TheQuitMessageLeavesTheLoop)
{
    Post(Window::MessageType::Quit);
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 0);
}

TEST_F(MainLoopTest, AnInactiveWindowPausesTheTicksWhenPausingIsOn)
{
    Post(Window::MessageType::Activate, false);
    // With the ticks paused no hook can request the exit, so this message is what ends the loop.
    Post(Window::MessageType::Close);
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 0);

    SingleFrame::SetPauseWhenInactive(false);
    Post(Window::MessageType::Activate, false);
    myIdle.myOnTick = [](int) { SingleFrame::RequestExit(); };
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 1);
}

TEST_F(MainLoopTest, AFailingTickIsReportedOnceAndTheLoopGoesOn)
{
    // Ticks 1 and 2 throw the same text, tick 3 throws an int, and tick 4 ends the loop. The text
    // must therefore show once for two throws, and the int, which carries no text, falls under the
    // unknown error.
    myIdle.myOnTick = [](int ticks)
    {
        if (ticks == 4)
            SingleFrame::RequestExit();
        if (ticks < 3)
            ThrowException("the tick failed at %d", 1);
        if (ticks == 3)
            throw 7;
    };
    MainLoop();
    EXPECT_EQ(myIdle.myTicks, 4);
    EXPECT_EQ(myDialogs.Count("Exception caught inside idle update: \nthe tick failed at 1"), 1);
    EXPECT_EQ(myDialogs.Count("Unknown Error: Inside idle update"), 1);
}
} // namespace
