// The "Visual" component, until rendering is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class RWVisualComponent : public ComponentStandIn<RWVisualComponent>
{
public:
    RWVisualComponent() : ComponentStandIn("Visual") {}
};
