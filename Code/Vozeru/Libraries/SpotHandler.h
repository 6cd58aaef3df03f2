// Stand-in until the Spot script type is built: every use of "Spot" in a script raises
// "Spot.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class SpotHandler : public NotAvailableHandler
{
public:
    SpotHandler() : NotAvailableHandler("Spot") {}
};
