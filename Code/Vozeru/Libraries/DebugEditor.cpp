// Starting and watching the external script editor, the front end of the script debugger.
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Platform/Host/Process.h"
#include "Platform/Threads/Threads.h"
#include "Vozeru/Libraries/DebugLibrary.h"
#include "Vozeru/Libraries/SystemLibrary/SystemTexts.h"

#include <string>
#include <vector>

// Process number of the editor that LaunchEditor started, or 0 when none is being watched.
// ConnectEditor reads it to notice an editor that has ended.
int DebugLibrary::ourEditorProcess = 0;

namespace
{
// The first word is the program and the rest are its arguments. Callers check for an empty list
// before they take the first word.
std::vector<std::string> EditorCommand()
{
    return SplitCommandWords(GetConfigString("script_editor", DebugLibrary::kDefaultEditor));
}
} // namespace

bool DebugLibrary::IsEditorRunning()
{
    if (Host::IsProgramRunning(ourEditorProcess))
        return true;
    // Once the started process is gone its number is forgotten, and the search goes on by program
    // file, so an editor started by other means counts as well.
    ourEditorProcess = 0;
    std::vector<std::string> command = EditorCommand();
    return !command.empty() && Host::IsProgramFileRunning(command[0]);
}

int DebugLibrary::LaunchEditor(int watchMilliseconds)
{
    std::vector<std::string> command = EditorCommand();
    if (command.empty())
        ThrowException("Error launching SciTE debugger:\n%s", "the setting script_editor names no program");
    std::string error;
    int process =
        Host::StartProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()), error);
    if (process == 0)
        ThrowException("Error launching SciTE debugger:\n%s", error.c_str());
    ourEditorProcess = process;
    // An editor that cannot start (a missing file, a bad argument) ends within moments.
    double until = GetHighResolutionTime() + watchMilliseconds / 1000.0;
    while (GetHighResolutionTime() < until)
    {
        if (!Host::IsProgramRunning(process))
        {
            ourEditorProcess = 0;
            ThrowException("Error waiting for launch of SciTE debugger");
        }
        Threads::Sleep(10);
    }
    return process;
}

bool DebugLibrary::ConnectEditor(double timeoutSeconds)
{
    if (SprockInjection::ourDebuggerAttached)
        return true;
    SockServerIDE* server = SockServerIDE::Instance();
    if (!server)
        ThrowException("Connecting the script editor needs the IDE server of studio mode.");
    // Decided once, on entry: without a process number there is nothing to watch, and only a
    // connection or the time-out ends the wait.
    bool watched = ourEditorProcess != 0;
    double started = GetHighResolutionTime();
    for (;;)
    {
        Threads::Sleep(2);
        // This loop blocks the caller, so it has to service the server itself. The attached flag
        // is tested before the time-out, so a connection made in the last pass still counts.
        server->Update();
        if (SprockInjection::ourDebuggerAttached)
            break;
        // Waiting on for an editor that has gone would only end at the time-out.
        if (watched && !Host::IsProgramRunning(ourEditorProcess))
            ThrowException("The script editor ended before it connected to the engine.");
        if (GetHighResolutionTime() > started + timeoutSeconds)
            ThrowException("Timeout while waiting for SciTE debugger to connect to engine");
    }
    return true;
}
