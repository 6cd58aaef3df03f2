#include "Crust/Governor/ProgramEntry.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/VM/ScriptInterrupt.h"
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/Governor.h"
#include "Crust/Governor/OutOfMemoryEnd.h"
#include "Crust/Governor/StartUpEngine.h"
#include "Platform/Dialogs/Dialogs.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Termination.h"
#include "Platform/Window/Window.h"
#include "Vozeru/Terrain/Terrain.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <cstdio>
#include <exception>

namespace
{
// A failed start-up: the process says so in its exit code.
constexpr int kStartUpFailed = 1;
// A run whose errors went to standard error because nobody could answer their dialogs ends
// with this code, not with the 0 of a run that went right: a script or CI job that runs the
// engine headless learns that something went wrong.
constexpr int kErrorsReported = 1;
// After SIGTERM or SIGINT the engine has this long to end through its main loop before the
// watcher ends it itself. Both ends are the same exit, so the grace only spares a pass that is
// about to finish; kept short, it leaves most of the second to a machine too busy to run the
// watcher at once.
constexpr int kTerminationGraceMilliseconds = 250;

const char kGraphicsErrorText[] = "This could be caused by a problem with your video card, your video\n"
                                  "card driver or DirectX.\n"
                                  "* Older video cards may work at lower resolutions or in 16 bit-depth\n"
                                  "  mode. Try changing settings in Control Panel->Display->Settings.\n"
                                  "* Try adjusting your video card's hardware acceleration settings\n"
                                  "  in Control Panel->Display->Settings->Advanced->Troubleshooting.\n"
                                  "* Please make sure you have the latest drivers for your video card.\n"
                                  "* Update to the latest version of DirectX";

const char kUnknownExceptionText[] =
    "Unknown exception caught.\n"
    "This was caused by an error beyond the control of the application.\n"
    "This program will be halted immediately.\n\n"
    "If you are running Windows XP SP2 or greater this could be caused by your\n"
    "Data Execution Prevention settings.";

// On the watcher thread: scripts stop at their next turn of a loop, and the main loop, woken
// should it be sleeping, ends the program at its next pass.
void OnTerminationRequest(int)
{
    ScriptInterrupt::RequestEngineStop();
    Window::Wake();
}

// A start-up that ends because the program was asked to end is no failure to show.
void EndIfAskedTo()
{
    if (Host::GetTerminationSignal() != 0)
        Host::EndForTermination();
}

void ShowMessageBox(const std::string& caption, const std::string& text)
{
    Dialogs::Mode mode =
        GetConfigBool("error_dialogs", true) ? Dialogs::Mode::Automatic : Dialogs::Mode::NonInteractive;
    // On a terminal the text alone: the caption is the dialog's.
    Dialogs::ShowErrorBox(caption, text, {{"OK", 0, true, true}}, mode, text);
}

// When the program was started from another folder, its own folder becomes the current one, so
// that ROOT is the program's folder.
void FixWorkingFolder()
{
    std::string folder;
    std::string name;
    std::string current;
    if (!FileSystem::GetExecutableDirectory(folder) || !FileSystem::GetExecutableName(name) ||
        !FileSystem::GetCurrentDirectory(current))
        return;
    if (!FileSystem::IsFile(current + "/" + name))
        FileSystem::SetCurrentDirectory(folder);
}
} // namespace

int RunProgram(const std::string& commandLine, const char* buildIdentity)
{
    if (IsHelpRequest(commandLine))
    {
        std::fputs(GetUsageText(), stdout);
        return 0;
    }
    if (IsVersionRequest(commandLine))
    {
        // The fixed text is what scripts, the title and the profiles show; the line after it
        // tells one build from another.
        std::printf("%s\n%s\n", kBuildString, buildIdentity);
        return 0;
    }
    // Refused before anything starts: a number option that holds none would be read as 0.
    if (std::string bad = FindBadNumberOption(commandLine); !bad.empty())
    {
        std::fprintf(stderr, "WendaxEngine: %s\n", bad.c_str());
        return kStartUpFailed;
    }
    Host::InstallTerminationHandlers(&OnTerminationRequest, kTerminationGraceMilliseconds);
    InstallOutOfMemoryEnd();
    ErrorRepeats::HoldBack(true);
    ErrorLog::SetHomeFolderSource(&FileSystem::GetHomeAliasValue);
    ReportUnknownWords(commandLine);
    try
    {
        FixWorkingFolder();
        SingleFrame::RegisterClass(nullptr);
        TerrainInitialise();
        Governor::ourCommandLine = commandLine;
        Governor::Instance();
        ReportErrorRepeats();
        Host::TerminateProcess(ErrorRepeats::CountUnanswered() > 0 ? kErrorsReported : 0);
    }
    catch (const UIDesktop::BadRenderer&)
    {
        EndIfAskedTo();
        SingleFrame::Shutdown();
        ShowMessageBox(kGraphicsErrorCaption, kGraphicsErrorText);
    }
    catch (const std::exception& failure)
    {
        EndIfAskedTo();
        ShowMessageBox("Error", failure.what());
    }
    catch (...)
    {
        EndIfAskedTo();
        ReportFatalError("%s", kUnknownExceptionText);
    }
    ReportErrorRepeats();
    return kStartUpFailed;
}
