// The "System" library of world agents. Until it is built its functions raise
// "System.<name> is not available yet."; the build information it reports is kept already.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class SystemLibrary : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    // Set once by the engine start-up.
    static std::string ourBuildString;
    static int ourBuildNumber;
};
