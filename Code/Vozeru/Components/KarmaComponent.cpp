#include "Vozeru/Components/KarmaComponent.h"

#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"
#include "Vozeru/Libraries/NotAvailableHandler.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Accessor = SegmentAccessor<KarmaComponent>;

// pi / 180 as the single-precision product the scripts' angles have always been turned with.
const float kDegrees = 3.1415927f * 0.0055555557f;

const char* const kBodyShapeError =
    "In correct physics type. 0 = shere, 1 = box, 2 = plane, 3 = cylinder, 4 = capsule or physics filename";
const char* const kGeometryShapeError = "In correct physics type. 0 = shere, 1 = box or physics filename";

// The shape codes of the script's shape numbers 0 to 4.
const int kScriptShapes[5] = {kGeometrySphere, kGeometryBox, kGeometryPlane, kGeometryCylinder,
                              kGeometryCapsule};

GCPtr<ContainerAgent> CallingAgent()
{
    GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
    if (!agent.IsValid())
        ThrowException("Bad GCPtr dereference");
    return agent;
}

// Physics objects are built in the active world's simulator; outside a world with physics
// there is none, and a script call must fail rather than build in no simulator.
KarmaSimulator* Simulator()
{
    if (!KarmaSimulator::ourCurrent)
        ScriptError("No physics simulator is active.");
    return KarmaSimulator::ourCurrent;
}

void RequireSlot()
{
    if (Accessor::ourSegmentPartId < 0)
        ScriptError("Karma parts have no slot: the component was built after the first part was added.");
}

std::string StringArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

double NumberArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
    return lua_tonumber(L, position);
}

float FloatArgument(lua_State* L, int position)
{
    return static_cast<float>(NumberArgument(L, position));
}

// Present and not nil; anything else, 0 included, counts as true.
bool FlagArgument(lua_State* L, int position)
{
    int type = lua_type(L, position);
    if (type == LUA_TNONE || type == LUA_TNIL)
        ScriptError(kInvalidArgument, position);
    return type != LUA_TFALSE;
}

Vector VectorArgument(lua_State* L, int position)
{
    Vector* value = nullptr;
    UserDataTypeHandler<Vector>::GetArgument(L, position - 1, value);
    return *value;
}

Quatn QuatnArgument(lua_State* L, int position)
{
    Quatn* value = nullptr;
    UserDataTypeHandler<Quatn>::GetArgument(L, position - 1, value);
    return *value;
}

void PushBool(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
}

// The part of the segment whose id is the argument at the 1-based position.
template <class P>
GCPtr<P> Part(int position)
{
    GCPtr<P> part;
    Accessor::GetPart(Accessor::ourSegmentPartId, part, position - 1, true);
    return part;
}

// The folder of the calling agent's class file, ending in "/", where its shape files lie.
std::string ClassFolder(const GCPtr<ContainerAgent>& agent)
{
    const std::string& path = agent->GetClass()->GetDefinition().myFilePath;
    std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int StorePart(const GCPtr<ContainerAgent>& agent, const std::string& name, const GCPtr<GCObject>& part)
{
    int id = Accessor::AddPart(agent, name, part, true);
    agent->SetHooksPending();
    return id;
}

// Every contact part of the agent, in ascending segment id.
std::vector<GCPtr<ContactObject>> ContactParts(const GCPtr<ContainerAgent>& agent)
{
    std::vector<GCPtr<ContactObject>> parts;
    const PartContainer<ContainerAgent>& segments = agent->myContainer;
    for (int id = segments.GetFirstId(); id != -1; id = segments.GetNextId(id))
    {
        GCPtr<ContactObject> part;
        if (Accessor::GetPart(Accessor::ourSegmentPartId, agent, id, part) && part.IsValid())
            parts.push_back(part);
    }
    return parts;
}

int CreateBody(lua_State* L)
{
    static const int kCounts[2] = {6, 7};
    CheckArgCountOneOf(kCounts, 2);
    GCPtr<ContainerAgent> agent = CallingAgent();
    RequireSlot();
    std::string name = StringArgument(L, 1);
    bool dynamic = FlagArgument(L, 3);
    Vector position = VectorArgument(L, 4);
    Quatn rotation = QuatnArgument(L, 5);
    Vector size = VectorArgument(L, 6);
    double density = lua_gettop(L) == 7 ? NumberArgument(L, 7) : 1.0;
    KarmaSimulator* simulator = Simulator();

    GCPtr<Body> body;
    switch (lua_type(L, 2))
    {
    case LUA_TSTRING:
        body = GCPtr<Body>(new Body(simulator, dynamic, size, position, rotation,
                                    RequireReadablePath(ClassFolder(agent) + StringArgument(L, 2)), density));
        break;
    case LUA_TNUMBER:
    {
        double shape = lua_tonumber(L, 2);
        if (!(shape >= 0.0 && shape <= 4.0) || shape != std::floor(shape))
            ScriptError("%s", kBodyShapeError);
        body = GCPtr<Body>(new Body(simulator, dynamic, size, position, rotation,
                                    kScriptShapes[static_cast<int>(shape)], density));
        break;
    }
    case LUA_TTABLE:
    {
        std::vector<double> ids;
        UserDataTypeHandler<double>::GetTableArgument(L, 1, ids, true);
        if (!ids.empty())
        {
            std::vector<GCPtr<Geometry>> members;
            for (double id : ids)
            {
                GCPtr<Geometry> member;
                Accessor::GetPart(Accessor::ourSegmentPartId, agent, static_cast<int>(id), member);
                members.push_back(member);
            }
            body = GCPtr<Body>(new Body(simulator, dynamic, position, rotation, members, density));
        }
        else
        {
            std::vector<Vector> points;
            int top = lua_gettop(L);
            lua_pushstring(L, "vertices");
            lua_gettable(L, 2);
            UserDataTypeHandler<Vector>::GetTableArgument(L, top, points, false);
            lua_settop(L, top);
            body = GCPtr<Body>(new Body(simulator, dynamic, size, position, rotation, points, density));
        }
        break;
    }
    default:
        break;
    }
    if (!body.IsValid())
        ScriptError("Could not create part: %s(Body)", name.c_str());
    int id = StorePart(agent, name, GCPtr<GCObject>(body));
    GCPtr<Segment> segment;
    if (GetSegmentById(agent, id, segment))
        body->myUserData = GCPtr<GCObject>(segment);
    lua_pushnumber(L, id);
    return 1;
}

int CreateGeometry(lua_State* L)
{
    CheckArgCount(5);
    GCPtr<ContainerAgent> agent = CallingAgent();
    RequireSlot();
    std::string name = StringArgument(L, 1);
    Vector position = VectorArgument(L, 3);
    Quatn rotation = QuatnArgument(L, 4);
    Vector size = VectorArgument(L, 5);
    KarmaSimulator* simulator = Simulator();
    int shape;
    std::string path = ClassFolder(agent);
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        shape = kGeometryFile;
        path = RequireReadablePath(path + StringArgument(L, 2));
    }
    else
    {
        double number = NumberArgument(L, 2);
        if (number != 0.0 && number != 1.0)
            ScriptError("%s", kGeometryShapeError);
        shape = kScriptShapes[static_cast<int>(number)];
    }
    GCPtr<Geometry> geometry(new Geometry(simulator, size, position, rotation, shape, path));
    lua_pushnumber(L, StorePart(agent, name, GCPtr<GCObject>(geometry)));
    return 1;
}

int SetSolidity(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<ContactObject> part = Part<ContactObject>(1);
    part->SetSolidity(FlagArgument(L, 2));
    return 0;
}

int GetSolidity(lua_State* L)
{
    CheckArgCount(1);
    PushBool(L, Part<ContactObject>(1)->IsSolid());
    return 1;
}

int SetAgentCollidabilityOff(lua_State*)
{
    CheckArgCount(0);
    GCPtr<ContainerAgent> agent = CallingAgent();
    KarmaSimulator* simulator = Simulator();
    int intrusion = simulator->myIntrusionMaterial;
    std::vector<GCPtr<ContactObject>> parts = ContactParts(agent);
    int own = -1;
    for (const GCPtr<ContactObject>& part : parts)
    {
        int material = part->GetMaterial();
        if (material != 0 && material != intrusion)
            own = material;
    }
    if (own < 0)
        own = simulator->CreateMaterial(true, true, nullptr);
    simulator->DisableMaterialPair(own, own);
    for (const GCPtr<ContactObject>& part : parts)
    {
        if (part->GetMaterial() != intrusion)
            part->SetMaterial(own);
    }
    return 0;
}

int SetAgentCollidabilityOn(lua_State*)
{
    CheckArgCount(0);
    GCPtr<ContainerAgent> agent = CallingAgent();
    int intrusion = Simulator()->myIntrusionMaterial;
    const int everyone = 0;
    for (const GCPtr<ContactObject>& part : ContactParts(agent))
    {
        if (part->GetMaterial() != intrusion)
            part->SetMaterial(everyone);
    }
    return 0;
}

int SetMass(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    float mass = FloatArgument(L, 2);
    // The kit would take a mass of zero or less, or none at all, as a body it cannot move.
    if (!(mass > 0.0f) || !std::isfinite(mass))
        ScriptError("Invalid mass %g: a mass must be a positive number.", static_cast<double>(mass));
    body->SetMass(mass);
    return 0;
}

int GetMass(lua_State* L)
{
    CheckArgCount(1);
    lua_pushnumber(L, Part<Body>(1)->GetMass());
    return 1;
}

int SetFriction(lua_State* L)
{
    CheckArgCount(7);
    GCPtr<Body> body = Part<Body>(1);
    double values[6];
    for (int i = 0; i < 6; i++)
        values[i] = NumberArgument(L, i + 2);
    body->SetFriction(values[0], values[1], values[2], values[3], values[4], values[5]);
    return 0;
}

int ConstrainAxis(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Body> body = Part<Body>(1);
    Vector axis = VectorArgument(L, 2);
    float angle = FloatArgument(L, 3) * kDegrees;
    body->ConstrainAxis(axis, angle);
    return 0;
}

int GetPosition(lua_State* L)
{
    CheckArgCount(1);
    UserDataTypeHandler<Vector>::Push(L, Part<Geometry>(1)->GetPosition());
    return 1;
}

int GetRotation(lua_State* L)
{
    CheckArgCount(1);
    UserDataTypeHandler<Quatn>::Push(L, Part<Geometry>(1)->GetRotation());
    return 1;
}

int SetPosition(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    PushBool(L, body->SetPosition(VectorArgument(L, 2)));
    return 1;
}

int SetRotation(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    PushBool(L, body->SetRotation(QuatnArgument(L, 2)));
    return 1;
}

// The motion functions that take a body and one vector, or a body alone.
template <void (Body::*Operation)(const Vector&)>
int BodyVector(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)(VectorArgument(L, 2));
    return 0;
}

template <void (Body::*Operation)()>
int BodyOnly(lua_State*)
{
    CheckArgCount(1);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)();
    return 0;
}

template <Vector (Body::*Operation)()>
int BodyGetVector(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Body> body = Part<Body>(1);
    UserDataTypeHandler<Vector>::Push(L, ((*body).*Operation)());
    return 1;
}

template <void (Body::*Operation)(float)>
int BodyNumber(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Body> body = Part<Body>(1);
    ((*body).*Operation)(FloatArgument(L, 2));
    return 0;
}

int AddImpulse(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Body> body = Part<Body>(1);
    Vector impulse = VectorArgument(L, 2);
    body->AddImpulse(impulse, VectorArgument(L, 3));
    return 0;
}

template <void (Body::*Operation)(const Vector&, const Vector&, float)>
int BodyMove(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<Body> body = Part<Body>(1);
    Vector target = VectorArgument(L, 2);
    Vector gains = VectorArgument(L, 3);
    ((*body).*Operation)(target, gains, FloatArgument(L, 4));
    return 0;
}

int RotateTo(lua_State* L)
{
    static const int kCounts[2] = {4, 5};
    CheckArgCountOneOf(kCounts, 2);
    GCPtr<Body> body = Part<Body>(1);
    Quatn target;
    int next = 3;
    if (lua_gettop(L) == 4)
    {
        target = QuatnArgument(L, 2);
    }
    else
    {
        Vector axis = VectorArgument(L, 2);
        target.FromAxisAngle(axis, FloatArgument(L, 3) * kDegrees);
        next = 4;
    }
    float strength = FloatArgument(L, next);
    body->RotateTo(target, strength, FloatArgument(L, next + 1) * kDegrees);
    return 0;
}

int RotateTowards(lua_State* L)
{
    CheckArgCount(4);
    GCPtr<Body> body = Part<Body>(1);
    Vector point = VectorArgument(L, 2);
    float strength = FloatArgument(L, 3);
    body->RotateTowards(point, strength, FloatArgument(L, 4) * kDegrees);
    return 0;
}

int SetGravity(lua_State* L)
{
    CheckArgCount(1);
    Vector gravity = VectorArgument(L, 1);
    Simulator()->SetGravity(gravity);
    return 0;
}

int GetGravity(lua_State* L)
{
    CheckArgCount(0);
    UserDataTypeHandler<Vector>::Push(L, Simulator()->GetGravity());
    return 1;
}

int RayDistance(lua_State* L)
{
    CheckArgCount(2);
    Vector from = VectorArgument(L, 1);
    Vector to = VectorArgument(L, 2);
    lua_pushnumber(L, Simulator()->RayDistance(from, to));
    return 1;
}
} // namespace

KarmaComponent::KarmaComponent()
{
    PartContainer<Segment>::ReserveId(Accessor::ourSegmentPartId);
    ourPartId = Accessor::ourSegmentPartId;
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

void KarmaComponent::Register()
{
    RegisterFunction("CreateBody", CreateBody);
    RegisterFunction("CreateGeometry", CreateGeometry);
    RegisterFunction("SetSolidity", SetSolidity);
    RegisterFunction("GetSolidity", GetSolidity);
    RegisterFunction("SetAgentCollidabilityOff", SetAgentCollidabilityOff);
    RegisterFunction("SetAgentCollidabilityOn", SetAgentCollidabilityOn);
    RegisterFunction("SetMass", SetMass);
    RegisterFunction("GetMass", GetMass);
    RegisterFunction("SetFriction", SetFriction);
    RegisterFunction("ConstrainAxis", ConstrainAxis);
    RegisterFunction("GetPosition", GetPosition);
    RegisterFunction("GetRotation", GetRotation);
    RegisterFunction("SetPosition", SetPosition);
    RegisterFunction("SetRotation", SetRotation);
    RegisterFunction("GetLinearVelocity", BodyGetVector<&Body::GetLinearVelocity>);
    RegisterFunction("SetLinearVelocity", BodyVector<&Body::SetLinearVelocity>);
    RegisterFunction("SetConstantLinearVelocity", BodyVector<&Body::SetConstantLinearVelocity>);
    RegisterFunction("CancelConstantLinearVelocity", BodyOnly<&Body::CancelConstantLinearVelocity>);
    RegisterFunction("SetLinearVelocityDamping", BodyNumber<&Body::SetLinearVelocityDamping>);
    RegisterFunction("GetAngularVelocity", BodyGetVector<&Body::GetAngularVelocity>);
    RegisterFunction("SetAngularVelocity", BodyVector<&Body::SetAngularVelocity>);
    RegisterFunction("SetConstantAngularVelocity", BodyVector<&Body::SetConstantAngularVelocity>);
    RegisterFunction("CancelConstantAngularVelocity", BodyOnly<&Body::CancelConstantAngularVelocity>);
    RegisterFunction("SetAngularVelocityDamping", BodyNumber<&Body::SetAngularVelocityDamping>);
    RegisterFunction("AddImpulse", AddImpulse);
    RegisterFunction("AddForce", BodyVector<&Body::AddForce>);
    RegisterFunction("SetConstantForce", BodyVector<&Body::SetConstantForce>);
    RegisterFunction("CancelConstantForce", BodyOnly<&Body::CancelConstantForce>);
    RegisterFunction("AddTorque", BodyVector<&Body::AddTorque>);
    RegisterFunction("SetConstantTorque", BodyVector<&Body::SetConstantTorque>);
    RegisterFunction("CancelConstantTorque", BodyOnly<&Body::CancelConstantTorque>);
    RegisterFunction("MoveBy", BodyMove<&Body::MoveBy>);
    RegisterFunction("MoveTo", BodyMove<&Body::MoveTo>);
    RegisterFunction("RotateTo", RotateTo);
    RegisterFunction("RotateTowards", RotateTowards);
    RegisterFunction("SetGravity", SetGravity);
    RegisterFunction("GetGravity", GetGravity);
    RegisterFunction("RayDistance", RayDistance);
    RegisterFunction("FreezeBody", BodyOnly<&Body::Freeze>);
    RegisterNotAvailableFunctions(GetComponentName(), {"RotateBy",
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
                                                       "CreatePolysoup"});
}

bool KarmaComponent::BindAgentParts()
{
    InstallAgentCallbacks();
    return true;
}

void KarmaComponent::InstallAgentCallbacks()
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    // Events from the physics do not reach scripts yet: a class that waits for them is told so
    // instead of waiting for ever.
    for (const char* name : {"SystemCollision", "SystemIntrusion", "SystemArrived", "SystemTurned"})
    {
        TObject function;
        if (agent->FindFunction(name, function, nullptr))
            ThrowException("Physics events to scripts (%s) are not available yet.", name);
    }
}
