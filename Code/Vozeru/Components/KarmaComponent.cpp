/*
 * Binds a fixed list of script function names to their implementations and runs the set-up pass
 * over the running agent's segments. Register walks kFunctionNames and looks each name up in a
 * table filled by the five Add functions, so a script function needs an entry in both places under
 * the same spelling. The pass finds physics parts through ourPartId, which the constructor sets,
 * so the component has to be built before a pass can run.
 */
#include "Vozeru/Components/KarmaComponent.h"

#include "Core/KarmaSimulator/Body.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/Components/KarmaCallbacks.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <iterator>

namespace
{
// The library's names in the order they are bound.
const char* const kFunctionNames[] = {
    "CreateBody",
    "CreateGeometry",
    "SetSolidity",
    "GetSolidity",
    "SetAgentCollidabilityOff",
    "SetAgentCollidabilityOn",
    "SetMass",
    "GetMass",
    "SetFriction",
    "ConstrainAxis",
    "GetPosition",
    "GetRotation",
    "SetPosition",
    "SetRotation",
    "GetLinearVelocity",
    "SetLinearVelocity",
    "SetConstantLinearVelocity",
    "CancelConstantLinearVelocity",
    "SetLinearVelocityDamping",
    "GetAngularVelocity",
    "SetAngularVelocity",
    "SetConstantAngularVelocity",
    "CancelConstantAngularVelocity",
    "SetAngularVelocityDamping",
    "AddImpulse",
    "AddForce",
    "SetConstantForce",
    "CancelConstantForce",
    "AddTorque",
    "SetConstantTorque",
    "CancelConstantTorque",
    "MoveBy",
    "RotateBy",
    "MoveTo",
    "RotateTo",
    "RotateTowards",
    "AllowContactWithSelf",
    "AddContactAttribute",
    "RemoveContactAttribute",
    "ClearContactAttributes",
    "AddContactAttributeToAll",
    "RemoveContactAttributeFromAll",
    "ClearContactAttributesFromAll",
    "FlushContactEvents",
    "TestIntersect",
    "CreateRelative",
    "CreateRod",
    "CreateHinge",
    "SetHingeLimits",
    "SetHingeMotor",
    "GetHingePosition",
    "CreatePrismatic",
    "SetPrismaticLimits",
    "CreateUniversal",
    "GetParentConnectors",
    "GetChildConnectors",
    "GetConnectorBodies",
    "CreateBallAndSocket",
    "CreateKeepOnLine",
    "CreateKeepOnPlane",
    "CreateNoRotate",
    "CreateRotateOneAxis",
    "CreateFixedPath",
    "SetFixedPathPosition",
    "SetFixedPathVelocity",
    "CreateHeightField",
    "LoadPGMHeightField",
    "HeightFlatten",
    "HeightSet",
    "HeightGet",
    "HeightGetVector",
    "HeightHitTest",
    "HeightMark",
    "HeightRestore",
    "HeightGetNormal",
    "HeightGetHeight",
    "CreatePolysoup",
    "SetGravity",
    "GetGravity",
    "RayDistance",
    "FreezeBody",
};

const Karma::FunctionTable& Functions()
{
    // Built on the first call and kept for the life of the program, so later calls return the same
    // table.
    static const Karma::FunctionTable ourTable = []
    {
        Karma::FunctionTable table;
        Karma::AddBodyFunctions(table);
        Karma::AddMotionFunctions(table);
        Karma::AddContactFunctions(table);
        Karma::AddConnectorFunctions(table);
        Karma::AddLandscapeFunctions(table);
        return table;
    }();
    return ourTable;
}

// Body callbacks for the events the agent's class handles; a class that handles neither gets
// none.
void InstallBodyCallbacks(const GCPtr<ContainerAgent>& agent, const GCPtr<Body>& body)
{
    // Only the result of FindFunction matters here; the function it finds is not used, and the
    // callback sends its message by name when it fires.
    TObject function;
    if (agent->FindFunction("SystemArrived", function, nullptr))
        (new Karma::ArrivedCallback(agent))->SetBody(body);
    if (agent->FindFunction("SystemTurned", function, nullptr))
        (new Karma::TurnedCallback(agent))->SetBody(body);
}
} // namespace

KarmaComponent::KarmaComponent()
{
    // The id is reserved before it is published in ourPartId, which is -1 until then.
    PartContainer<Segment>::ReserveId(Karma::Accessor::ourSegmentPartId);
    ourPartId = Karma::Accessor::ourSegmentPartId;
}

const std::string& KarmaComponent::GetComponentName()
{
    static const std::string ourName = "Karma";
    return ourName;
}

const std::string& KarmaComponent::GetName()
{
    return GetComponentName();
}

int KarmaComponent::GetFunctionCount()
{
    // Taken from the array itself, so the count follows when a name is added or removed.
    return static_cast<int>(std::size(kFunctionNames));
}

void KarmaComponent::Register()
{
    const Karma::FunctionTable& table = Functions();
    // Names are bound in array order, whatever order the table holds them in. On a standard map,
    // at throws for a missing name, so a listed name without an implementation fails here at
    // registration and not at a script's first call.
    for (const char* name : kFunctionNames)
        RegisterFunction(name, table.at(name));
}

bool KarmaComponent::BindAgentParts()
{
    InstallAgentCallbacks();
    return true;
}

void KarmaComponent::InstallAgentCallbacks()
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    const PartContainer<ContainerAgent>& segments = agent->myContainer;
    // Ids are walked with GetFirstId and GetNextId, and -1 marks the end.
    for (int id = segments.GetFirstId(); id != -1; id = segments.GetNextId(id))
    {
        GCPtr<Segment> segment;
        if (!GetSegmentById(agent, id, segment))
            continue;
        GCPtr<Body> body;
        // Only bodies can arrive or turn, so other kinds of part get no body callbacks, but their
        // segments still go on to the visual and terrain steps.
        if (segment->GetPart(ourPartId, body) && body.IsValid())
            InstallBodyCallbacks(agent, body);
        Karma::LinkSegmentVisual(segment);
        SetUpTerrain(segment, id, agent);
    }
    // Runs after the loop because it can move segments to another agent, which would change the
    // container while it is being walked.
    CheckPhysicalIntegrity();
}
