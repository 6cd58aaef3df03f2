// Stand-in until the Bin script type is built: every use of "Bin" in a script raises
// "Bin.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class BinHandler : public NotAvailableHandler
{
public:
    BinHandler() : NotAvailableHandler("Bin") {}
};
