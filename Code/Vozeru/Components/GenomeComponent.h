// The "Genome" script component: an agent holds a creature genome as its XML part (a
// GenomePart), grows the creature from it, grows part of it again, changes a gene of an
// expressed element and mutates the genome by the weighted rules of a population file. It
// offers the nine functions of the "XML" component under its own prefix, on the same part.
#pragma once

#include "Vozeru/Components/XMLComponent.h"

class GenomeComponent : public XMLComponent
{
public:
    // After the base's slot, a second one, which holds the reason a load failed (the base's
    // ourLoadFailureId); Register makes the genome's slot the base's.
    GenomeComponent();

    void Register() override;
    const std::string& GetName() override;
    // The physics set-up of the Karma component, for the parts an expression filed.
    bool BindAgentParts() override;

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
