// The "XML" component, until genomes is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class XMLComponent : public ComponentStandIn<XMLComponent>
{
public:
    XMLComponent() : ComponentStandIn("XML") {}
};
