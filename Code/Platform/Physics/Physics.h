// The physics kit of the engine: rigid-body dynamics, collision detection, contact
// materials and constraints, shaped after what the simulator wrapper needs of a kit.
// One Universe holds a dynamics world and a collision space; Shapes describe collision
// geometry, Models place a Shape in the space (fixed, or carried by a dynamic body) and
// Joints constrain bodies. Only the backend sees the library underneath.
//
// Frames: a Pose is a position and a unit quaternion (w, x, y, z); a point p of a frame
// lies at position + rotate(rotation, p) in its parent frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct dxWorld;
struct dxSpace;
struct dxGeom;
struct dxBody;
struct dxJoint;
struct dxJointGroup;

namespace Physics
{
struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Quat
{
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Pose
{
    Vec3 position;
    Quat rotation;
};

// One contact point of a touching pair, in world terms. The normal points from the second
// model of the pair towards the first; separation is negative while they overlap.
struct Contact
{
    Vec3 position;
    Vec3 normal;
    double separation = 0.0;
};

// The heights of a height grid, read at every collision test, so that edits act at once.
class HeightSource
{
public:
    virtual ~HeightSource() = default;
    virtual double HeightAt(int i, int j) const = 0;
};

// The library's own forms of a triangle mesh and of a height grid, built once per shape and
// shared by its copies and its models.
struct MeshData;
struct HeightData;

// At unit density: the volume, the centre of volume in the shape's frame and the inertia
// tensor about that centre.
struct MassProperties
{
    double volume = 0.0;
    Vec3 centroid;
    double inertia[3][3] = {};
};

// A collision shape. A model refers to its shape, which must outlive it.
class Shape
{
public:
    enum class Kind
    {
        Null,
        Box,
        Sphere,
        Plane,
        Cylinder,
        Capsule,
        Convex,
        Aggregate,
        TriangleMesh,
        HeightGrid
    };

    static std::unique_ptr<Shape> MakeNull();
    static std::unique_ptr<Shape> MakeBox(const Vec3& edges);
    static std::unique_ptr<Shape> MakeSphere(double radius);
    // The plane z = 0 of its frame; the solid side is z < 0. It never moves with a body.
    static std::unique_ptr<Shape> MakePlane();
    // Axis along z, centred on the origin.
    static std::unique_ptr<Shape> MakeCylinder(double radius, double height);
    // Axis along z; length is the distance between the two cap centres.
    static std::unique_ptr<Shape> MakeCapsule(double radius, double length);
    // The convex hull of the points; fails (PhysicsFailure.h) when they span no volume.
    static std::unique_ptr<Shape> MakeConvex(const std::vector<Vec3>& points);
    // Copies of the members with their placements relative to the aggregate; members are
    // not aggregates.
    static std::unique_ptr<Shape> MakeAggregate(const std::vector<std::pair<const Shape*, Pose>>& members);
    // Fixed triangles (three indices each into the points, counter-clockwise seen from the
    // solid's outside); fails (PhysicsFailure.h) for an index outside the points or no triangle.
    static std::unique_ptr<Shape> MakeTriangleMesh(const std::vector<Vec3>& points,
                                                   const std::vector<unsigned>& indices);
    // A fixed grid of countX by countZ heights in [0, maxHeight]: vertex (i, j) lies at
    // (i * spacingX, height, j * spacingZ) of the shape's frame, and every cell is split along
    // its diagonal from vertex (i, j) to (i + 1, j + 1). The source must outlive the shape.
    static std::unique_ptr<Shape> MakeHeightGrid(int countX, int countZ, double spacingX, double spacingZ,
                                                 double maxHeight, const HeightSource* source);

    Kind GetKind() const { return myKind; }
    MassProperties GetMassProperties() const;

    // Dimensions as made: box edges; sphere, cylinder and capsule radius in x, height or
    // length in z.
    const Vec3& GetSize() const { return mySize; }
    // Hull vertices and faces (vertex indices, counter-clockwise seen from outside) of a
    // convex shape, a cylinder included; the points and triangles of a triangle mesh.
    const std::vector<Vec3>& GetHullPoints() const { return myPoints; }
    const std::vector<std::vector<unsigned>>& GetHullFaces() const { return myFaces; }
    // Per face the outward unit normal and offset (normal . p = offset), and the faces as
    // counts followed by vertex indices.
    const std::vector<double>& GetHullPlanes() const { return myPlanes; }
    const std::vector<unsigned>& GetHullPolygons() const { return myPolygons; }
    const std::vector<std::pair<const Shape*, Pose>>& GetMembers() const { return myMembers; }
    // A convex shape whose hull is a rectangular box collides as that box (its edges, placed in
    // the shape's frame); its mass, points and faces stay the hull's.
    bool IsBox() const { return myIsBox; }
    const Vec3& GetBoxEdges() const { return myBoxEdges; }
    const Pose& GetBoxPlacement() const { return myBoxPlacement; }
    const std::shared_ptr<MeshData>& GetMeshData() const { return myMesh; }
    const std::shared_ptr<HeightData>& GetHeightData() const { return myHeights; }

private:
    explicit Shape(Kind kind) : myKind(kind) {}
    void BuildHull(const std::vector<Vec3>& points);
    void BuildMesh();

    Kind myKind;
    Vec3 mySize;
    std::vector<Vec3> myPoints;
    std::vector<std::vector<unsigned>> myFaces;
    std::vector<double> myPlanes;
    std::vector<unsigned> myPolygons;
    std::vector<std::pair<const Shape*, Pose>> myMembers;
    std::vector<std::shared_ptr<Shape>> myOwnedMembers;
    bool myIsBox = false;
    Vec3 myBoxEdges;
    Pose myBoxPlacement;
    std::shared_ptr<MeshData> myMesh;
    std::shared_ptr<HeightData> myHeights;
};

class Universe;

// A shape placed in the collision space: fixed (moved only by hand) or carried by a
// dynamic body. Made and destroyed through its universe.
class Model
{
public:
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Universe& GetUniverse() const { return *myUniverse; }
    bool IsDynamic() const { return myBody != nullptr; }

    int GetMaterial() const { return myMaterial; }
    void SetMaterial(int material) { myMaterial = material; }
    void* GetUserData() const { return myUserData; }
    void SetUserData(void* data) { myUserData = data; }
    // Called after every step in which the dynamics moved the model.
    void SetMovedHandler(std::function<void()> handler) { myMovedHandler = std::move(handler); }

    Pose GetPose() const;
    // A fixed model is moved at once; a dynamic one teleports its body.
    void SetPose(const Pose& pose);
    // The world placement of aggregate member i (the model's own for other shapes).
    Pose GetMemberPose(int member) const;
    void GetBounds(Vec3& low, Vec3& high) const;

    // Fixed models only: a frozen model is left out of touching queries' updates.
    void SetFrozen(bool frozen) { myFrozen = frozen; }
    bool IsFrozen() const { return myFrozen; }

    // Dynamic models only; on a fixed model the getters give zero and the rest do nothing.
    Vec3 GetLinearVelocity() const;
    Vec3 GetAngularVelocity() const;
    void SetLinearVelocity(const Vec3& v);
    void SetAngularVelocity(const Vec3& w);
    Vec3 GetForce() const;
    Vec3 GetTorque() const;
    void AddForce(const Vec3& f);
    void AddTorque(const Vec3& t);
    // Changes the velocities at once, as an impulse at a world point would.
    void AddImpulse(const Vec3& impulse, const Vec3& point);
    // Velocities decay by exp(-damping * time).
    double GetLinearDamping() const { return myLinearDamping; }
    double GetAngularDamping() const { return myAngularDamping; }
    void SetLinearDamping(double damping) { myLinearDamping = damping; }
    void SetAngularDamping(double damping) { myAngularDamping = damping; }
    double GetMass() const;
    // Fails (PhysicsFailure.h) for a mass that is not positive; the inertia is kept.
    void SetMass(double mass);
    // Inertia about the body's centre in its own frame; throws for a tensor that is not
    // positive definite.
    void SetInertia(const double inertia[3][3]);
    void Wake();
    void Sleep();
    bool IsAwake() const;

private:
    friend class Universe;
    friend class Joint;
    Model(Universe& universe, const Shape& shape, const Pose& pose, double density, bool dynamic);
    void AddGeoms(const Shape& shape, const Pose& offset);
    void PlaceGeoms();

    bool IsPairDisabled(const Model* other) const;

    Universe* myUniverse;
    dxBody* myBody = nullptr;
    // Where the model sits in the universe's list of dynamic models.
    std::size_t myBodyIndex = 0;
    // The models it is never tested against; both models of a pair list each other. The
    // pair belongs to neither model alone, so either side may be changed through a const one.
    mutable std::vector<const Model*> myDisabledWith;
    // One per primitive; an aggregate has one per member, in member order.
    std::vector<dxGeom*> myGeoms;
    std::vector<Pose> myOffsets;
    // Where a hull's box lies in the frame of its member, by index in myGeoms: the geom sits
    // there, the member's own frame does not (the identity for every other geom).
    std::vector<Pose> myBoxPlacements;
    // Geoms that stay in world placement (planes), by index in myGeoms.
    std::vector<bool> myWorldGeoms;
    Pose myPose;
    int myMaterial = 0;
    void* myUserData = nullptr;
    bool myFrozen = false;
    double myLinearDamping = 0.0;
    double myAngularDamping = 0.0;
    // The mass the body held up in the last step (the bodies resting on it and what they held
    // up), and the sum being gathered in this step's contacts.
    double myCarried = 0.0;
    double myCarrying = 0.0;
    // The heaviest body jointed together with this one (its own mass without joints).
    double myGroupHeaviest = 0.0;
    std::function<void()> myMovedHandler;
};

// The joints of the kit. Every joint joins a first model to a second one; a null or fixed
// model stands for the world, and at least one of the two must be dynamic. Joints are
// enabled when made.
class Joint
{
public:
    enum class Kind
    {
        Ball,
        Hinge,
        Slider,
        Fixed,
        PointOnLine,
        PointOnPlane,
        Angular,
        ConeLimit,
        Path,
        Skeletal
    };

    virtual ~Joint();
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    Kind GetKind() const { return myKind; }
    void Enable();
    void Disable();
    bool IsEnabled() const { return myEnabled; }

protected:
    Joint(Universe& universe, Kind kind, Model* first, Model* second);
    // Joints whose rows follow the bodies ask for a PreStep before every step; those whose rows
    // only take the softness of the load they hold (everyStep false) are visited when it changes.
    void StepBefore(bool everyStep = true);
    dxBody* FirstBody() const;
    dxBody* SecondBody() const;
    dxJoint* Attach(dxJoint* joint, dxBody* a, dxBody* b);
    virtual void PreStep(double h) {}
    // Gives the joint's ball and fixed rows the world's softness scaled to the bodies they hold.
    void RefreshSoftness();

    Universe* myUniverse;
    Kind myKind;
    Model* myFirst;
    Model* mySecond;
    std::vector<dxJoint*> myJoints;
    std::vector<dxBody*> myHelpers;
    bool myEnabled = true;
    bool myStepsBefore = false;
    bool myStepsEveryStep = false;
    std::size_t myPreStepIndex = 0;
    // The universe's softness generation its rows were last given.
    unsigned mySoftnessGeneration = ~0u;

    friend class Universe;
    friend class Model;
};

class BallJoint : public Joint
{
public:
    BallJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor);
};

class HingeJoint : public Joint
{
public:
    HingeJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor, const Vec3& axis);
    // Stops are passed on as given; a stop stiffness of the largest float makes them hard.
    void SetLimits(double lower, double upper, double stiffness, double restitution);
    void SetMotor(double velocity, double maxForce);
    // The angle of the second body about the axis relative to the pose when made.
    double GetAngle() const;
};

class SliderJoint : public Joint
{
public:
    SliderJoint(Universe& universe, Model* first, Model* second, const Vec3& axis);
    void SetLimits(double lower, double upper, double stiffness, double restitution);
    double GetPosition() const;
};

// Holds the two bodies in their pose relative to each other when made.
class FixedJoint : public Joint
{
public:
    FixedJoint(Universe& universe, Model* first, Model* second);
};

// The first body's point (a world point when made) stays on the line through it along
// the direction, fixed in the second body (or the world). Rotation stays free.
class PointOnLineJoint : public Joint
{
public:
    PointOnLineJoint(Universe& universe, Model* first, Model* second, const Vec3& point,
                     const Vec3& direction);
};

// The first body's point stays in the plane through it with the normal, fixed in the
// second body (or the world). Rotation stays free.
class PointOnPlaneJoint : public Joint
{
public:
    PointOnPlaneJoint(Universe& universe, Model* first, Model* second, const Vec3& point, const Vec3& normal);
};

// Holds the relative rotation of two bodies: the second body's frame axes (primary,
// orthogonal; given in the second body's frame) are pulled onto the first body's frame
// axes, both recorded from the world axes primary and an orthogonal one when the joint was
// made. With the primary axis freed only the primary axis is held. Finite stiffness and
// damping make the hold a spring; infinite ones make it hard.
class AngularJoint : public Joint
{
public:
    AngularJoint(Universe& universe, Model* first, Model* second, bool primaryFree,
                 const Vec3& primary = Vec3{1, 0, 0});
    // The second body's axes in its own frame, as they are now.
    void GetSecondFrame(Vec3& primary, Vec3& orthogonal) const;
    // Normalises both and makes the orthogonal one orthogonal to the primary.
    void SetSecondFrame(const Vec3& primary, const Vec3& orthogonal);
    void SetStiffness(double stiffness) { myStiffness = stiffness; }
    void SetDamping(double damping) { myDamping = damping; }

private:
    void PreStep(double h) override;

    bool myPrimaryFree;
    // The first body's axes in its own frame; the second's in its own.
    Vec3 myFirstPrimary;
    Vec3 myFirstOrthogonal;
    Vec3 mySecondPrimary;
    Vec3 mySecondOrthogonal;
    double myStiffness;
    double myDamping;
};

// Stiffness and damping of a skeletal joint's soft limits: twist about the primary axis,
// bend of the primary axis about the orthogonal one (radial) and about the third (swing).
struct SoftLimits
{
    double radialStiffness = 1.0;
    double twistStiffness = 1.0;
    double swingStiffness = 1.0;
    double radialDamping = 1.0;
    double twistDamping = 1.0;
    double swingDamping = 1.0;
};

// A hard ball joint at a world point whose twist and bend are held by springs: the second
// body is turned back to the orientation it had relative to the first when the joint was made.
// The frame (primary, orthogonal) is given in world axes.
class SkeletalJoint : public Joint
{
public:
    SkeletalJoint(Universe& universe, Model* first, Model* second, const Vec3& anchor, const Vec3& primary,
                  const Vec3& orthogonal, const SoftLimits& limits);
    const SoftLimits& GetLimits() const { return myLimits; }

private:
    void PreStep(double h) override;

    SoftLimits myLimits;
    Vec3 myFirstPrimary;
    Vec3 myFirstOrthogonal;
    Vec3 mySecondPrimary;
    Vec3 mySecondOrthogonal;
};

// Keeps the body's axis (the world axis when made, fixed in the body) within a cone of the
// half angle around that world axis.
class ConeLimitJoint : public Joint
{
public:
    ConeLimitJoint(Universe& universe, Model* body, const Vec3& worldAxis, double halfAngle);

private:
    void PreStep(double h) override;

    Vec3 myWorldAxis;
    Vec3 myBodyAxis;
    double myHalfAngle;
};

// The first body's centre follows a driven point: in world terms, or in the second body's
// frame when there is one.
class PathJoint : public Joint
{
public:
    PathJoint(Universe& universe, Model* first, Model* second);
    void SetPoint(const Vec3& point);
    void SetVelocity(const Vec3& velocity);

private:
    void PreStep(double h) override;

    Vec3 myPoint;
    Vec3 myVelocity;
    bool myDirty = false;
};

// Friction models: Box limits the friction force to the friction value; Normal scales
// the normal force by the friction coefficient.
enum class FrictionModel
{
    Box = 0,
    Normal = 1
};

struct ContactParameters
{
    // 0 frictionless, 1 one friction direction, 2 and 3 two directions.
    int type = 2;
    FrictionModel model = FrictionModel::Normal;
    double friction = 0.0;
    double frictionCoefficient = 0.0;
    double primarySlip = 0.0;
    double secondarySlip = 0.0;
    double restitution = 0.0;
    double maxAdhesiveForce = 0.0;
    double softness = 0.0;

    bool operator==(const ContactParameters&) const = default;
};

// Decides what a touching pair of models does: true keeps the contacts (the bodies push
// each other apart), false drops them. Runs inside Universe::Step; it must not change the
// universe.
class PairHandler
{
public:
    virtual ~PairHandler() = default;
    virtual bool OnContact(Model& first, Model& second, const Contact* contacts, int count) = 0;
};

// Receives the library's messages. Error and debug messages end the operation that caused
// them: after the handler returns, the layer fails with the text (PhysicsFailure.h).
using MessageHandler = void (*)(const char* text);

class Universe
{
public:
    Universe();
    ~Universe();
    Universe(const Universe&) = delete;
    Universe& operator=(const Universe&) = delete;

    static void SetMessageHandlers(MessageHandler info, MessageHandler warning, MessageHandler error,
                                   MessageHandler debug);

    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const;
    // Softness of every constraint between bodies of unit mass, and the fraction of a
    // constraint's error corrected per step. A joint's row is given the softness divided by the
    // mass of the bodies jointed together with it, the load it may have to carry, so that it
    // gives way by the same distance under the weight of a grain or of a boulder, and a light
    // link between a holder and a heavy load holds as well as the load's own joint.
    void SetEpsilon(double epsilon);
    void SetGamma(double gamma);
    double GetEpsilon() const;
    double GetGamma() const;

    // One step of h seconds; a step of h <= 0 is refused and changes nothing.
    void Step(double h);
    // Milliseconds spent in "Collision" and "Dynamics" during the frame last ended.
    void StartFrame();
    void EndFrame();
    double GetSectionTime(const std::string& section) const;

    // Material 0 exists from the start.
    int CreateMaterial();
    int GetMaterialCount() const { return myMaterialCount; }
    // The handler of pairs whose first model uses a and second uses b; null: no contact.
    void SetPairHandler(int a, int b, PairHandler* handler);
    PairHandler* GetPairHandler(int a, int b) const;
    void SetContactParameters(int a, int b, const ContactParameters& parameters);
    // Null when the pair has none; valid until parameters are next set.
    const ContactParameters* GetContactParameters(int a, int b) const;

    Model* CreateDynamicModel(const Shape& shape, const Pose& pose, double density);
    Model* CreateFixedModel(const Shape& shape, const Pose& pose);
    void DestroyModel(Model* model);
    // The pair is never tested again.
    void DisablePair(const Model* a, const Model* b);

    // Models whose bounds overlap the model's (the model itself and disabled pairs left
    // out), each once, in no particular order.
    std::vector<Model*> GetNearModels(const Model& model) const;
    bool AreTouching(const Model& a, const Model& b) const;
    // Distance from the start to the first model that the segment meets, or -1.
    double SegmentQuery(const Vec3& from, const Vec3& to) const;

    void DestroyJoint(Joint* joint);

    dxWorld* GetWorld() const { return myWorld; }
    dxSpace* GetSpace() const { return mySpace; }

private:
    friend class Joint;
    friend class Model;
    friend class HingeJoint;
    friend class SliderJoint;
    friend class AngularJoint;
    friend class SkeletalJoint;
    friend class ConeLimitJoint;
    friend class PathJoint;
    static void NearCallback(void* data, dxGeom* a, dxGeom* b);
    double DeepestCorrected(const Model* body) const;
    void StepExactlyApart(double h);
    void StepExactly(const std::set<dxBody*>& island, double h);
    void Collide(dxGeom* a, dxGeom* b);
    void NotifyMoved();
    void ForgetBody(Model* model);
    void ForgetPreStep(Joint* joint);
    // Masses, joints or the softness changed: every joint's rows are given their softness anew.
    void SoftnessChanged() { mySoftnessGeneration++; }
    // The mass of the bodies jointed together with the body (its own when it has no joint),
    // worked out again once per change of the softness generation.
    double GroupMass(dxBody* body);
    void WeighGroups();

    dxWorld* myWorld;
    dxSpace* mySpace;
    dxJointGroup* myContacts;
    int myMaterialCount = 1;
    // Dense tables by material pair, grown as pairs are set: a thousand materials make half a
    // million pairs, too many for a tree. Pairs share parameter sets, most of them one per
    // registration, so the table holds indices into a pool.
    void CheckMaterials(int a, int b) const;
    std::vector<std::vector<PairHandler*>> myHandlers;
    std::vector<std::vector<int>> myParameterIndices;
    std::vector<ContactParameters> myParameterPool;
    std::set<Model*> myModels;
    std::set<Joint*> myJoints;
    // What every step walks, kept apart so that a step touches no tree: the dynamic models,
    // the joints with a PreStep, and the models that the step moved (reused, not reallocated).
    std::vector<Model*> myBodies;
    std::vector<Joint*> myPreStepJoints;
    // Those of them with rows to set before every step, gathered again when joints or the
    // softness change: a world's ball joints would cost a visit each per step for nothing.
    std::vector<Joint*> myEveryStepJoints;
    unsigned myEveryStepGeneration = ~0u;
    std::vector<Model*> myMoved;
    double myStepSize = 0.01;
    double myEpsilon = 1e-5;
    unsigned mySoftnessGeneration = 0;
    unsigned myWeighedGeneration = ~0u;
    // The largest ratio of a touching body's group's heaviest body to it, in this step.
    double myCarryingRatio = 1.0;
    int myIterations = 0;
    std::map<dxBody*, double> myGroupMasses;
    // The bodies of the groups of jointed bodies of very different masses, which the iterative
    // solver cannot hold together, and the helpers of joints.
    std::vector<dxBody*> myUnevenBodies;
    std::vector<dxBody*> myHelperBodies;
    bool mySolvingExactly = false;
    // Where this universe's own random sequence for the solver stands.
    unsigned long myRandomSeed = 0;
    double myCollisionTime = 0.0;
    double myDynamicsTime = 0.0;
    double myFrameCollisionTime = 0.0;
    double myFrameDynamicsTime = 0.0;
    bool myStepping = false;
    // Contacts made in the step under way, bounded so that a step's solve is.
    int myStepContacts = 0;
};
} // namespace Physics
