// The "Genome" component, until morphogenesis is built. It already offers the nine functions of
// the "XML" component under its own prefix, on the same agent part; its own functions raise
// "Genome.<name> is not available yet.".
#pragma once

#include "Vozeru/Components/XMLComponent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/Libraries/NotAvailableHandler.h"

class GenomeComponent : public XMLComponent
{
public:
    // Its own slot keeps the part ids of the components made after it where they are.
    GenomeComponent() { PartContainer<ContainerAgent>::ReserveId(ourPartId); }

    const std::string& GetName() override
    {
        static const std::string ourName = "Genome";
        return ourName;
    }

    void Register() override
    {
        // One slot for both components: a genome is an XML part.
        ourPartId = XMLComponent::ourPartId;
        XMLComponent::Register();
        RegisterNotAvailableFunctions(GetName(), {"Load", "LoadString", "Express", "ReExpress",
                                                  "ModifyBodySolid", "RandomCrossover", "Mutate"});
    }

    static inline int ourPartId = -1;
};
