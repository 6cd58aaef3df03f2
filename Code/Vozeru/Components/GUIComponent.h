// The "GUI" component, until the user interface is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class GUIComponent : public ComponentStandIn<GUIComponent>
{
public:
    GUIComponent() : ComponentStandIn("GUI") {}
};
