// Stand-in until the Vector script type is built: every use of "Vector" in a script raises
// "Vector.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class VectorHandler : public NotAvailableHandler
{
public:
    VectorHandler() : NotAvailableHandler("Vector") {}
};
