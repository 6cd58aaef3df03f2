// The "Karma" script component: an agent's script puts physics objects (bodies, geometries,
// connectors, height fields, triangle soups) into its segments through it, drives and queries
// them, and hears of their contacts, arrivals and turns as system messages. Every segment
// holds at most one physics part, under the component's part id; creators take a segment name
// and return the segment id, every other function addresses a part by segment id.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/Visual.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>
#include <vector>

class ContainerAgent;
class Segment;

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
    static int GetFunctionCount();
    // Over every segment of the running agent: body callbacks for the events its class
    // handles, visual links and terrain visuals; then the integrity check.
    static void InstallAgentCallbacks();
    // A segment holding a textured height field gets a terrain visual (replacing its visual)
    // and the grass layers are rebuilt over it.
    static void SetUpTerrain(const GCPtr<Segment>& segment, int segmentId,
                             const GCPtr<ContainerAgent>& agent);
    // With "physically_connected_integrity" set, every group of bodies and connectors of the
    // running agent that is not joined to its "root_segment" moves into a new "Detritus" agent.
    static void CheckPhysicalIntegrity();
    static void MoveSegment(int segmentId, const GCPtr<ContainerAgent>& from,
                            const GCPtr<ContainerAgent>& to);

    static inline int ourPartId = -1;
    static inline std::vector<GCPtr<Visual>> ourGrassLayers;
};
