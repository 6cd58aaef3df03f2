// Stand-in until the Matrix script type is built: every use of "Matrix" in a script raises
// "Matrix.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class MatrixHandler : public NotAvailableHandler
{
public:
    MatrixHandler() : NotAvailableHandler("Matrix") {}
};
