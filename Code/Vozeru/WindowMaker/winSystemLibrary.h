// The "System" library of the governor's scripts with the main-loop functions: MainLoop,
// ExitMainLoop and BrutalAbort.
#pragma once

#include "Vozeru/Libraries/GovernorSystemLibrary.h"

class winSystemLibrary : public GovernorSystemLibrary
{
public:
    void Register() override;

    static int MainLoop(lua_State* L);
    static int ExitMainLoop(lua_State* L);
    static int BrutalAbort(lua_State* L);
};
