#include "Vozeru/WindowMaker/winSystemLibrary.h"

#include "Core/VM/ScriptErrors.h"
#include "Platform/Host/Host.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

void winSystemLibrary::Register()
{
    GovernorSystemLibrary::Register();
    RegisterFunction("MainLoop", MainLoop);
    RegisterFunction("ExitMainLoop", ExitMainLoop);
    RegisterFunction("BrutalAbort", BrutalAbort);
}

int winSystemLibrary::MainLoop(lua_State*)
{
    CheckArgCount(0);
    // The engine makes its window before the boot script runs; a host without one (a test's
    // stage) has no loop to run, which the script hears as its own error.
    if (!SingleFrame::HasWindow())
        ScriptError("System.MainLoop: Attempt to start main loop without creating main window");
    ::MainLoop();
    return 0;
}

int winSystemLibrary::ExitMainLoop(lua_State*)
{
    SingleFrame::RequestExit();
    return 0;
}

int winSystemLibrary::BrutalAbort(lua_State*)
{
    Host::TerminateProcess(-1);
}
