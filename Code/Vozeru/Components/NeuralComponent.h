// The "Neural" component, until the neural component is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class NeuralComponent : public ComponentStandIn<NeuralComponent>
{
public:
    NeuralComponent() : ComponentStandIn("Neural") {}
};
