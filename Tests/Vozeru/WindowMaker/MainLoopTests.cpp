// The message loop: its idle branch, the ways it ends, and its guards.
#include "Core/Foundation/Exception.h"
#include "Support/DialogRecorder.h"
#include "Support/TestSupport.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class CountingIdle : public IdleInterface
{
public:
    void Tick() override
    {
        myTicks++;
        if (myOnTick)
            myOnTick(myTicks);
    }
    void ResetClock() override { myResets++; }

    int myTicks = 0;
    int myResets = 0;
    std::function<void(int)> myOnTick;
};

class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!SingleFrame::HasWindow())
            SingleFrame::Create(false);
        SingleFrame::SetIdleHandler(&myIdle);
        SingleFrame::SetExitCallback(nullptr);
        SingleFrame::SetPauseWhenInactive(true);
        SingleFrame::ourActive = true;
        Window::Message drained;
        while (Window::PeekMessage(drained))
        {
        }
    }
    void TearDown() override
    {
        SingleFrame::SetIdleHandler(nullptr);
        SingleFrame::SetExitCallback(nullptr);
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

TEST_F(MainLoopTest, ALoopStartedInsideALoopReturnsAtOnce)
{
    myIdle.myOnTick = [](int ticks)
    {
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
