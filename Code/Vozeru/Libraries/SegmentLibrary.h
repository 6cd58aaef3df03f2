// Stand-in until the Segment library is built: every use of "Segment" in a script raises
// "Segment.<name> is not available yet.".
#pragma once

#include "Vozeru/Libraries/NotAvailableHandler.h"

class SegmentLibrary : public NotAvailableHandler
{
public:
    SegmentLibrary() : NotAvailableHandler("Segment") {}
};
