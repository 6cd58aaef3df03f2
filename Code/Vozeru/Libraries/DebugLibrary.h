// Stand-in until the script debugger is built: every use of "Debug" in a script raises
// "Debug.<name> is not available yet.", and waiting for the debugger fails.
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class DebugLibrary : public NotAvailableHandler
{
public:
    DebugLibrary() : NotAvailableHandler("Debug") {}

    // Throws: there is no debugger to attach.
    static void WaitForDebugger();
};
