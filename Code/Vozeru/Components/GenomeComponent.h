// The "Genome" component, until genomes is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class GenomeComponent : public ComponentStandIn<GenomeComponent>
{
public:
    GenomeComponent() : ComponentStandIn("Genome") {}
};
