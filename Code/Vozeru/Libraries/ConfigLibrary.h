// Stand-in until the Config library is built: every use of "Config" in a script raises
// "Config.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class ConfigLibrary : public NotAvailableHandler
{
public:
    ConfigLibrary() : NotAvailableHandler("Config") {}
};
