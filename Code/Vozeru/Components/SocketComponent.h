// The "Socket" component, until networking is built (see ComponentStandIn.h).
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"

class SocketComponent : public ComponentStandIn<SocketComponent>
{
public:
    SocketComponent() : ComponentStandIn("Socket") {}
};
