// The "Sound" component, until sound is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class SoundComponent : public ComponentStandIn<SoundComponent>
{
public:
    SoundComponent() : ComponentStandIn("Sound") {}
};
