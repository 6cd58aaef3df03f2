#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/VM/ScriptInterrupt.h"
#include "Platform/Host/Termination.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/WindowMaker/SingleFrame.h"
#include "Vozeru/WindowMaker/StageReport.h"

#include <exception>

namespace
{
// What the loop waits when only a message can give it work: as long as the window layer waits.
constexpr double kWaitForMessage = 24 * 3600.0;
} // namespace

void MainLoop()
{
    if (!SingleFrame::ourExitRequested)
        return;
    if (SingleFrame::ourIdleHandler)
        SingleFrame::ourIdleHandler->ResetClock();
    if (!SingleFrame::ourWindow)
        ThrowException("Attempt to start main loop without creating main window");
    SingleFrame::ourExitRequested = false;

    StageReport idleUpdate("Exception caught inside idle update: \n", "Unknown Error: Inside idle update");
    while (!SingleFrame::ourExitRequested)
    {
        // SIGTERM or SIGINT: the program ends here, as it would after its boot script, and says
        // so once, whether or not it stopped a script on the way.
        if (Host::GetTerminationSignal() != 0)
        {
            ScriptInterrupt::ReportStoppingOnce();
            Host::EndForTermination();
        }
        Window::Message message;
        if (Window::PeekMessage(message))
        {
            if (message.type == Window::MessageType::Quit)
                break;
            SingleFrame::WindowProc(message);
            continue;
        }
        try
        {
            IdleInterface* idle = SingleFrame::ourIdleHandler;
            if (!SingleFrame::ourActive && SingleFrame::ourPauseWhenInactive)
            {
                ClearDirectInputMouse();
                // Nothing runs until a message (the window becoming active) or a wake-up comes.
                Window::WaitForMessage(kWaitForMessage);
                continue;
            }
            // Sleeping here rather than ticking at once keeps the input that the tick reads as
            // fresh as the tick; a message ends the sleep and is handled at the next pass.
            double untilDue = idle ? idle->GetSecondsUntilDue() : kWaitForMessage;
            if (untilDue > 0)
            {
                Window::WaitForMessage(untilDue);
                continue;
            }
            if (SingleFrame::ourMouseMotion && SingleFrame::ourDesktop)
                SingleFrame::ourDesktop->OnMouseMove();
            SingleFrame::ourMouseMotion = false;
            PollDirectInput();
            if (idle)
                idleUpdate.Run([idle] { idle->Tick(); });
        }
        catch (const std::exception& failure)
        {
            ReportFatalError("%s", failure.what());
            SingleFrame::ourExitRequested = true;
        }
    }
}
