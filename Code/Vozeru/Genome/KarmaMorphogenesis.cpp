/*
 * Grows the physical side of a creature: body solids and intrusion sensors become bodies in the
 * current simulator, and connectors become joints between them, most with neurons that drive them.
 * Each element first gets a transform and a geometry, and the physics step then turns the geometry
 * into a body kept in myPhysical. Connectors find their two bodies by climbing the genome tree,
 * from the solid they lie in to the solid that holds it. A parent must therefore be grown before
 * its children, and both bodies must exist before their joint. Missing bodies are reported where
 * they are needed, with the physics mode as a possible cause.
 */
#include "Vozeru/Genome/KarmaMorphogenesis.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/Motors.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/VisualMesh.h"
#include "Vozeru/Genome/GenomeErrors.h"
#include "Vozeru/Genome/GenomeNode.h"
#include "Vozeru/Genome/PhysicsNeuralFunctions.h"

#include <cmath>
#include <memory>

namespace
{
constexpr const char* kBodySolid = "bodysolid";
// Genome joint limits are degrees turned into radians with this factor (1 / 57.32).
constexpr double kLimitFactor = 0.017445917655268667;
// Multiplied by kLimitFactor this comes to 1, so a joint without limits in the genome turns one
// radian each way.
constexpr double kDefaultLimit = 57.32;
// The blob's resolution in physical hulls.
constexpr int kBlobDepth = 2;
constexpr double kDefaultDriveSpring = 1e38;

Vector ComponentProduct(const Vector& a, const Vector& b)
{
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Gives an empty pointer for a null element or one whose myPhysical is no Body, so callers may
// pass a missing parent and test only the result.
GCPtr<Body> BodyOf(GenomeNode* element)
{
    GCPtr<Body> body;
    if (element)
        body.DynamicCast(element->myPhysical);
    return body;
}

struct AngleLimits
{
    double lower;
    double upper;
};

// The limits element's name + "_minangle" and "_maxangle", in radians.
AngleLimits ReadLimits(GenomeNode* element, const char* axis)
{
    // With axis "y", y_minangle of -45 gives about -0.785 radians. The two limits are read
    // independently, and each falls back to its own default.
    std::string prefix(axis);
    return {element->GetNumber(prefix + "_minangle", -kDefaultLimit) * kLimitFactor,
            element->GetNumber(prefix + "_maxangle", kDefaultLimit) * kLimitFactor};
}

// Why a body solid has no body: only a mesh under a physics mode that makes no shape for it.
std::string WhyNoBody(const GenomeNode* element, int physicsMode)
{
    std::string mesh = element->GetString("mesh", "");
    if (!mesh.empty() && physicsMode != 0 && physicsMode != 1)
        return DescribeElement(element) + " has no body: its mesh \"" + mesh +
               "\" gets no collision shape under physics mode " + std::to_string(physicsMode) +
               " (0 and 1 make one)";
    return DescribeElement(element) + " has no body";
}

// A connector lies in the body solid it joins (the joint's child) to the body solid that holds
// that one (the joint's parent); anything else leaves the joint without a body to join.
void RequireJointBodies(const GenomeNode* connector, const GCPtr<Body>& parent, const GCPtr<Body>& child,
                        int physicsMode)
{
    // The places in the tree are checked before the bodies, so that a misplaced connector is
    // reported as such and not as a missing body. Once this returns, the connector has a parent
    // and a grandparent element, both body solids with valid bodies, and callers use them without
    // further tests.
    const GenomeNode* childElement = connector->GetParent();
    if (!childElement || childElement->GetName() != kBodySolid)
        ThrowGenomeError(connector,
                         "a connector must lie in the bodysolid it joins, but it lies in %s; the joint is "
                         "between that bodysolid and the bodysolid that holds it",
                         childElement ? DescribeElement(childElement).c_str() : "nothing");
    const GenomeNode* parentElement = childElement->GetParent();
    if (!parentElement || parentElement->GetName() != kBodySolid)
        ThrowGenomeError(connector,
                         "it lies in %s, the creature's first body solid, which no bodysolid holds: there is "
                         "no body to join it to (a connector joins the bodysolid it lies in to the one "
                         "that holds that)",
                         DescribeElement(childElement).c_str());
    if (!child.IsValid())
        ThrowGenomeError(connector, "%s", WhyNoBody(childElement, physicsMode).c_str());
    if (!parent.IsValid())
        ThrowGenomeError(connector, "%s", WhyNoBody(parentElement, physicsMode).c_str());
}

// Handed to the base class as a function, to wrap a physical object for the neural side. An object
// that is not Locatable gives null rather than an error.
std::unique_ptr<NeuralBodyInterface> LinkPhysical(const GCPtr<GCObject>& physical)
{
    GCPtr<Locatable> locatable;
    if (!locatable.DynamicCast(physical))
        return nullptr;
    return std::make_unique<PoseNeuralBody>(std::make_unique<LocatableNeuralBody>(locatable));
}
} // namespace

// The current simulator and the active scene are picked up once, here, so the simulator must be
// current before construction.
KarmaMorphogenesis::KarmaMorphogenesis(GenomeNode* root, const std::string& genomeFolder, int physicsMode,
                                       const std::string& textureFolder)
    : CreatureMorphogenesis(root, genomeFolder, LinkPhysical), mySimulator(KarmaSimulator::ourCurrent),
      myScene(Scene::GetActive()), myPhysicsMode(physicsMode), myTextureFolder(textureFolder)
{
    // Bodies and joints are made in the simulator: without one there is nothing to grow into.
    if (!mySimulator)
        ThrowException("No physics simulator is active.");
}

// Finds where an element stands: at the creature's placement when no bodysolid lies above it, else
// attached to its parent's transform, which must already be set.
Matrix KarmaMorphogenesis::ComputeTransform(GenomeNode* element)
{
    // The scale is taken out of the placement by bringing its first three columns to length one:
    // (0, 2, 0) has length 2 and becomes (0, 1, 0). MakeGeometry applies that scale to the
    // dimensions instead, so leaving it here would count it twice.
    Matrix unit = myPlacement;
    for (int column = 0; column < 3; column++)
    {
        float length =
            std::sqrt(unit.m[0][column] * unit.m[0][column] + unit.m[1][column] * unit.m[1][column] +
                      unit.m[2][column] * unit.m[2][column]);
        // A column of zero length is left as it is, which avoids a division by zero.
        if (length > 0.0f)
        {
            for (int row = 0; row < 3; row++)
                unit.m[row][column] /= length;
        }
    }
    if (!element->HasAncestor(kBodySolid))
        return unit;
    GenomeNode* parent = element->GetParent();
    GCPtr<Geometry> parentGeometry;
    GCPtr<Body> parentBody;
    // Either a geometry or a body will do, because MakeBody clears myGeometry once it has filled
    // myPhysical. The parent is thus recognised both before and after its physics step.
    bool placed = parent && ((parentGeometry.DynamicCast(parent->myGeometry) && parentGeometry.IsValid()) ||
                             (parentBody.DynamicCast(parent->myPhysical) && parentBody.IsValid()));
    // The message pieces are temporary strings whose c_str pointers live until the end of this
    // full statement; they must not be moved into pointer variables set beforehand.
    if (!placed)
        ThrowGenomeError(element, "Parent body solid not found while calculating local position: %s",
                         parent && parent->GetName() == kBodySolid
                             ? WhyNoBody(parent, myPhysicsMode).c_str()
                             : ("its parent element " +
                                (parent ? DescribeElement(parent) : std::string("(none)")) +
                                " is no bodysolid")
                                   .c_str());
    return AttachToParent(element, parent->myTransform);
}

// Picks the collision shape from the mesh attribute and the physics mode; kind counts only when
// there is no mesh. A mesh under a mode other than 0 and 1 leaves the geometry empty, which
// MakeBody later answers with false. Relies on myTransform being set.
void KarmaMorphogenesis::MakeGeometry(GenomeNode* element, int kind)
{
    // The element's own scale times the placement's, axis by axis: (1, 2, 3) with (2, 2, 2) gives
    // (2, 4, 6).
    Vector dims = ComponentProduct(GetScale(element), GetPlacementScale());
    std::string mesh = element->GetString("mesh", "");
    GCPtr<Geometry> geometry;
    const Matrix& at = element->myTransform;
    if (mesh.empty())
    {
        if (kind == kGeometrySphere)
        {
            double radius = element->GetNumber("radius", 1.0);
            // A sphere of no size has no body to make; NaN is refused as well.
            if (!(radius > 0.0))
                ThrowGenomeError(element,
                                 "radius is %g (radius=\"%s\"): a sensor's radius must be greater than 0",
                                 radius, element->GetString("radius", "").c_str());
            // The three equal components form a vector whose length is the radius: a radius of 1
            // gives about 0.577 for each.
            auto r = static_cast<float>(radius / std::sqrt(3.0));
            geometry = GCPtr<Geometry>(new Geometry(mySimulator, Vector(r, r, r), at, kGeometrySphere, ""));
        }
        else
        {
            geometry = GCPtr<Geometry>(new Geometry(mySimulator, dims, at, kind, ""));
        }
    }
    else if (myPhysicsMode == 0 && mesh == "Blob")
    {
        // The two first arguments share out 1: a bias of 0.7 passes 0.7 and 0.3. The hull is built
        // from the blob's vertices, so these shape attributes change the collision as well.
        double bias = element->GetNumber("bias", 1.0);
        VisualMesh blob;
        blob.MakeBlob(static_cast<float>(bias), static_cast<float>(1.0 - bias), kBlobDepth,
                      static_cast<float>(element->GetNumber("flatness", 0.0)),
                      static_cast<float>(element->GetNumber("asymmetry", 0.0)),
                      static_cast<float>(element->GetNumber("cubosity", 0.0)));
        geometry = GCPtr<Geometry>(new Geometry(mySimulator, dims, at, blob.myVertices));
    }
    else if (myPhysicsMode == 0)
    {
        // Any other mesh is a file name, taken relative to the Libraries/Bodyparts folder of the
        // genome folder.
        geometry = GCPtr<Geometry>(new Geometry(mySimulator, dims, at, kGeometryFile,
                                                myGenomeFolder + "Libraries/Bodyparts/" + mesh));
    }
    else if (myPhysicsMode == 1)
    {
        // Mode 1 puts a box of the same dimensions in place of any mesh, "Blob" included, and
        // reads no mesh file.
        geometry = GCPtr<Geometry>(new Geometry(mySimulator, dims, at, kGeometryBox, ""));
    }
    element->myGeometry = GCPtr<GCObject>(geometry);
}

// Turns the stored geometry into a body. Returns false, changing nothing, when there is no
// geometry, which is also what a second call on the same element finds.
bool KarmaMorphogenesis::MakeBody(GenomeNode* element)
{
    GCPtr<Geometry> geometry;
    if (!geometry.DynamicCast(element->myGeometry) || !geometry.IsValid())
        return false;
    double density = 1.0;
    GCPtr<Body> body(new Body(mySimulator, element->GetBool("movable", true), geometry, density,
                              static_cast<float>(element->GetNumber("damping", 0.0))));
    // A solid and the one that holds it meet at their joint, so contact between the two is turned
    // off. This works only if the parent's body has already been made.
    GCPtr<Body> parent = BodyOf(element->GetParent());
    if (parent.IsValid())
        body->DisableContactWith(GCPtr<ContactObject>(parent));
    element->myPhysical = GCPtr<GCObject>(body);
    // The body now stands for the element, and from here on ComputeTransform finds it through
    // myPhysical.
    element->myGeometry.Reset();
    return true;
}

bool KarmaMorphogenesis::MakeBodySolid(GenomeNode* element)
{
    // The transform comes first because MakeGeometry reads it from the element. No body is made
    // yet; that is left to MakeBodySolidPhysics.
    element->myTransform = ComputeTransform(element);
    MakeGeometry(element, kGeometryBoxHull);
    MakeVisual(element, 0);
    MakeNeuralBag(element);
    return true;
}

bool KarmaMorphogenesis::MakeBodySolidPhysics(GenomeNode* element)
{
    // The result is dropped on purpose of the flow here: a solid without a shape is no error by
    // itself. It is reported once a joint, a sensor or a child solid needs it.
    MakeBody(element);
    return true;
}

bool KarmaMorphogenesis::MakeIntrusionSensor(GenomeNode* element)
{
    element->myTransform = ComputeTransform(element);
    MakeGeometry(element, kGeometrySphere);
    return MakeVisual(element, 1);
}

bool KarmaMorphogenesis::MakeIntrusionSensorPhysics(GenomeNode* element)
{
    // Unlike a body solid, a sensor must end up with a body, so the result is checked through
    // BodyOf and a failure throws.
    MakeBody(element);
    GCPtr<Body> sensor = BodyOf(element);
    if (!sensor.IsValid())
        ThrowGenomeError(element, "%s", WhyNoBody(element, myPhysicsMode).c_str());
    // The rod below needs the parent's body as its second end, so this is tested before the sensor
    // is altered.
    if (!BodyOf(element->GetParent()).IsValid())
        ThrowGenomeError(element, "an intrusionsensor hangs from the bodysolid it lies in, and %s",
                         element->GetParent() && element->GetParent()->GetName() == kBodySolid
                             ? WhyNoBody(element->GetParent(), myPhysicsMode).c_str()
                             : "it lies in no bodysolid");
    sensor->SetSolidity(false);
    sensor->SetMass(static_cast<float>(Config::GetValue<double>("physics_intrusion_mass", 0.01)));
    // The visual is used without a test, so the element must hold one by now. It stays hidden
    // unless the genome sets visibility.
    GCPtr<Visual> visual;
    visual.DynamicCast(element->myVisual);
    visual->SetVisible(element->GetBool("visibility", false));
    // The rod goes into myConnector because myPhysical already holds the sensor's own body.
    element->myConnector = GCPtr<GCObject>(new Rod(mySimulator, sensor, BodyOf(element->GetParent())));
    MakeSensorNeuron(element,
                     AsAccumulatorFunction(std::make_unique<AccumulatorFunctionIntrusionSensor>(sensor)));
    return true;
}

// Joins the same two bodies as the other connectors, but a missing one is only traced and gives
// false, where JointOf would throw. It makes no neuron.
bool KarmaMorphogenesis::MakeRodConnector(GenomeNode* element)
{
    GenomeNode* childElement = element->GetParent();
    GCPtr<Body> parent = BodyOf(childElement ? childElement->GetParent() : nullptr);
    GCPtr<Body> child = BodyOf(childElement);
    if (!parent.IsValid())
    {
        TraceRelease(
            "KarmaMorphogenesis::MakeRodConnector: Could not make a rod connector because the parent "
            "body was invalid%s\n",
            WhereIs(element).c_str());
        return false;
    }
    if (!child.IsValid())
    {
        TraceRelease("KarmaMorphogenesis::MakeRodConnector: Could not make a rod connector because the child "
                     "body was invalid%s\n",
                     WhereIs(element).c_str());
        return false;
    }
    element->myPhysical = GCPtr<GCObject>(new Rod(mySimulator, parent, child));
    return true;
}

// The joint's parent body is the connector's grandparent element's, the child body its
// parent element's.
KarmaMorphogenesis::Joint KarmaMorphogenesis::JointOf(GenomeNode* element) const
{
    Joint joint;
    GenomeNode* childElement = element->GetParent();
    joint.child = BodyOf(childElement);
    joint.parent = BodyOf(childElement ? childElement->GetParent() : nullptr);
    // Throws unless both bodies are valid, so the connectors that call JointOf do not test them
    // again.
    RequireJointBodies(element, joint.parent, joint.child, myPhysicsMode);
    joint.anchor = GetJointAnchor(element);
    return joint;
}

bool KarmaMorphogenesis::MakeHingeConnector(GenomeNode* element)
{
    // The anchor is the centre of the child's back face in the child's frame; the hinge takes a
    // world point, so it is carried out of that frame (the axis stays the world's z axis).
    auto [parent, child, anchor] = JointOf(element);
    if (Body* childBody = child.Get())
    {
        // Rotation comes before the shift: adding the position first would turn that position
        // about the world's origin as well.
        anchor.Rotate(childBody->GetRotation());
        anchor += childBody->GetPosition();
    }
    GCPtr<Hinge> hinge(new Hinge(mySimulator, parent, child, anchor, Vector(0.0f, 0.0f, 1.0f)));
    element->myPhysical = GCPtr<GCObject>(hinge);
    // Only the y limits are read, since a hinge has a single angle to drive.
    const AngleLimits y = ReadLimits(element, "y");
    MakeHingeNeuron(
        element, AsTransferFunction(std::make_unique<TransferFunctionPoweredHinge>(hinge, y.lower, y.upper)));
    return true;
}

bool KarmaMorphogenesis::MakeCardanConnector(GenomeNode* element)
{
    auto [parent, child, anchor] = JointOf(element);
    // The powered flag and the muscle settings are read from the body solid, while the limits and
    // max_angular_vel come from the connector itself. JointOf has made sure that this element
    // exists.
    GenomeNode* childElement = element->GetParent();
    bool powered = childElement->GetBool("powered", true);
    GCPtr<Cardan> cardan(new Cardan(mySimulator, parent, child, anchor.x, anchor.y, anchor.z, powered));
    // The genome's value wins, then the configuration's, then kDefaultDriveSpring, which at 1e38
    // still fits in a float.
    double damping = childElement->GetNumber("muscle_damping",
                                             Config::GetValue<double>("Cardan_Damping", kDefaultDriveSpring));
    double stiffness = childElement->GetNumber(
        "muscle_stiffness", Config::GetValue<double>("Cardan_Stiffness", kDefaultDriveSpring));
    cardan->SetDriveDamping(static_cast<float>(damping));
    cardan->SetDriveStiffness(static_cast<float>(stiffness));
    element->myPhysical = GCPtr<GCObject>(cardan);
    const AngleLimits y = ReadLimits(element, "y");
    const AngleLimits x = ReadLimits(element, "x");
    auto yMotor = std::make_unique<TransferFunctionPoweredCardanY>(cardan, y.lower, y.upper);
    auto xMotor = std::make_unique<TransferFunctionPoweredCardanX>(cardan, x.lower, x.upper);
    // Only the configured value, 360 by default, is multiplied by the factor. A max_angular_vel in
    // the genome is used as it stands, so it must already be in the converted unit.
    double step = element->GetNumber(
        "max_angular_vel", Config::GetValue<double>("MaxAngularVelocity", 360.0) * kMaxAngularVelocityFactor);
    // The steps are set before the motors are moved into their neurons, after which these pointers
    // are empty.
    yMotor->myMaxStep = step;
    xMotor->myMaxStep = step;
    MakeYRotationNeuron(element, AsTransferFunction(std::move(yMotor)));
    MakeXRotationNeuron(element, AsTransferFunction(std::move(xMotor)));
    return true;
}

// Uses the same Cardan joint but drives y and z instead of y and x. It is powered whatever the
// solid says, and the muscle and max_angular_vel attributes are not read here, so drive and step
// keep the values their constructors give.
bool KarmaMorphogenesis::MakeBendTwistConnector(GenomeNode* element)
{
    auto [parent, child, anchor] = JointOf(element);
    GCPtr<Cardan> cardan(new Cardan(mySimulator, parent, child, anchor.x, anchor.y, anchor.z, true));
    element->myPhysical = GCPtr<GCObject>(cardan);
    const AngleLimits y = ReadLimits(element, "y");
    const AngleLimits z = ReadLimits(element, "z");
    MakeYRotationNeuron(element, AsTransferFunction(std::make_unique<TransferFunctionPoweredCardanY>(
                                     cardan, y.lower, y.upper)));
    MakeZRotationNeuron(element, AsTransferFunction(std::make_unique<TransferFunctionPoweredCardanZ>(
                                     cardan, z.lower, z.upper)));
    return true;
}

// A passive joint: no limits are read and no neuron is made, so the genome's network gets nothing
// to drive here.
bool KarmaMorphogenesis::MakeBallAndSocketConnector(GenomeNode* element)
{
    auto [parent, child, anchor] = JointOf(element);
    element->myPhysical =
        GCPtr<GCObject>(new BallAndSocket(mySimulator, parent, child, anchor.x, anchor.y, anchor.z));
    return true;
}
