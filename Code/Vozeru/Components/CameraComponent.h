// The "Camera" component, until the world components is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class CameraComponent : public ComponentStandIn<CameraComponent>
{
public:
    CameraComponent() : ComponentStandIn("Camera") {}
};
