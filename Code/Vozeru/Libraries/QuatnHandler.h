// Stand-in until the Quatn script type is built: every use of "Quatn" in a script raises
// "Quatn.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class QuatnHandler : public NotAvailableHandler
{
public:
    QuatnHandler() : NotAvailableHandler("Quatn") {}
};
