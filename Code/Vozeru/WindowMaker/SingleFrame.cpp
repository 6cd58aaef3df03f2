/*
 * Makes and destroys the main window with its desktop, and turns window messages into desktop
 * calls and process-wide flags. Create sets up the window first, then its error dialog entry, its
 * desktop and sound; Destroy takes the desktop away before the window it draws into. The main loop
 * passes messages to WindowProc and reads the exit, activity and mouse motion flags that it leaves
 * behind.
 */
#include "Vozeru/WindowMaker/SingleFrame.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"
#include "Platform/Host/Host.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/Sound.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/WindowMaker/ProgramLook.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t kCancelKey = 3;
constexpr int kFramedWidth = 900;
constexpr int kFramedHeight = 700;

// The main window as the error dialog sees it.
class ReportedWindow : public ErrorDialogWindowInterface
{
public:
    explicit ReportedWindow(Window::Handle window) : myWindow(window) {}
    void LeaveFullScreen() override { Window::LeaveFullScreen(myWindow); }
    Window::Handle GetWindow() const { return myWindow; }

private:
    // Only the handle is held; the window is destroyed by SingleFrame::Destroy, not with this
    // object.
    Window::Handle myWindow;
};

// Owns the entries that the error dialog lists by plain pointer. Each is allocated by itself, so
// its address holds when the vector grows.
std::vector<std::unique_ptr<ReportedWindow>>& ReportedWindows()
{
    static std::vector<std::unique_ptr<ReportedWindow>> ourWindows;
    return ourWindows;
}

// One count serves both buttons, and the mouse is captured so that a release outside the window
// still arrives. Left down, right down, left up gives 1, 2, 1, and the capture lasts until the
// right button is up too.
void ButtonDown(const char* name, void (UIDesktop::*handler)())
{
    SingleFrame::ourButtonCount++;
    TraceRelease("%s count %d\n", name, SingleFrame::ourButtonCount);
    Window::CaptureMouse(true);
    if (SingleFrame::ourDesktop)
        (SingleFrame::ourDesktop->*handler)();
}

void ButtonUp(const char* name, void (UIDesktop::*handler)())
{
    // A release whose press this window never saw must not take the count below 0, or the next
    // press would not be counted as 1.
    SingleFrame::ourButtonCount = std::max(SingleFrame::ourButtonCount - 1, 0);
    TraceRelease("%s count %d\n", name, SingleFrame::ourButtonCount);
    if (SingleFrame::ourButtonCount == 0)
        Window::CaptureMouse(false);
    if (SingleFrame::ourDesktop)
        (SingleFrame::ourDesktop->*handler)();
}
} // namespace

// A set exit flag also means that no loop is running, which MainLoop requires before it starts.
void SingleFrame::RegisterClass(void* instance)
{
    ourExitRequested = true;
    ourInstance = instance;
    CreateDirectInput(instance);
}

void SingleFrame::Create(bool preCreate)
{
    // After Create(true), a later Create returns quietly and keeps the first window; after
    // Create(false) it throws.
    if (ourWindow)
    {
        if (ourPreCreated)
            return;
        ThrowException("SingleFrame window already exists");
    }
    ourPreCreated = preCreate;
    // A desktop still present here would be lost when the pointer is overwritten below.
    RELEASE_ASSERT(!ourDesktop);

    Window::CreateOptions options;
    options.title = SystemLibrary::ourBuildString;
    options.exclusive = Config::GetValue<bool>("exclusive", true);
    options.width = kFramedWidth;
    options.height = kFramedHeight;
    // The renderer draws into the window through an OpenGL context of its own.
    options.opengl = true;
    Window::Handle window = Window::Create(options);
    if (!window)
        ThrowException("Internal error creating SingleFrame window");
    ourWindow = window;
    ShowProgramLook(window);

    ErrorDialog::ourTitle = options.title;
    // The owner is stored first, then the dialog's list takes the plain pointer from it.
    ReportedWindows().push_back(std::make_unique<ReportedWindow>(window));
    ErrorDialog::ourWindows.push_back(ReportedWindows().back().get());

    ourDesktop = new UIDesktop(window);
    UIDesktop::SetActive(ourDesktop);
    InitialiseSound(window);
}

void SingleFrame::Destroy()
{
    if (!ourWindow)
        ThrowException("SingleFrame window doesn't exist to destroy");
    if (ourDesktop)
    {
        // Cleared before the delete so that the active desktop never points at a freed one;
        // another desktop that is active stays so.
        if (UIDesktop::HasActive() && UIDesktop::GetActive() == ourDesktop)
            UIDesktop::SetActive(nullptr);
        delete ourDesktop;
    }
    ourDesktop = nullptr;
    Window::Handle window = ourWindow;
    if (!Window::Destroy(window))
        ThrowException("Internal error destroying SingleFrame");

    auto& reported = ReportedWindows();
    auto entry = std::find_if(reported.begin(), reported.end(),
                              [window](const auto& each) { return each->GetWindow() == window; });
    if (entry != reported.end())
    {
        // Taken off the dialog's list first, because erasing the entry below frees the object that
        // the list points to.
        auto listed = std::find(ErrorDialog::ourWindows.begin(), ErrorDialog::ourWindows.end(), entry->get());
        if (listed != ErrorDialog::ourWindows.end())
            ErrorDialog::ourWindows.erase(listed);
        reported.erase(entry);
    }
    // Falls back to the last window still listed, or to none.
    ourWindow = reported.empty() ? nullptr : reported.back()->GetWindow();
    // With pausing on, the main loop now waits for messages instead of ticking, until an Activate
    // message sets this again.
    ourActive = false;
}

// Input and sound end while the window still exists, since sound was started with its handle.
// Without a window the last step is skipped, as Destroy would throw.
void SingleFrame::Shutdown()
{
    DestroyDirectInput();
    ShutdownSound();
    if (ourWindow)
        Destroy();
}

void SingleFrame::SetTitle(const std::string& text)
{
    if (!ourWindow)
        ThrowException("SingleFrame window doesn't exist while setting title");
    Window::SetTitle(ourWindow, text);
    ErrorDialog::ourTitle = text;
}

void SingleFrame::SetAsDefault()
{
    UIDesktop::SetActive(ourDesktop);
}

// The desktop is tested in each case because the window exists before it in Create and outlives it
// in Destroy.
void SingleFrame::WindowProc(const Window::Message& message)
{
    switch (message.type)
    {
    case Window::MessageType::Size:
        if (ourDesktop)
            ourDesktop->Resize(
                {0.0f, 0.0f, static_cast<float>(message.width), static_cast<float>(message.height)});
        break;
    case Window::MessageType::Activate:
        ourActive = message.active;
        break;
    case Window::MessageType::Paint:
        if (ourDesktop)
        {
            ourDesktop->Render();
            ourDesktop->Present();
        }
        break;
    case Window::MessageType::Close:
        // An installed callback replaces the default: the loop then goes on unless something
        // requests the exit.
        if (ourOnClose)
            ourOnClose();
        else
            ourExitRequested = true;
        break;
    case Window::MessageType::KeyDown:
        if (ourDesktop)
            ourDesktop->OnKeyDown(message.key);
        // The desktop gets the key first, as nothing is handled after the process ends.
        if (message.key == kCancelKey)
            Host::TerminateProcess(-1);
        break;
    case Window::MessageType::Char:
        if (ourDesktop)
            ourDesktop->OnChar(message.key);
        break;
    case Window::MessageType::MouseMove:
        // Only noted here: the main loop tells the desktop once before its next tick, so ten moves
        // between two ticks make one call. The positions below follow every message.
        ourMouseMotion = true;
        SetCursorPosition(message.x, message.y);
        SetUICursor(message.x, message.y);
        break;
    case Window::MessageType::LButtonDown:
        ButtonDown("WM_LBUTTONDOWN", &UIDesktop::OnMouseLDown);
        break;
    case Window::MessageType::RButtonDown:
        ButtonDown("WM_RBUTTONDOWN", &UIDesktop::OnMouseRDown);
        break;
    case Window::MessageType::LButtonUp:
        ButtonUp("WM_LBUTTONUP", &UIDesktop::OnMouseLUp);
        break;
    case Window::MessageType::RButtonUp:
        ButtonUp("WM_RBUTTONUP", &UIDesktop::OnMouseRUp);
        break;
    case Window::MessageType::KeyUp:
    // The main loop leaves on Quit before it would pass the message here.
    case Window::MessageType::Quit:
        break;
    }
}
