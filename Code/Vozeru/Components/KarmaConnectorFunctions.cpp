// The Karma functions that join the bodies of an agent's segments with connectors, set the
// limits and motors of hinges and sliders, move fixed paths by hand, and tell which
// connectors join which bodies.
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <cmath>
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
    // The ids serve only to name the two segments in Store's failure message; the joint itself is
    // made from the body pointers.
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
    // For arguments ("arm", 4, 0), CreateRod gets a null myChild and ties body 4 to the world,
    // while CreateUniversal looks up the body in segment 0.
    if (childRequired || child != 0.0)
        ends.myChild = Part<Body>(3);
    return ends;
}

// The failure names the kind of connector in the text "Could not create %s connector between: %s
// and %s"; segment names come from scripts and are never part of a format.
int Store(lua_State* L, const Ends& ends, Connector* connector, const char* kind)
{
    GCPtr<ContainerAgent> agent = CallingAgent();
    if (!connector)
        ScriptError("Could not create %s connector between: %s and %s", kind,
                    GetSegmentName(agent, ends.myParentId).c_str(),
                    GetSegmentName(agent, ends.myChildId).c_str());
    // The new connector is handed over as a counted pointer under the segment name from argument
    // 1. The script gets the segment id, which it passes to the other functions to address the
    // joint.
    lua_pushnumber(L, StorePart(agent, ends.myName, GCPtr<GCObject>(connector)));
    return 1;
}

bool Finite(const Vector& v)
{
    // One infinite or not-a-number component is enough to reject the whole vector.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A point of the joint: an anchor that is no number would put the joint nowhere.
Vector PointArgument(lua_State* L, int position, const char* call, const char* what)
{
    Vector point = VectorArgument(L, position);
    if (!Finite(point))
        ScriptError("%s: the %s (%g, %g, %g) is not finite", call, what, static_cast<double>(point.x),
                    static_cast<double>(point.y), static_cast<double>(point.z));
    return point;
}

// An axis of no length gives the joint no direction to turn or slide along.
Vector AxisArgument(lua_State* L, int position, const char* call, const char* what)
{
    Vector axis = PointArgument(L, position, call, what);
    // Written as a negated comparison so that a length that is not a number fails too. The second
    // test catches a length that overflows although each component is finite. The axis is returned
    // as given, not normalised: (0, 0, 2) stays (0, 0, 2).
    if (!(axis.Length() > 0.0) || !std::isfinite(axis.Length()))
        ScriptError("%s: the %s (%g, %g, %g) has no direction", call, what, static_cast<double>(axis.x),
                    static_cast<double>(axis.y), static_cast<double>(axis.z));
    return axis;
}

const char* const kKeepOnLine = "keep-on-line";
const char* const kHinge = "hinge";

int CreateRod(lua_State* L)
{
    // The creators share this order: check the argument count, read the ends, read the joint's own
    // arguments, then build and store.
    CheckArgCount(3);
    Ends ends = ReadEnds(L, false);
    return Store(L, ends, new Rod(Simulator(), ends.myParent, ends.myChild), "rod");
}

int CreateHinge(lua_State* L)
{
    CheckArgCount(5);
    Ends ends = ReadEnds(L, false);
    Vector position = PointArgument(L, 4, "Karma.CreateHinge", "position");
    Vector axis = AxisArgument(L, 5, "Karma.CreateHinge", "axis");
    // Position and axis are both checked before the connector is built, so a bad argument stops
    // the call with nothing half made.
    return Store(L, ends, new Hinge(Simulator(), ends.myParent, ends.myChild, position, axis), kHinge);
}

int CreatePrismatic(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector axis = AxisArgument(L, 4, "Karma.CreatePrismatic", "axis");
    return Store(L, ends, new Prismatic(Simulator(), ends.myParent, ends.myChild, axis), "prismatic");
}

int CreateBallAndSocket(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector anchor = PointArgument(L, 4, "Karma.CreateBallAndSocket", "anchor");
    // This constructor takes the anchor as three separate components, as Cardan does, where Hinge
    // takes a Vector.
    return Store(L, ends,
                 new BallAndSocket(Simulator(), ends.myParent, ends.myChild, anchor.x, anchor.y, anchor.z),
                 "ball and aocket");
}

int CreateKeepOnLine(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector direction = AxisArgument(L, 4, "Karma.CreateKeepOnLine", "direction");
    return Store(L, ends, new KeepOnLine(Simulator(), ends.myParent, ends.myChild, direction), kKeepOnLine);
}

int CreateKeepOnPlane(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector point = PointArgument(L, 4, "Karma.CreateKeepOnPlane", "point");
    return Store(L, ends, new KeepOnPlane(Simulator(), ends.myParent, ends.myChild, point), kKeepOnLine);
}

int CreateNoRotate(lua_State* L)
{
    CheckArgCount(3);
    Ends ends = ReadEnds(L, false);
    return Store(L, ends, new NoRotate(Simulator(), ends.myParent, ends.myChild), kKeepOnLine);
}

int CreateRotateOneAxis(lua_State* L)
{
    CheckArgCount(4);
    Ends ends = ReadEnds(L, false);
    Vector axis = AxisArgument(L, 4, "Karma.CreateRotateOneAxis", "axis");
    return Store(L, ends, new RotateOneAxis(Simulator(), ends.myParent, ends.myChild, axis), kKeepOnLine);
}

// The fifth argument is read and not used.
int CreateUniversal(lua_State* L)
{
    CheckArgCount(5);
    // The only creator here that insists on a child body, so a universal joint cannot be tied to
    // the world through a 0.
    Ends ends = ReadEnds(L, true);
    Vector anchor = PointArgument(L, 4, "Karma.CreateUniversal", "anchor");
    NumberArgument(L, 5);
    return Store(L, ends,
                 new Cardan(Simulator(), ends.myParent, ends.myChild, anchor.x, anchor.y, anchor.z, true),
                 kHinge);
}

int CreateFixedPath(lua_State* L)
{
    CheckArgCount(7);
    Ends ends = ReadEnds(L, false);
    float legTime = FloatArgument(L, 4);
    float cruise = FloatArgument(L, 5);
    float phase = FloatArgument(L, 6);
    Vector offset = VectorArgument(L, 7);
    // The values go to the constructor in the order the script gives them, from argument 4 to
    // argument 7.
    return Store(L, ends,
                 new FixedPath(Simulator(), ends.myParent, ends.myChild, legTime, cruise, phase, offset),
                 kKeepOnLine);
}

// The segment's connector as the kind K, or the kind's message.
template <class K>
GCPtr<K> ConnectorOfKind(const char* wrongKind)
{
    // Works in two steps: argument 1 is first fetched as a connector of any kind, then narrowed to
    // K. A connector of another kind, such as a rod given to SetHingeLimits, fails the cast and
    // raises the caller's message, which is passed as data and not as a format.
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
    // The product is formed in double and only then narrowed to float. GetHingePosition divides by
    // the same factor, so scripts use one unit both ways: a hinge resting at a limit set as 90
    // reads back as about 90.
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
    // A script's stop of 2 reaches the slider as 2 * kDegrees, so a stop wanted at distance d has
    // to be passed as d / kDegrees.
    slider->SetLimits(static_cast<float>(lower * kDegrees), static_cast<float>(upper * kDegrees));
    return 0;
}

int SetHingeMotor(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Hinge> hinge = ConnectorOfKind<Hinge>(kNotAHingeMotor);
    // Neither motor value is scaled by kDegrees, unlike the limits. Argument 2 is read in its own
    // statement, so it is handled before argument 3.
    float velocity = FloatArgument(L, 2);
    hinge->SetMotor(velocity, FloatArgument(L, 3));
    return 0;
}

int GetHingePosition(lua_State* L)
{
    CheckArgCount(1);
    GCPtr<Hinge> hinge = ConnectorOfKind<Hinge>(kNotAHingeMotor);
    // Undoes the scaling used in SetHingeLimits, so the result can be compared directly with the
    // limits a script has set.
    lua_pushnumber(L, hinge->GetPosition() / kDegrees);
    return 1;
}

int SetFixedPathPosition(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<FixedPath> path = ConnectorOfKind<FixedPath>(kNotAPath);
    // The part's kind is settled before the vector is read, so a wrong part is reported ahead of a
    // bad vector.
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
    // Keys start at 1, as Lua arrays do, unlike the contact tables sent with collision messages.
    // Ids 4 and 9 become [1] = 4 and [2] = 9; an empty list gives an empty table, not nil, so a
    // script can loop over it unchecked.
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
    // The ids are gathered first and the table is built afterwards, so nothing is left on the Lua
    // stack while the parts are visited. Only the running agent's connectors are searched.
    ForEachPart<Connector>(CallingAgent(),
                           [&](int id, const GCPtr<Connector>& connector)
                           {
                               // End is a pointer to member that picks myParent or myChild, so one
                               // body of code serves both queries. Equal reference blocks mean
                               // that both pointers refer to the same object.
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
    // -1 means not found. Only the running agent's bodies are searched, so an end held by another
    // agent stays -1.
    int parent = -1;
    int child = -1;
    ForEachPart<Body>(CallingAgent(),
                      [&](int id, const GCPtr<Body>& body)
                      {
                          // A body that is at both ends is recorded as the parent only, because
                          // the child is tested in the else branch.
                          if (body.GetRefBlock() == connector->myParent.GetRefBlock())
                              parent = id;
                          else if (body.GetRefBlock() == connector->myChild.GetRefBlock())
                              child = id;
                      });
    // Without a parent among the agent's bodies, the script gets false twice, even if the child
    // was found. Both paths return two values, so a script can assign them the same way.
    if (parent == -1)
    {
        lua_pushfalse(L);
        lua_pushfalse(L);
        return 2;
    }
    lua_pushnumber(L, parent);
    // A joint to the world has no child body, so for parent 4 the script receives 4 and -1.
    lua_pushnumber(L, child);
    return 2;
}
} // namespace

void AddConnectorFunctions(FunctionTable& table)
{
    // The keys must match the names that KarmaComponent::Register looks up, letter for letter.
    // Each function goes in through the Guarded wrapper, not directly.
    table["CreateRod"] = Guarded<CreateRod>;
    table["CreateHinge"] = Guarded<CreateHinge>;
    table["SetHingeLimits"] = Guarded<SetHingeLimits>;
    table["SetHingeMotor"] = Guarded<SetHingeMotor>;
    table["GetHingePosition"] = Guarded<GetHingePosition>;
    table["CreatePrismatic"] = Guarded<CreatePrismatic>;
    table["SetPrismaticLimits"] = Guarded<SetPrismaticLimits>;
    table["CreateUniversal"] = Guarded<CreateUniversal>;
    // The member is the opposite of the name: a body's parent connectors are those in which it is
    // the child. With a rod from A to B, GetParentConnectors for B and GetChildConnectors for A
    // both list that rod.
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
