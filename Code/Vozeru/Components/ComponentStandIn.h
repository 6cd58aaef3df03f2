// The common form of a script component that is not built yet: it already takes its fixed part
// id at start-up, so that the ids of the components built later do not move, and every use of
// its prefix in a script raises "<prefix>.<name> is not available yet.".
#pragma once

#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/Libraries/NotAvailableHandler.h"

template <class Component>
class ComponentStandIn : public NotAvailableHandler
{
public:
    explicit ComponentStandIn(const std::string& name) : NotAvailableHandler(name)
    {
        PartContainer<ContainerAgent>::ReserveId(ourPartId);
    }

    static inline int ourPartId = -1;
};
