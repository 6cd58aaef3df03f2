// The main window: its making and unmaking, its messages, and its script functions.
#include "Core/Foundation/ErrorDialog.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/VM/PublicVM.h"
#include "Support/DialogRecorder.h"
#include "Support/ScriptGlobals.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/WindowMaker/SingleFrame.h"
#include "Vozeru/WindowMaker/UIComponent.h"
#include "Vozeru/WindowMaker/winSystemLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Each test starts without a window and makes its own, since creation and destruction are
// themselves under test. Most of the state is static in SingleFrame and UIComponent, so both ends
// of a test put it back by hand.
class SingleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creating the window passes this on as the title of the error dialogs, which the first
        // test checks.
        SystemLibrary::ourBuildString = "Test build";
        if (SingleFrame::HasWindow())
            SingleFrame::Destroy();
        SingleFrame::ourPreCreated = false;
        // The count is static and the tests expect to start from zero.
        SingleFrame::ourButtonCount = 0;
        SingleFrame::SetExitCallback(nullptr);
    }
    void TearDown() override
    {
        // The machine is let go here and not with the fixture's members, so that this happens
        // before the window and the exit agent go.
        myVM.Reset();
        if (SingleFrame::HasWindow())
            SingleFrame::Destroy();
        SingleFrame::SetExitCallback(nullptr);
        // CallOnExit stores the agent in a static, which would otherwise carry over into the next
        // test.
        UIComponent::ourExitAgent.Reset();
    }

    // A VM with the UI component, the governor's System library and the Agent library.
    bool Run(const std::string& text)
    {
        // The machine is made on the first call and kept, so later scripts of the same test run in
        // the same one.
        if (!myVM.IsValid())
        {
            PublicVM::Create(myVM);
            myVM->AddHandler(GCPtr<ScriptHandlerBase>(new AgentHandler));
            myVM->AddHandler(GCPtr<ScriptHandlerBase>(new UIComponent));
            myVM->AddHandler(GCPtr<ScriptHandlerBase>(new winSystemLibrary));
        }
        // A script that raises an error gives false; the error's text is then looked up in the
        // recorded traces.
        return myVM->ExecuteString(text);
    }

    static Window::Message Make(Window::MessageType type, std::uint32_t key = 0)
    {
        Window::Message message;
        message.type = type;
        message.key = key;
        return message;
    }

    GCPtr<PublicVM> myVM;
    Testing::TraceRecorder myTraces;
    Testing::DialogRecorder myDialogs;
};

TEST_F(SingleFrameTest, TheWindowIsMadeOnceAndGoesWithItsDesktop)
{
    SingleFrame::Create(false);
    ASSERT_TRUE(SingleFrame::HasWindow());
    ASSERT_NE(SingleFrame::GetDesktop(), nullptr);
    EXPECT_EQ(UIDesktop::GetActive(), SingleFrame::GetDesktop());
    EXPECT_EQ(ErrorDialog::ourTitle, "Test build");
    EXPECT_EQ(ErrorDialog::ourWindows.size(), 1u);
    EXPECT_EQ(Testing::MessageOf([] { SingleFrame::Create(false); }), "SingleFrame window already exists");

    SingleFrame::Destroy();
    EXPECT_FALSE(SingleFrame::HasWindow());
    EXPECT_FALSE(SingleFrame::IsActive());
    EXPECT_FALSE(UIDesktop::HasActive());
    EXPECT_TRUE(ErrorDialog::ourWindows.empty());
    EXPECT_EQ(Testing::MessageOf([] { SingleFrame::Destroy(); }),
              "SingleFrame window doesn't exist to destroy");
    EXPECT_EQ(Testing::MessageOf([] { SingleFrame::SetTitle("x"); }),
              "SingleFrame window doesn't exist while setting title");
    // Unlike SetTitle and Destroy, this raises nothing when there is no window.
    SingleFrame::SetAsDefault();
    EXPECT_FALSE(UIDesktop::HasActive()) << "no window, no desktop";
}

TEST_F(SingleFrameTest, AWindowMadeAtStartUpAnswersALaterCreateWithoutChange)
{
    SingleFrame::Create(true);
    Window::Handle window = SingleFrame::GetWindow();
    // The window made with true absorbs this call: no error, and the handle stays the same.
    SingleFrame::Create(false);
    EXPECT_EQ(SingleFrame::GetWindow(), window);
    // Destroying the window ends that allowance: after a plain Create, the second one fails again.
    SingleFrame::Destroy();
    SingleFrame::Create(false);
    EXPECT_EQ(Testing::MessageOf([] { SingleFrame::Create(false); }), "SingleFrame window already exists");
}

// The window shows no empty frame while its renderer starts: it appears with the first picture
// presented, here the splash, and stays shown.
TEST_F(SingleFrameTest, TheWindowAppearsWithItsFirstPicture)
{
    SingleFrame::Create(true);
    Window::Handle window = SingleFrame::GetWindow();
    EXPECT_FALSE(Window::IsShown(window));
    SingleFrame::GetDesktop()->Render();
    EXPECT_FALSE(Window::IsShown(window)) << "drawn, not yet presented";
    // Showing the image presents it too, so the window appears without a separate call to Present.
    SingleFrame::GetDesktop()->ShowImage("splash.bmp");
    EXPECT_TRUE(Window::IsShown(window));
    SingleFrame::GetDesktop()->Present();
    EXPECT_TRUE(Window::IsShown(window));
}

TEST_F(SingleFrameTest, ButtonCountsNeverGoBelowZero)
{
    SingleFrame::Create(false);
    SingleFrame::WindowProc(Make(Window::MessageType::LButtonDown));
    EXPECT_EQ(SingleFrame::GetButtonCount(), 1);
    // One count serves both buttons: the left press makes it 1, the first right release takes it
    // to 0, and the second leaves it there.
    SingleFrame::WindowProc(Make(Window::MessageType::RButtonUp));
    SingleFrame::WindowProc(Make(Window::MessageType::RButtonUp));
    EXPECT_EQ(SingleFrame::GetButtonCount(), 0);
    EXPECT_TRUE(myTraces.Has("WM_LBUTTONDOWN count 1\n"));
    EXPECT_EQ(myTraces.Count("WM_RBUTTONUP count 0\n"), 2);
}

TEST_F(SingleFrameTest, MessagesReachTheDesktopAndTheFlags)
{
    SingleFrame::Create(false);
    Window::Message size = Make(Window::MessageType::Size);
    size.width = 320;
    size.height = 200;
    // The message is handed over directly, so neither the queue nor the main loop takes part.
    SingleFrame::WindowProc(size);
    EXPECT_EQ(SingleFrame::GetDesktop()->GetRectangle().width, 320.0f);
    EXPECT_EQ(SingleFrame::GetDesktop()->GetRectangle().height, 200.0f);
    Window::Message activate = Make(Window::MessageType::Activate);
    activate.active = false;
    SingleFrame::WindowProc(activate);
    EXPECT_FALSE(SingleFrame::IsActive());
    activate.active = true;
    SingleFrame::WindowProc(activate);
    EXPECT_TRUE(SingleFrame::IsActive());
    // Cleared first, because a flag still true from earlier would let the check pass without the
    // message doing anything.
    SingleFrame::ourExitRequested = false;
    SingleFrame::WindowProc(Make(Window::MessageType::Close));
    EXPECT_TRUE(SingleFrame::IsExitRequested()) << "no close callback: the loop ends";
}

TEST_F(SingleFrameTest, CtrlBreakEndsTheProcessWithMinusOne)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so threads already running in the parent do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SingleFrame::Create(false);
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EXIT(SingleFrame::WindowProc(Make(Window::MessageType::KeyDown, 3)),
                ::testing::ExitedWithCode(255), "");
}

TEST_F(SingleFrameTest, BrutalAbortEndsTheProcessWithMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The script runs in the child process only, so the parent never builds a machine here. The
    // two extra arguments do not stop the call.
    EXPECT_EXIT(Run("System.BrutalAbort(1, 2)"), ::testing::ExitedWithCode(255), "");
}

// A script that must fail, with the error text it must leave in the traces.
struct ScriptCase
{
    const char* myScript;
    const char* myError;
};

class UIScriptTest : public SingleFrameTest, public ::testing::WithParamInterface<ScriptCase>
{
};

// Argument counts are strict for these calls, but not for all: Create and ExitMainLoop accept
// surplus arguments in the test further down. A wrong count is reported as such, even when the
// arguments given are valid.
const ScriptCase kScriptErrors[] = {
    {"UI.SingleFrame.SetTitle(5)", "Invalid argument 1."},
    {"UI.SingleFrame.SetTitle()", "Invalid number of arguments, 1 expected, 0 got."},
    {"UI.SingleFrame.CallOnExit(Agent.Null())", "Invalid number of arguments, 2 expected, 1 got."},
    {"UI.SingleFrame.CallOnExit(\"agent\", \"Bye\")", "Invalid argument 1."},
    {"UI.SingleFrame.CallOnExit(Agent.Null(), 5)", "Invalid argument 2."},
    {"UI.SingleFrame.Create()", "SingleFrame window already exists"},
    {"System.MainLoop(1)", "Invalid number of arguments, 0 expected, 1 got."},
};

TEST_P(UIScriptTest, RaisesItsError)
{
    // The window must exist first: the Create row needs one to collide with, and the SetTitle rows
    // must fail on their arguments and not on a missing window.
    SingleFrame::Create(false);
    EXPECT_FALSE(Run(GetParam().myScript));
    EXPECT_TRUE(myTraces.Has(GetParam().myError)) << myTraces.On("error");
}

INSTANTIATE_TEST_SUITE_P(UI, UIScriptTest, ::testing::ValuesIn(kScriptErrors));

TEST_F(SingleFrameTest, ScriptsDriveTheWindow)
{
    ASSERT_TRUE(Run("UI.SingleFrame.Create(1, 2)"));
    EXPECT_TRUE(SingleFrame::HasWindow());
    ASSERT_TRUE(Run("UI.SingleFrame.SetTitle(\"Scripted\")"));
    EXPECT_EQ(ErrorDialog::ourTitle, "Scripted");
    // Two statements in one script: SetAsDefault still has to succeed after Destroy has taken the
    // window away.
    ASSERT_TRUE(Run("UI.SingleFrame.Destroy() UI.SingleFrame.SetAsDefault()"));
    EXPECT_FALSE(SingleFrame::HasWindow());
    EXPECT_FALSE(UIDesktop::HasActive());
    EXPECT_FALSE(Run("UI.SingleFrame.Destroy()"));
    EXPECT_TRUE(myTraces.Has("SingleFrame window doesn't exist to destroy"));
    EXPECT_FALSE(Run("System.MainLoop()"));
    EXPECT_TRUE(myTraces.Has("Attempt to start main loop without creating main window"));
    // Cleared before each of the two exit calls, so that each is shown to set the flag by itself.
    SingleFrame::ourExitRequested = false;
    ASSERT_TRUE(Run("System.ExitMainLoop(1)"));
    EXPECT_TRUE(SingleFrame::IsExitRequested());
    SingleFrame::ourExitRequested = false;
    ASSERT_TRUE(Run("UI.SingleFrame.ExitMainLoop()"));
    EXPECT_TRUE(SingleFrame::IsExitRequested());
}

TEST_F(SingleFrameTest, AFailedCallOnExitHasReplacedTheAgentOnly)
{
    SingleFrame::Create(false);
    // The second argument is the bad one, so the call fails part of the way through: the message
    // and the close callback must still be unset.
    EXPECT_FALSE(Run("UI.SingleFrame.CallOnExit(Agent.Null(), 5)"));
    EXPECT_EQ(UIComponent::ourExitMessage, "");
    EXPECT_EQ(SingleFrame::ourOnClose, nullptr);
    ASSERT_TRUE(Run("UI.SingleFrame.CallOnExit(Agent.Null(), \"Bye\")"));
    EXPECT_EQ(UIComponent::ourExitMessage, "Bye");
    EXPECT_EQ(SingleFrame::ourOnClose, &UIComponent::OnClose);
    SingleFrame::ourExitRequested = false;
    // The callback is now in place, so the request goes to it and not to the default that ends the
    // loop. With a null agent nothing further happens and the window stays.
    SingleFrame::WindowProc(Make(Window::MessageType::Close));
    EXPECT_FALSE(SingleFrame::IsExitRequested()) << "an agent that is gone ignores the close request";
    EXPECT_TRUE(SingleFrame::HasWindow());
}
} // namespace
