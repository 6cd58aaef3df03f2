// The "Karma" script component: an agent's script puts physics objects (bodies, geometries) into
// its segments through it, drives and queries them. Every segment holds at most one physics part,
// under the component's part id; creators take a segment name and return the segment id, every
// other function addresses a part by segment id. Functions that need what is not built yet
// (connectors from scripts, height fields and soups from scripts, contact attributes, event
// delivery to scripts) raise "Karma.<name> is not available yet.".
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class KarmaComponent : public ScriptHandlerBase
{
public:
    // Reserves the segment part id; built at start-up, before any agent exists.
    KarmaComponent();

    void Register() override;
    const std::string& GetName() override;
    // The set-up pass at the end of a script call that created parts.
    bool BindAgentParts() override;

    static const std::string& GetComponentName();
    static void InstallAgentCallbacks();

    static inline int ourPartId = -1;
};
