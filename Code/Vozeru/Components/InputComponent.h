// The "Input" component, until input is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class InputComponent : public ComponentStandIn<InputComponent>
{
public:
    InputComponent() : ComponentStandIn("Input") {}
};
