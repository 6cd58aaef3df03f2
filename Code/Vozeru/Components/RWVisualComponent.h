// The "Visual" component, until rendering is built (see ComponentStandIn.h). Its visuals
// already live in segments, under the segment part id reserved here, where morphogenesis
// files them and the Karma component links them to the physics.
#pragma once

#include "Vozeru/Components/ComponentStandIn.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

class RWVisualComponent : public ComponentStandIn<RWVisualComponent>
{
public:
    RWVisualComponent() : ComponentStandIn("Visual")
    {
        PartContainer<Segment>::ReserveId(SegmentAccessor<RWVisualComponent>::ourSegmentPartId);
    }

    static const std::string& GetComponentName()
    {
        static const std::string ourName = "Visual";
        return ourName;
    }
};
