// The "Genome" script component: an agent holds a creature genome as its XML part (a
// GenomePart), grows the creature from it, grows part of it again, changes a gene of an
// expressed element and mutates the genome by the weighted rules of a population file. It
// offers the nine functions of the "XML" component under its own prefix, on the same part.
#pragma once

#include "Vozeru/Components/XMLComponent.h"

class GenomeComponent : public XMLComponent
{
public:
    // After the base's slot, one of its own, so that the part ids of the components made after
    // it stay where they are; Register then makes it the base's.
    GenomeComponent();

    void Register() override;
    const std::string& GetName() override;
    // The physics callbacks of expressed bodies belong to the physics component, which is not
    // built yet: until it is no body can be expressed, so there is nothing to install.
    bool BindAgentParts() override { return true; }

    static inline int ourPartId = -1;

private:
    static int Load(lua_State* L);
    static int LoadString(lua_State* L);
    static int Express(lua_State* L);
    static int ReExpress(lua_State* L);
    static int ModifyBodySolid(lua_State* L);
    static int RandomCrossover(lua_State* L);
    static int Mutate(lua_State* L);
};
