// The "System" library of the governor's scripts: the plain library and the governor's own
// functions. Until it is built those raise "System.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/SystemLibrary.h"

class GovernorSystemLibrary : public SystemLibrary
{
public:
    void Register() override;
};
