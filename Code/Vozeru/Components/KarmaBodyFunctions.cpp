// The Karma functions that make bodies and geometries in an agent's segments and read and
// set their standing properties: solidity, collisions among the agent's own parts, mass,
// material, an axis constraint, rest, position and rotation.
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/ShapeFile.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Components/KarmaArguments.h"
#include "Vozeru/Components/KarmaLists.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Karma
{
namespace
{
const char* const kBodyShapeError =
    "In correct physics type. 0 = shere, 1 = box, 2 = plane, 3 = cylinder, 4 = capsule or physics filename";
const char* const kGeometryShapeError = "In correct physics type. 0 = shere, 1 = box or physics filename";

// The shape codes of the script's shape numbers 0 to 4.
const int kScriptShapes[5] = {kGeometrySphere, kGeometryBox, kGeometryPlane, kGeometryCylinder,
                              kGeometryCapsule};

// NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
// negative sizes.
bool Positive(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// A shape of no volume would get a made-up mass and fall through the ground, and the physics
// library's own text for a bad size names neither the call nor the value: the size is refused
// here with both.
void CheckShapeSize(const char* call, int shape, const Vector& size)
{
    // Stays true for shapes without a case below, so a plane passes with whatever size it is
    // given.
    bool sound = true;
    const char* needs = "";
    switch (shape)
    {
    case kGeometryBox:
        sound = Positive(size.x) && Positive(size.y) && Positive(size.z);
        needs = "a box needs three sizes greater than 0";
        break;
    case kGeometrySphere:
        // A sphere is measured by the length of its size vector, so (0, 0, 2) is accepted although
        // two components are 0.
        sound = Positive(size.Length());
        needs = "a sphere needs a size of length greater than 0";
        break;
    case kGeometryCylinder:
        sound = Positive(size.x) && Positive(size.z);
        needs = "a cylinder needs a diameter (x) and a height (z) greater than 0";
        break;
    case kGeometryCapsule:
        // A length of 0 is allowed because the two round ends still enclose a volume.
        sound = Positive(size.x) && size.z >= 0.0f && std::isfinite(size.z);
        needs = "a capsule needs a diameter (x) greater than 0 and a length (z) of 0 or more";
        break;
    default:
        break;
    }
    if (!sound)
        ScriptError("%s: %s, got (%g, %g, %g)", call, needs, static_cast<double>(size.x),
                    static_cast<double>(size.y), static_cast<double>(size.z));
}

// A hull of points that span no solid (fewer than four, all in one plane, or scaled flat)
// would be widened into a sliver of a made-up mass that falls through every ground.
void CheckHull(const std::vector<Vector>& points, const Vector& size)
{
    // Must come before the volume test, which would have nothing sound to measure if the scale
    // were infinite or NaN.
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z))
        ScriptError("Karma.CreateBody: the hull's size (%g, %g, %g) is not finite",
                    static_cast<double>(size.x), static_cast<double>(size.y), static_cast<double>(size.z));
    // The test runs on the scaled points, since the scale alone can flatten a good hull: the
    // corners of a cube with size (1, 1, 0) all fall in one plane and are refused.
    std::vector<Vector> scaled(points.size());
    for (std::size_t i = 0; i < points.size(); i++)
        Vector::Multiply(scaled[i], points[i], size);
    if (!SpanVolume(scaled))
        ScriptError(
            "Karma.CreateBody: a hull needs four points not in one plane; the %zu points of vertices, "
            "scaled by (%g, %g, %g), span none",
            points.size(), static_cast<double>(size.x), static_cast<double>(size.y),
            static_cast<double>(size.z));
}

// The mass a primitive of the size gets at the density, as a float, as the body keeps it.
double PrimitiveMass(int shape, const Vector& size, double density)
{
    // Works in double so that large sizes do not overflow before the final cast. A box of 2 by 3
    // by 4 at density 0.5 gets 24 * 0.5 = 12.
    double x = size.x;
    double z = size.z;
    double volume = 0.0;
    switch (shape)
    {
    case kGeometryBox:
        volume = x * static_cast<double>(size.y) * z;
        break;
    case kGeometrySphere:
        // The length of the size vector serves as the radius here, not the diameter, unlike x in
        // the two cases below.
        volume = 4.0 / 3.0 * 3.14159265358979 * std::pow(size.Length(), 3.0);
        break;
    case kGeometryCylinder:
        volume = 3.14159265358979 * 0.25 * x * x * z;
        break;
    case kGeometryCapsule:
        // A cylinder of diameter x and length z plus the two half spheres at its ends. With x = 2
        // and z = 3 that is pi * (3 + 8/6), about 13.6.
        volume = 3.14159265358979 * (0.25 * x * x * z + x * x * x / 6.0);
        break;
    default:
        // Shapes without a volume formula, such as the plane, get a fixed mass, so CheckMass
        // judges them by their density alone.
        return 1.0;
    }
    // The cast brings out what a float cannot hold: a box with sides of 1e13 at density 1 would
    // weigh 1e39, which becomes infinite, and a tiny product becomes 0. CheckMass refuses both.
    return static_cast<float>(volume * density);
}

// A body too large or too dense for its mass to be a number cannot move, and the library's
// solver turns such a body's contacts into numbers that are none.
void CheckMass(const char* call, int shape, const Vector& size, double density, bool dynamic)
{
    // A body that is not dynamic skips both checks, the one on density included.
    if (!dynamic)
        return;
    if (!(density > 0.0) || !std::isfinite(density))
        ScriptError("%s: the density %g is not a positive number", call, density);
    double mass = PrimitiveMass(shape, size, density);
    if (!(mass > 0.0 && std::isfinite(mass)))
        ScriptError("%s: the size (%g, %g, %g) at density %g gives the mass %g, which a body cannot have",
                    call, static_cast<double>(size.x), static_cast<double>(size.y),
                    static_cast<double>(size.z), density, mass);
}

// Makes a body from name, shape, dynamic flag, position, rotation, size and an optional density,
// and returns its segment id. The Lua type of the second argument picks the source: a string is a
// shape file under the class's folder, a number from 0 to 4 a primitive, and a table either
// segment ids of geometries or a list of hull points. Arguments are read and checked before a Body
// is constructed, so a wrong one fails with nothing stored.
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
        body = GCPtr<Body>(new Body(
            simulator, dynamic, size, position, rotation,
            RequireReadablePathWithExtension(ClassFolder(agent) + StringArgument(L, 2), kShapeFileExtension),
            density));
        break;
    case LUA_TNUMBER:
    {
        double shape = lua_tonumber(L, 2);
        // The range test refuses NaN and the floor test refuses fractions such as 2.5, so the
        // casts below always index within the five entries of kScriptShapes.
        if (!(shape >= 0.0 && shape <= 4.0) || shape != std::floor(shape))
            ScriptError("%s", kBodyShapeError);
        CheckShapeSize("Karma.CreateBody", kScriptShapes[static_cast<int>(shape)], size);
        CheckMass("Karma.CreateBody", kScriptShapes[static_cast<int>(shape)], size, density, dynamic);
        body = GCPtr<Body>(new Body(simulator, dynamic, size, position, rotation,
                                    kScriptShapes[static_cast<int>(shape)], density));
        break;
    }
    case LUA_TTABLE:
    {
        std::vector<double> ids = NumberValues(L, 2);
        // A table holding numbers is taken as segment ids: {3, 5} joins the geometries of segments
        // 3 and 5, and the size argument is not used. A table that yields no numbers is searched
        // for its "vertices" field instead.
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
            // The field's value lands just above the arguments, at top + 1: index 7 for a call
            // with six arguments, 8 with seven. Resetting to top afterwards removes it and
            // anything left above it.
            int top = lua_gettop(L);
            lua_pushstring(L, "vertices");
            lua_gettable(L, 2);
            std::vector<Vector> points = PointList(L, top + 1, "Karma.CreateBody", "vertices");
            lua_settop(L, top);
            CheckHull(points, size);
            body = GCPtr<Body>(new Body(simulator, dynamic, size, position, rotation, points, density));
        }
        break;
    }
    default:
        break;
    }
    // Reached without a body when the second argument is neither string, number nor table, for
    // example nil.
    if (!body.IsValid())
        ScriptError("Could not create part: %s(Body)", name.c_str());
    // Storing must come first, because it finds or makes the segment and yields the id that the
    // owner link needs.
    int id = StorePart(agent, name, GCPtr<GCObject>(body));
    SetOwnerSegment(agent, id, *body);
    lua_pushnumber(L, id);
    return 1;
}

// Makes a collision shape without a density or a dynamic flag; CreateBody can later join several
// of them by their segment ids. A string names a shape file, and anything else must read as the
// number 0 or 1.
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
    // Starts as the class's folder. A shape file name is appended to it below, while a sphere or
    // box passes the bare folder on.
    std::string path = ClassFolder(agent);
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        shape = kGeometryFile;
        path = RequireReadablePathWithExtension(path + StringArgument(L, 2), kShapeFileExtension);
    }
    else
    {
        double number = NumberArgument(L, 2);
        // Only the first two entries of kScriptShapes are open to geometries, so 2, 3 and 4, valid
        // in CreateBody, are refused here, as are fractions.
        if (number != 0.0 && number != 1.0)
            ScriptError("%s", kGeometryShapeError);
        shape = kScriptShapes[static_cast<int>(number)];
        CheckShapeSize("Karma.CreateGeometry", shape, size);
    }
    GCPtr<Geometry> geometry(new Geometry(simulator, size, position, rotation, shape, path));
    lua_pushnumber(L, StorePart(agent, name, GCPtr<GCObject>(geometry)));
    return 1;
}

int SetSolidity(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<ContactObject> part = Part<ContactObject>(1);
    // Only nil turns solidity off; a script that passes 0 makes the part solid.
    part->SetSolidity(FlagArgument(L, 2));
    return 0;
}

int GetSolidity(lua_State* L)
{
    CheckArgCount(1);
    PushBool(L, Part<ContactObject>(1)->IsSolid());
    return 1;
}

// Gives the agent's parts one common material and disables the pair of that material with itself,
// so they stop colliding with each other. Parts on the intrusion material are left alone. With
// parts on materials 0, 5 and intrusion, 5 is reused, the first part moves to 5 and the third
// stays as it is.
int SetAgentCollidabilityOff(lua_State*)
{
    CheckArgCount(0);
    GCPtr<ContainerAgent> agent = CallingAgent();
    KarmaSimulator* simulator = Simulator();
    int intrusion = simulator->myIntrusionMaterial;
    std::vector<GCPtr<ContactObject>> parts = ContactParts(agent);
    // -1 marks that no material of the agent's own was found. If there are several, the last one
    // met is used, so a repeated call does not create another.
    int own = -1;
    for (const GCPtr<ContactObject>& part : parts)
    {
        int material = part->GetMaterial();
        // Material 0 is the shared one that SetAgentCollidabilityOn returns parts to. Choosing it
        // here would disable collisions between all objects that use it, not just this agent's.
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

// Moves the parts back to the shared material 0, except those on the intrusion material. The
// disabled pair itself is not touched, and since no part keeps the agent's own material, a later
// SetAgentCollidabilityOff creates a new one.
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
    // Checked after narrowing to float, so a number too large for a float, such as 1e39, arrives
    // as infinity and is refused.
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
    // The solver takes a negative friction, slip or adhesion, or a restitution past 1, as
    // energy given to the bodies it touches.
    static const char* const kNames[6] = {"friction",       "friction coefficient", "primary slip",
                                          "secondary slip", "restitution",          "maximum adhesive force"};
    // Arguments 2 to 7 fill values 0 to 5, and all six pass before the body is changed, so an
    // error leaves its old material in place.
    for (int i = 0; i < 6; i++)
    {
        values[i] = NumberArgument(L, i + 2);
        // Index 4, the restitution, is capped at 1; the others may be any finite number. So 1.5 is
        // refused as the sixth argument but accepted as the second. The upper bound also refuses
        // infinity, and NaN fails the comparison.
        double most = i == 4 ? 1.0 : std::numeric_limits<double>::max();
        if (!(values[i] >= 0.0 && values[i] <= most))
            ScriptError("Karma.SetFriction: the %s %g is outside [0, %s]", kNames[i], values[i],
                        i == 4 ? "1" : "a finite number");
    }
    body->SetFriction(values[0], values[1], values[2], values[3], values[4], values[5]);
    return 0;
}

int ConstrainAxis(lua_State* L)
{
    CheckArgCount(3);
    GCPtr<Body> body = Part<Body>(1);
    Vector axis = VectorArgument(L, 2);
    // The script gives degrees and the body gets radians: 90 becomes about 1.5708.
    float angle = FloatArgument(L, 3) * kDegrees;
    body->ConstrainAxis(axis, angle);
    return 0;
}

// The two getters ask for a Geometry while the setters ask for a Body, so a part made by
// CreateGeometry can be read but not moved through these functions.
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
    // The script gets the body's own answer as a flag, so it can notice a position that was not
    // taken. SetRotation works the same way.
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

int BodyFreeze(lua_State*)
{
    CheckArgCount(1);
    Part<Body>(1)->Freeze();
    return 0;
}
} // namespace

// The keys are the names scripts call, which need not match the C++ names: BodyFreeze is bound as
// "FreezeBody". Each function must go in through Guarded, which turns engine exceptions into
// script errors; a bare entry would let them escape into the interpreter.
void AddBodyFunctions(FunctionTable& table)
{
    table["CreateBody"] = Guarded<CreateBody>;
    table["CreateGeometry"] = Guarded<CreateGeometry>;
    table["SetSolidity"] = Guarded<SetSolidity>;
    table["GetSolidity"] = Guarded<GetSolidity>;
    table["SetAgentCollidabilityOff"] = Guarded<SetAgentCollidabilityOff>;
    table["SetAgentCollidabilityOn"] = Guarded<SetAgentCollidabilityOn>;
    table["SetMass"] = Guarded<SetMass>;
    table["GetMass"] = Guarded<GetMass>;
    table["SetFriction"] = Guarded<SetFriction>;
    table["ConstrainAxis"] = Guarded<ConstrainAxis>;
    table["GetPosition"] = Guarded<GetPosition>;
    table["GetRotation"] = Guarded<GetRotation>;
    table["SetPosition"] = Guarded<SetPosition>;
    table["SetRotation"] = Guarded<SetRotation>;
    table["FreezeBody"] = Guarded<BodyFreeze>;
}
} // namespace Karma
