// The Karma functions that join the bodies of an agent's segments with connectors, set the
// limits and motors of hinges and sliders, move fixed paths by hand, and tell which
// connectors join which bodies.
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <memory>
#include <string>
#include <vector>

namespace Karma
{
namespace
{
// The arguments every creator reads first: the new segment's name, the parent and the child.
struct Ends
{
    std::string myName;
    GCPtr<Body> myParent;
    GCPtr<Body> myChild;
    int myParentId = 0;
    int myChildId = 0;
};

// Argument 3 of 0 joins the parent to the world unless a child is required, when 0 is segment 0.
Ends ReadEnds(lua_State* L, bool childRequired)
{
    Ends ends;
    ends.myName = StringArgument(L, 1);
    ends.myParent = Part<Body>(2);
    ends.myParentId = IntegerArgument(L, 2);
    double child = NumberArgument(L, 3);
    ends.myChildId = IntegerArgument(L, 3);
    if (childRequired || child != 0.0)
        ends.myChild = Part<Body>(3);
    return ends;
}

int Store(lua_State* L, const Ends& ends, Connector* connector, const char* failure)
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    if (!connector)
        ScriptError(failure, GetSegmentName(agent, ends.myParentId).c_str(),
                    GetSegmentName(agent, ends.myChildId).c_str());
    lua_pushnumber(L, StorePart(agent, ends.myName, GCPtr<GCObject>(connector)));
    return 1;
}

const char* const kKeepOnLineFailure = "Could not create keep-on-line connector between: %s and %s";
const char* const kHingeFailure = "Could not create hinge connector between: %s and %s";

int CreateRod(lua_State* L)
{
    CheckArgCount(3);
    Ends ends = ReadEnds(L, false);
    return Store(L, ends, new Rod(Simulator(), ends.myParent, ends.myChild),
                 "Could not create rod connector between: %s and %s");
}

int CreateHinge(lua_State* L)
{
    CheckArgCount(5);
    Ends ends = ReadEnds(L, false);
    Vector position = VectorArgument(L, 4);
    Vector axis = VectorArgument(L, 5);
    return Store(L, ends, new Hinge(Simulator(), ends.myParent, ends.myChild, position, axis), kHingeFailure);
}

int CreatePrismatic(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector axis = VectorArgument(L, 4);
    return Store(L, ends, new Prismatic(Simulator(), ends.myParent, ends.myChild, axis),
                 "Could not create prismatic connector between: %s and %s");
}

int CreateBallAndSocket(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector anchor = VectorArgument(L, 4);
    return Store(L, ends,
                 new BallAndSocket(Simulator(), ends.myParent, ends.myChild, anchor.x, anchor.y, anchor.z),
                 "Could not create ball and aocket connector between: %s and %s");
}

int CreateKeepOnLine(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector direction = VectorArgument(L, 4);
    return Store(L, ends, new KeepOnLine(Simulator(), ends.myParent, ends.myChild, direction),
                 kKeepOnLineFailure);
}

int CreateKeepOnPlane(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector point = VectorArgument(L, 4);
    return Store(L, ends, new KeepOnPlane(Simulator(), ends.myParent, ends.myChild, point),
                 kKeepOnLineFailure);
}

int CreateNoRotate(lua_State* L)
{
    CheckArgCount(3);
    Ends ends = ReadEnds(L, false);
    return Store(L, ends, new NoRotate(Simulator(), ends.myParent, ends.myChild), kKeepOnLineFailure);
}

int CreateRotateOneAxis(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector axis = VectorArgument(L, 4);
    return Store(L, ends, new RotateOneAxis(Simulator(), ends.myParent, ends.myChild, axis),
                 kKeepOnLineFailure);
}

// The fifth argument is read and not used.
int CreateUniversal(lua_State* L)
{
    CheckArgCount(5);
    Ends ends = ReadEnds(L, true);
    Vector anchor = VectorArgument(L, 4);
    NumberArgument(L, 5);
    return Store(L, ends,
                 new Cardan(Simulator(), ends.myParent, ends.myChild, anchor.x, anchor.y, anchor.z, true),
                 kHingeFailure);
}

int CreateFixedPath(lua_State* L)
{
    CheckArgCount(7);
    Ends ends = ReadEnds(L, false);
    float legTime = FloatArgument(L, 4);
    float cruise = FloatArgument(L, 5);
    float phase = FloatArgument(L, 6);
    Vector offset = VectorArgument(L, 7);
    return Store(L, ends,
                 new FixedPath(Simulator(), ends.myParent, ends.myChild, legTime, cruise, phase, offset),
                 kKeepOnLineFailure);
}

// The segment's connector as the kind K, or the kind's message.
template <class K>
GCPtr<K> ConnectorOfKind(const char* wrongKind)
{
    GCPtr<Connector> connector = Part<Connector>(1);
    GCPtr<K> kind;
    if (!kind.DynamicCast(connector))
        ScriptError("%s", wrongKind);
    return kind;
}

const char* const kNotAHinge = "Attempt to set hinge limits on non-hinge part.";
const char* const kNotAHingeMotor = "Attempt to set hinge motor on non-hinge part.";
const char* const kNotAPath = "Attempt to set fixed-path position on non-fixed-path part.";

int SetHingeLimits(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Hinge> hinge = ConnectorOfKind<Hinge>(kNotAHinge);
    double lower = NumberArgument(L, 2);
    double upper = NumberArgument(L, 3);
    hinge->SetLimits(static_cast<float>(lower * kDegrees), static_cast<float>(upper * kDegrees));
    return 0;
}

// The slider's stops take the factor of the hinge's angles too.
int SetPrismaticLimits(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Prismatic> slider =
        ConnectorOfKind<Prismatic>("Attempt to set prismatic limits on non-prismatic part.");
    double lower = NumberArgument(L, 2);
    double upper = NumberArgument(L, 3);
    slider->SetLimits(static_cast<float>(lower * kDegrees), static_cast<float>(upper * kDegrees));
    return 0;
}

int SetHingeMotor(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Hinge> hinge = ConnectorOfKind<Hinge>(kNotAHingeMotor);
    float velocity = FloatArgument(L, 2);
    hinge->SetMotor(velocity, FloatArgument(L, 3));
    return 0;
}

int GetHingePosition(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Hinge> hinge = ConnectorOfKind<Hinge>(kNotAHingeMotor);
    lua_pushnumber(L, hinge->GetPosition() / kDegrees);
    return 1;
}

int SetFixedPathPosition(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<FixedPath> path = ConnectorOfKind<FixedPath>(kNotAPath);
    path->SetPosition(VectorArgument(L, 2));
    return 0;
}

int SetFixedPathVelocity(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<FixedPath> path = ConnectorOfKind<FixedPath>(kNotAPath);
    path->SetVelocity(VectorArgument(L, 2));
    return 0;
}

void PushIdList(lua_State* L, const std::vector<int>& ids)
{
    lua_newtable(L);
    for (std::size_t i = 0; i < ids.size(); i++)
    {
        lua_pushnumber(L, static_cast<double>(i + 1));
        lua_pushnumber(L, ids[i]);
        lua_settable(L, -3);
    }
}

// The connectors of the agent whose end (parent or child) is the body of argument 1.
template <GCPtr<Body> Connector::*End>
int ConnectorsAtEnd(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Body> body = Part<Body>(1);
    std::vector<int> ids;
    ForEachPart<Connector>(CallingAgent(),
                           [&](int id, const GCPtr<Connector>& connector)
                           {
                               if (((*connector).*End).GetRefBlock() == body.GetRefBlock())
                                   ids.push_back(id);
                           });
    PushIdList(L, ids);
    return 1;
}

int GetConnectorBodies(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Connector> connector = Part<Connector>(1);
    int parent = -1;
    int child = -1;
    ForEachPart<Body>(CallingAgent(),
                      [&](int id, const GCPtr<Body>& body)
                      {
                          if (body.GetRefBlock() == connector->myParent.GetRefBlock())
                              parent = id;
                          else if (body.GetRefBlock() == connector->myChild.GetRefBlock())
                              child = id;
                      });
    if (parent == -1)
    {
        lua_pushfalse(L);
        lua_pushfalse(L);
        return 2;
    }
    lua_pushnumber(L, parent);
    lua_pushnumber(L, child);
    return 2;
}
} // namespace

void AddConnectorFunctions(FunctionTable& table)
{
    table["CreateRod"] = Guarded<CreateRod>;
    table["CreateHinge"] = Guarded<CreateHinge>;
    table["SetHingeLimits"] = Guarded<SetHingeLimits>;
    table["SetHingeMotor"] = Guarded<SetHingeMotor>;
    table["GetHingePosition"] = Guarded<GetHingePosition>;
    table["CreatePrismatic"] = Guarded<CreatePrismatic>;
    table["SetPrismaticLimits"] = Guarded<SetPrismaticLimits>;
    table["CreateUniversal"] = Guarded<CreateUniversal>;
    table["GetParentConnectors"] = Guarded<ConnectorsAtEnd<&Connector::myChild>>;
    table["GetChildConnectors"] = Guarded<ConnectorsAtEnd<&Connector::myParent>>;
    table["GetConnectorBodies"] = Guarded<GetConnectorBodies>;
    table["CreateBallAndSocket"] = Guarded<CreateBallAndSocket>;
    table["CreateKeepOnLine"] = Guarded<CreateKeepOnLine>;
    table["CreateKeepOnPlane"] = Guarded<CreateKeepOnPlane>;
    table["CreateNoRotate"] = Guarded<CreateNoRotate>;
    table["CreateRotateOneAxis"] = Guarded<CreateRotateOneAxis>;
    table["CreateFixedPath"] = Guarded<CreateFixedPath>;
    table["SetFixedPathPosition"] = Guarded<SetFixedPathPosition>;
    table["SetFixedPathVelocity"] = Guarded<SetFixedPathVelocity>;
}
} // namespace Karma
