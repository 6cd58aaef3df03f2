// The two passes of the Karma set-up that act on whole segments: terrain visuals for textured
// height fields, and the integrity check that moves the physically disconnected groups of an
// agent's bodies and connectors into agents of their own.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <map>
#include <vector>

namespace
{
// Blueprint shape code of an explicit mesh.
constexpr std::uint32_t kMeshShape = 4;

using Members = std::map<GCPtr<PhysicsObject>, int>;
using ConnectorMap = std::map<GCPtr<Connector>, int>;
using BodyMap = std::map<GCPtr<Body>, int>;

// Declared ahead because the two functions call each other: a connector pulls in its bodies, and a
// body pulls in its connectors, until the group is complete.
void AddBodyToGroup(ConnectorMap& connectors, BodyMap& bodies, Members& group, const GCPtr<Body>& body);

bool InGroup(const Members& group, const GCPtr<PhysicsObject>& object)
{
    return group.count(object) != 0;
}

// The connector must still be in the map when this is called, as its segment id is read from
// there. It is not erased here: that is left to the caller, which may be standing on the entry
// with an iterator.
void AddConnectorToGroup(ConnectorMap& connectors, BodyMap& bodies, Members& group,
                         const GCPtr<Connector>& connector)
{
    // Entered into the group before its ends are followed; this is what makes the nested scans in
    // AddBodyToGroup skip the connector instead of entering it again.
    group[GCPtr<PhysicsObject>(connector)] = connectors[connector];
    for (const GCPtr<Body>* end : {&connector->myParent, &connector->myChild})
    {
        // Passes over an end that is empty, is no part of this agent, or has already been placed,
        // since placed bodies leave the map. This also ends the recursion on closed loops of
        // bodies.
        if (bodies.count(*end))
            AddBodyToGroup(connectors, bodies, group, *end);
    }
}

// For bodies A, B and C joined by c1 (A-B) and c2 (B-C), starting at c1 adds A, whose scan finds
// only c1, then B, whose scan finds c2, which adds C. All five end in one group.
void AddBodyToGroup(ConnectorMap& connectors, BodyMap& bodies, Members& group, const GCPtr<Body>& body)
{
    // A copy of its own, so that the body stays held while its map entry is erased and the
    // recursion runs.
    GCPtr<Body> held = body;
    group[GCPtr<PhysicsObject>(held)] = bodies[held];
    bodies.erase(held);
    for (auto entry = connectors.begin(); entry != connectors.end();)
    {
        GCPtr<Connector> connector = entry->first;
        // Compares reference blocks, so two pointers match when they stand for the same object.
        bool joined = connector->myParent.GetRefBlock() == held.GetRefBlock() ||
                      connector->myChild.GetRefBlock() == held.GetRefBlock();
        if (joined && !InGroup(group, GCPtr<PhysicsObject>(connector)))
        {
            AddConnectorToGroup(connectors, bodies, group, connector);
            // Nested calls may have erased other connectors meanwhile, but not this one, because
            // it was already in the group. Erasing from a map leaves the other iterators valid, so
            // the scan goes on from the entry that erase returns.
            entry = connectors.erase(connectors.find(connector));
            continue;
        }
        ++entry;
    }
}

// Turns off the switch by which a destroyed segment destroys its parts, and gives it back the
// value it had, however the move ends (a pass inside another's move leaves it off).
class MoveScope
{
public:
    MoveScope() : myEarlier(PartContainer<Segment>::ourDestroyParts)
    {
        PartContainer<Segment>::ourDestroyParts = false;
    }
    ~MoveScope() { PartContainer<Segment>::ourDestroyParts = myEarlier; }
    MoveScope(const MoveScope&) = delete;
    MoveScope& operator=(const MoveScope&) = delete;

private:
    bool myEarlier;
};
} // namespace

void KarmaComponent::SetUpTerrain(const GCPtr<Segment>& segment, int, const GCPtr<ContainerAgent>& agent)
{
    GCPtr<HeightField> field;
    if (!segment->GetPart(ourPartId, field) || !field.IsValid())
        return;
    // Done for untextured fields too; only the visuals depend on a texture name.
    field->ComputeNormals();
    if (field->GetTextureName().empty())
        return;
    int visualSlot = RWVisualComponent::ourPartId;
    GCPtr<Visual> old;
    // The segment's earlier visual is deleted first, so that the terrain replaces it.
    if (visualSlot >= 0 && segment->GetPart(visualSlot, old) && old.IsValid())
        old.DeleteObject();
    VisualMesh mesh;
    field->BuildMesh(mesh);
    VisualBlueprint blueprint;
    blueprint.SetShape(kMeshShape);
    blueprint.SetMesh(mesh);
    blueprint.SetPosition(field->myOrigin);
    blueprint.SetOrientation(Quatn());
    blueprint.SetTextureOption(false);
    blueprint.SetTexture(field->GetTextureName());
    Scene* scene = Scene::GetActive();
    GCPtr<Visual> terrain = scene->CreateVisual(blueprint);

    // The terrain visual exists by now, so from here on the blueprint is changed for the grass
    // layers alone, which reuse its mesh, position and orientation.
    blueprint.SetTexture(agent->GetClass()->GetDefinition().myDirectory +
                         Config::GetValue<std::string>("grass_tex_name", "sparsegrass"));
    blueprint.SetTextureOption(true);
    // Layers left by an earlier call are deleted, last made first, before new ones are added,
    // whichever segment they were made for.
    for (auto layer = ourGrassLayers.rbegin(); layer != ourGrassLayers.rend(); ++layer)
    {
        if (layer->IsValid())
            layer->DeleteObject();
    }
    ourGrassLayers.clear();
    // Texture coordinates are multiplied, so the grass texture repeats more densely: with 5, a u
    // of 0.2 becomes 1.0. Zero or less leaves the terrain's own coordinates in use.
    double squeeze = Config::GetValue<double>("grass_tex_squeeze", 5.0);
    if (squeeze > 0.0)
    {
        for (VisualUV& uv : mesh.myUVs)
        {
            uv.u = static_cast<float>(uv.u * squeeze);
            uv.v = static_cast<float>(uv.v * squeeze);
        }
        blueprint.SetMesh(mesh);
    }
    double depth = Config::GetValue<double>("grass_depth", 0.0);
    int density = static_cast<int>(Config::GetValue<double>("grass_density", 5.0));
    // The default depth of 0 gives no grass. The density is cut to a whole number, and requiring
    // it above 0 also keeps the division below from having a zero divisor.
    if (depth > 0.0 && density > 0)
    {
        // With a depth of 0.5 and a density of 5 the step is 0.1, and the layers lie 0.1, 0.2 and
        // so on up to 0.5 above the field's origin.
        double step = depth / density;
        for (int k = 1; k <= density; k++)
        {
            GCPtr<Visual> grass = scene->CreateVisual(blueprint);
            ourGrassLayers.push_back(grass);
            grass->SetLocation(field->myOrigin + Vector(0.0f, static_cast<float>(k * step), 0.0f), Quatn());
        }
    }
    if (visualSlot >= 0)
        segment->AddPart(GCPtr<GCObject>(terrain), visualSlot);
    terrain->SetOwner(GCPtr<GCObject>(segment));
}

// Works in three stages: sort the agent's physics parts into connectors and bodies, gather them
// into connected groups, then move each group without the root segment to a new Detritus agent. It
// does nothing unless the configuration switches it on.
void KarmaComponent::CheckPhysicalIntegrity()
{
    if (!Config::GetValue<bool>("physically_connected_integrity", false))
        return;
    GCPtr<ContainerAgent> agent = CallingAgent();
    ConnectorMap connectors;
    BodyMap bodies;
    Karma::ForEachPart<PhysicsObject>(agent,
                                      [&](int id, const GCPtr<PhysicsObject>& object)
                                      {
                                          GCPtr<Connector> connector;
                                          GCPtr<Body> body;
                                          if (connector.DynamicCast(object))
                                              connectors[connector] = id;
                                          else if (body.DynamicCast(object))
                                              bodies[body] = id;
                                      });
    std::vector<Members> groups;
    while (!connectors.empty())
    {
        Members group;
        GCPtr<Connector> first = connectors.begin()->first;
        AddConnectorToGroup(connectors, bodies, group, first);
        groups.push_back(group);
        // AddConnectorToGroup leaves the connector it started from in the map, so it is erased
        // here; otherwise the loop would never end.
        connectors.erase(first);
    }
    // Bodies still in the map were reached by no connector, so each forms a group of its own.
    while (!bodies.empty())
    {
        Members group;
        group[GCPtr<PhysicsObject>(bodies.begin()->first)] = bodies.begin()->second;
        bodies.erase(bodies.begin());
        groups.push_back(group);
    }
    if (groups.size() <= 1)
        return;
    MoveScope scope;
    // The pass runs as the script call that made the parts returns: without a base of its own,
    // each Detritus's Initialize would be handed that call's arguments.
    CoreFreshArgumentBase freshBase(VM::ourState);
    for (const Members& group : groups)
    {
        std::vector<int> ids;
        bool holdsRoot = false;
        for (const auto& [object, id] : group)
        {
            GCPtr<Segment> segment;
            if (GetSegmentById(agent, id, segment))
            {
                ids.push_back(id);
                holdsRoot = holdsRoot || segment->myName == "root_segment";
            }
        }
        // The group with the root segment stays with the agent. If no group holds it, because the
        // root has no body or connector, all the groups are moved.
        if (holdsRoot)
            continue;
        // Components hear of the change before the move, while the ids still name segments of this
        // agent; MoveSegment gives the segments new ones.
        for (const auto& [name, component] : agent->GetClass()->GetDefinition().myComponents)
            component->SegmentsChanged(0, ids);
        GCPtr<Agent> detritus = AgentManager::ourCurrentManager->CreateAgent("Detritus");
        GCPtr<ContainerAgent> target;
        if (!target.DynamicCast(detritus))
        {
            TraceError("KarmaComponent: no agent of the class Detritus could be made; a loose group stays.");
            continue;
        }
        for (int id : ids)
            MoveSegment(id, agent, target);
    }
}

void KarmaComponent::MoveSegment(int segmentId, const GCPtr<ContainerAgent>& from,
                                 const GCPtr<ContainerAgent>& to)
{
    // This pointer keeps the segment alive between its removal from one container and its addition
    // to the other.
    GCPtr<Segment> segment;
    if (!GetSegmentById(from, segmentId, segment))
        return;
    from->myContainer.RemovePart(segmentId);
    // The id is the one the new container hands back, so the segment's old id is not valid in its
    // new agent. Id and owner must change together, as both say where the segment lives.
    segment->myId = to->myContainer.AddPart(GCPtr<GCObject>(segment), -1);
    segment->myOwner = to;
}
