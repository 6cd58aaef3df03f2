// The "Karma" component, until physics is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class KarmaComponent : public ComponentStandIn<KarmaComponent>
{
public:
    KarmaComponent() : ComponentStandIn("Karma") {}
};
