// The "Log" component, until the world components is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class LogComponent : public ComponentStandIn<LogComponent>
{
public:
    LogComponent() : ComponentStandIn("Log") {}
};
