#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsFailure.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace Physics
{
namespace
{
// Contact points kept per pair of geoms.
constexpr int kMaxContacts = 16;
// Each contact is a row of the solver's, which visits every row on each of its iterations: a pile
// of touching bodies (a body grown with hundreds of children crowded at one place) would make a
// step of millions of rows. Past this many in one step, the pairs left make no contact until the
// next step, which the scene's own worlds never come near.
constexpr int kMaxContactsPerStep = 4096;
constexpr int kSolverIterations = 30;
// A group of jointed bodies whose heaviest outweighs a touching one more than this many times
// gets more solver iterations, in proportion, up to this many times the usual count.
constexpr double kRatioPerIterations = 20.0;
constexpr double kMostIterationsFactor = 10.0;
// A group of jointed bodies whose heaviest outweighs its lightest more than this many times is
// solved exactly (by the library's direct solver, whose cost grows with the cube of a group's
// rows), with what it touches, when that is at most so many bodies and contacts.
constexpr double kUnevenGroupRatio = 20.0;
constexpr std::size_t kMostBodiesSolvedExactly = 64;
constexpr int kMostContactsSolvedExactly = 256;
// The parts of a step such a group is solved in.
constexpr int kExactSubsteps = 4;
constexpr double kContactLayer = 0.001;
constexpr double kBounceVelocity = 0.5;
// A contact of no configured softness is all but hard: the world's softness, meant for the
// joints, would let a body sink under its weight and swallow its bounce. Like every softness
// it holds for unit mass and is scaled to the bodies that touch.
constexpr double kHardContactSoftness = 1e-6;
// The exact solver finds no solution for a body resting on several contacts at once (a box's
// corners on the ground) when they are all but hard, and then pushes it off at random: its
// contacts take this softness, under which a body sinks no more than a thousandth of a unit.
constexpr double kExactContactSoftness = 1e-4;
// A deep first contact (a fast fall ends a step well inside the ground) is pushed out at
// this speed at most, so that the correction never launches the body. A body that holds up
// bodies heavier than itself is pushed out faster, in proportion: the solver's few iterations
// leave such a body a little inside the ground each step, and at the plain limit the load
// would press it through.
constexpr double kMaxCorrectingVelocity = 2.0;
// A contact's normal at least this close to up (its cosine) makes the upper body a load of the
// lower.
constexpr double kResting = 0.5;

MessageHandler ourInfo = nullptr;
MessageHandler ourWarning = nullptr;
MessageHandler ourError = nullptr;
MessageHandler ourDebug = nullptr;

// The physics library's own formats, never outside text.
std::string FormatMessage(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
std::string FormatMessage(const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, arguments);
    return text;
}

void OnMessage(int, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
void OnMessage(int, const char* format, va_list arguments)
{
    std::string text = FormatMessage(format, arguments);
    if (ourWarning)
        ourWarning(text.c_str());
}

// The library aborts when these return, so they never do.
[[noreturn]] void OnError(int, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
[[noreturn]] void OnError(int, const char* format, va_list arguments)
{
    std::string text = FormatMessage(format, arguments);
    if (ourError)
        ourError(text.c_str());
    Physics::Fail("Physics error: " + text);
}

[[noreturn]] void OnDebug(int, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
[[noreturn]] void OnDebug(int, const char* format, va_list arguments)
{
    std::string text = FormatMessage(format, arguments);
    if (ourDebug)
        ourDebug(text.c_str());
    Physics::Fail("Physics error: " + text);
}

void InitialiseLibrary()
{
    static bool ourInitialised = false;
    if (ourInitialised)
        return;
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    dSetErrorHandler(&OnError);
    dSetDebugHandler(&OnDebug);
    dSetMessageHandler(&OnMessage);
    ourInitialised = true;
}

double Seconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void SetSurface(dSurfaceParameters& surface, const ContactParameters& p, double inverseMass, bool exact)
{
    surface = dSurfaceParameters{};
    if (p.type == 0)
    {
        surface.mu = 0.0;
    }
    else
    {
        if (p.model == FrictionModel::Normal)
        {
            surface.mode |= dContactApprox1;
            surface.mu = p.frictionCoefficient;
        }
        else
        {
            surface.mu = p.friction;
        }
        if (p.type == 1)
        {
            surface.mode |= dContactMu2;
            surface.mu2 = 0.0;
        }
    }
    if (p.primarySlip > 0.0)
    {
        surface.mode |= dContactSlip1;
        surface.slip1 = p.primarySlip;
    }
    if (p.secondarySlip > 0.0)
    {
        surface.mode |= dContactSlip2;
        surface.slip2 = p.secondarySlip;
    }
    if (p.restitution > 0.0)
    {
        surface.mode |= dContactBounce;
        surface.bounce = std::min(p.restitution, 1.0);
        surface.bounce_vel = kBounceVelocity;
    }
    surface.mode |= dContactSoftCFM;
    double softness = p.softness > 0.0 ? p.softness : kHardContactSoftness;
    if (exact)
        softness = std::max(softness, kExactContactSoftness);
    surface.soft_cfm = softness * inverseMass;
}

std::pair<int, int> Unordered(int a, int b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

Model* ModelOf(dGeomID geom)
{
    return static_cast<Model*>(dGeomGetData(geom));
}

struct NearContext
{
    const Model* myModel;
    std::vector<Model*>* myResult;
};

struct RayContext
{
    dGeomID myRay;
    double myBest;
};
} // namespace

double InverseMass(dBodyID body)
{
    if (!body || dBodyIsKinematic(body))
        return 0.0;
    dMass m;
    dBodyGetMass(body, &m);
    return m.mass > 0.0 ? 1.0 / m.mass : 0.0;
}

void Universe::SetMessageHandlers(MessageHandler info, MessageHandler warning, MessageHandler error,
                                  MessageHandler debug)
{
    ourInfo = info;
    ourWarning = warning;
    ourError = error;
    ourDebug = debug;
}

Universe::Universe()
{
    InitialiseLibrary();
    myWorld = dWorldCreate();
    // Sweep and prune along x, then z, then y (up): bodies spread over a ground sort apart
    // on the first two axes, and its pair search allocates nothing per step, unlike the
    // hash space's.
    mySpace = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
    myContacts = dJointGroupCreate(0);
    dWorldSetQuickStepNumIterations(myWorld, kSolverIterations);
    dWorldSetContactSurfaceLayer(myWorld, kContactLayer);
    // The limit is applied per contact (Collide), through the depth the solver sees.
    dWorldSetContactMaxCorrectingVel(myWorld, dInfinity);
    dWorldSetCFM(myWorld, std::min(myEpsilon, kLibraryRowSoftness));
    if (ourInfo)
        ourInfo("Physics: universe created");
}

Universe::~Universe()
{
    while (!myJoints.empty())
        delete *myJoints.begin();
    while (!myModels.empty())
        delete *myModels.begin();
    dJointGroupDestroy(myContacts);
    dSpaceDestroy(mySpace);
    dWorldDestroy(myWorld);
}

void Universe::SetGravity(const Vec3& gravity)
{
    dWorldSetGravity(myWorld, gravity.x, gravity.y, gravity.z);
}

Vec3 Universe::GetGravity() const
{
    dVector3 g;
    dWorldGetGravity(myWorld, g);
    return Vec3{g[0], g[1], g[2]};
}

void Universe::SetEpsilon(double epsilon)
{
    if (!(epsilon >= 0.0) || !std::isfinite(epsilon))
        Physics::Fail("Physics: the constraint softness must be a number of 0 or more, got %g", epsilon);
    myEpsilon = epsilon;
    dWorldSetCFM(myWorld, std::min(epsilon, kLibraryRowSoftness));
    SoftnessChanged();
}

void Universe::SetGamma(double gamma)
{
    if (!(gamma >= 0.0 && gamma <= 1.0))
        Physics::Fail("Physics: the error correction must lie in [0, 1], got %g", gamma);
    dWorldSetERP(myWorld, gamma);
}

double Universe::GetEpsilon() const
{
    return myEpsilon;
}

double Universe::GetGamma() const
{
    return dWorldGetERP(myWorld);
}

void Universe::Step(double h)
{
    if (!(h > 0.0) || !std::isfinite(h))
        return;
    myStepSize = h;
    // The bodies of a world mostly share their dampings: each factor is worked out once.
    double linearDamping = 0.0;
    double linearFactor = 1.0;
    double angularDamping = 0.0;
    double angularFactor = 1.0;
    for (Model* model : myBodies)
    {
        if (!(model->myLinearDamping > 0.0) && !(model->myAngularDamping > 0.0))
            continue;
        if (!dBodyIsEnabled(model->myBody))
            continue;
        if (model->myLinearDamping > 0.0)
        {
            if (model->myLinearDamping != linearDamping)
            {
                linearDamping = model->myLinearDamping;
                linearFactor = std::exp(-linearDamping * h);
            }
            const dReal* v = dBodyGetLinearVel(model->myBody);
            double f = linearFactor;
            dBodySetLinearVel(model->myBody, v[0] * f, v[1] * f, v[2] * f);
        }
        if (model->myAngularDamping > 0.0)
        {
            if (model->myAngularDamping != angularDamping)
            {
                angularDamping = model->myAngularDamping;
                angularFactor = std::exp(-angularDamping * h);
            }
            const dReal* w = dBodyGetAngularVel(model->myBody);
            double f = angularFactor;
            dBodySetAngularVel(model->myBody, w[0] * f, w[1] * f, w[2] * f);
        }
    }
    WeighGroups();
    if (myEveryStepGeneration != mySoftnessGeneration)
    {
        myEveryStepGeneration = mySoftnessGeneration;
        myEveryStepJoints.clear();
        for (Joint* joint : myPreStepJoints)
        {
            if (joint->mySoftnessGeneration != mySoftnessGeneration)
                joint->RefreshSoftness();
            if (joint->myStepsEveryStep)
                myEveryStepJoints.push_back(joint);
        }
    }
    for (Joint* joint : myEveryStepJoints)
    {
        if (joint->myEnabled)
            joint->PreStep(h);
    }
    struct Guard
    {
        bool& myFlag;
        dJointGroupID myGroup;
        ~Guard()
        {
            myFlag = false;
            dJointGroupEmpty(myGroup);
        }
    } guard{myStepping, myContacts};
    myStepping = true;
    // The library draws the order in which its solver visits the constraints from one random
    // sequence for the whole program; each universe keeps a sequence of its own, so that a
    // world steps alike whatever other worlds exist or stepped before it.
    dRandSetSeed(myRandomSeed);
    double t0 = Seconds();
    // Whether a group is solved exactly is known before the contacts are made: the exact solver
    // needs them a little softer (in the whole world, as the islands are known only after), and
    // no faster push out of the ground for a body of the group that holds up a heavier one.
    mySolvingExactly = !myUnevenBodies.empty();
    myStepContacts = 0;
    myCarryingRatio = 1.0;
    dSpaceCollide(mySpace, this, &Universe::NearCallback);
    // The solver's iterations carry a load through a group of jointed bodies in about as many
    // turns as the group's heaviest body outweighs the lightest that touches something, over
    // twenty: a world of bodies alike, or of creatures as grown, keeps the usual count, and one
    // whose light legs stand a far heavier body on the ground gets the turns it needs (up to ten
    // times as many) to hold it up.
    // Bodies that touch nothing (sensors, the helpers of joints) carry no load and count for
    // nothing.
    int iterations = static_cast<int>(
        kSolverIterations * std::clamp(myCarryingRatio / kRatioPerIterations, 1.0, kMostIterationsFactor));
    if (iterations != myIterations)
    {
        myIterations = iterations;
        dWorldSetQuickStepNumIterations(myWorld, iterations);
    }
    double t1 = Seconds();
    // The iterative solver's turns carry a load along a chain, but do not hold a light body
    // between heavy ones together: a level chain of a heavy, a light and a heavy link pulls
    // apart at the light one, and the correction that joins it again gains energy each swing.
    // Such a group is solved exactly, with the bodies it touches; the others as usual.
    if (mySolvingExactly)
        StepExactlyApart(h);
    else
        dWorldQuickStep(myWorld, h);
    double t2 = Seconds();
    myRandomSeed = dRandGetSeed();
    myCollisionTime += t1 - t0;
    myDynamicsTime += t2 - t1;
    NotifyMoved();
}

// The bodies reached from the uneven groups through joints and contacts make the islands that the
// exact solver steps, while the rest are put to sleep; then the rest step by the iterative
// solver while those sleep. Islands too big for the exact solver are stepped as usual.
void Universe::StepExactlyApart(double h)
{
    std::set<dBodyID> exact;
    std::vector<dBodyID> open;
    for (dBodyID body : myUnevenBodies)
    {
        if (dBodyIsEnabled(body) && exact.insert(body).second)
            open.push_back(body);
    }
    int rows = 0;
    while (!open.empty() && exact.size() <= kMostBodiesSolvedExactly && rows <= kMostContactsSolvedExactly)
    {
        dBodyID body = open.back();
        open.pop_back();
        for (int i = 0; i < dBodyGetNumJoints(body); i++)
        {
            dJointID joint = dBodyGetJoint(body, i);
            if (!dJointIsEnabled(joint))
                continue;
            if (dJointGetType(joint) == dJointTypeContact)
                rows++;
            for (int side = 0; side < 2; side++)
            {
                dBodyID other = dJointGetBody(joint, side);
                if (other && dBodyIsEnabled(other) && !dBodyIsKinematic(other) && exact.insert(other).second)
                    open.push_back(other);
            }
        }
    }
    if (!open.empty() || exact.size() > kMostBodiesSolvedExactly || rows > kMostContactsSolvedExactly)
    {
        dWorldQuickStep(myWorld, h);
        return;
    }
    std::vector<dBodyID> rest;
    for (Model* model : myBodies)
    {
        dBodyID body = model->myBody;
        if (dBodyIsEnabled(body) && !exact.count(body))
            rest.push_back(body);
    }
    for (dBodyID body : myHelperBodies)
    {
        if (dBodyIsEnabled(body) && !exact.count(body))
            rest.push_back(body);
    }
    for (dBodyID body : rest)
        dBodyDisable(body);
    StepExactly(exact, h);
    for (dBodyID body : exact)
        dBodyDisable(body);
    for (dBodyID body : rest)
        dBodyEnable(body);
    if (!rest.empty())
        dWorldQuickStep(myWorld, h);
    for (dBodyID body : exact)
        dBodyEnable(body);
}

// In one exact step a light link that heavy ones whip round swings so far that the correction of
// its joints' error pushes it on faster each swing, and the chain gains energy without end; the
// library's own exact step does the same on the same chain. In quarter steps it holds. Each
// quarter corrects a quarter of the error fraction, so that every soft row keeps the stiffness it
// has at the whole step and the contacts, found once at the step's start, are pushed out no
// further than in one step; the joints whose rows follow the bodies take them again for each
// quarter.
void Universe::StepExactly(const std::set<dBodyID>& island, double h)
{
    std::vector<Joint*> following;
    for (Joint* joint : myEveryStepJoints)
    {
        if (!joint->myEnabled)
            continue;
        dBodyID first = joint->FirstBody();
        dBodyID second = joint->SecondBody();
        if ((first && island.count(first)) || (second && island.count(second)))
            following.push_back(joint);
    }
    double erp = dWorldGetERP(myWorld);
    double quarter = h / kExactSubsteps;
    dWorldSetERP(myWorld, erp / kExactSubsteps);
    for (int i = 0; i < kExactSubsteps; i++)
    {
        for (Joint* joint : following)
            joint->PreStep(quarter);
        dWorldStep(myWorld, quarter);
    }
    dWorldSetERP(myWorld, erp);
}

double Universe::GroupMass(dBodyID body)
{
    if (!body || dBodyIsKinematic(body))
        return 0.0;
    WeighGroups();
    auto found = myGroupMasses.find(body);
    if (found != myGroupMasses.end())
        return found->second;
    dMass m;
    dBodyGetMass(body, &m);
    return m.mass;
}

void Universe::WeighGroups()
{
    if (myWeighedGeneration == mySoftnessGeneration)
        return;
    myWeighedGeneration = mySoftnessGeneration;
    {
        // Union-find over the bodies the joints join; kinematic bodies carry nothing on.
        std::map<dBodyID, dBodyID> parent;
        auto root = [&parent](dBodyID b)
        {
            while (parent[b] != b)
                b = parent[b] = parent[parent[b]];
            return b;
        };
        auto add = [&parent](dBodyID b)
        {
            if (b && !dBodyIsKinematic(b))
                parent.emplace(b, b);
        };
        for (const Joint* joint : myJoints)
        {
            for (dJointID row : joint->myJoints)
            {
                dBodyID a = dJointGetBody(row, 0);
                dBodyID b = dJointGetBody(row, 1);
                add(a);
                add(b);
                if (parent.count(a) && parent.count(b))
                    parent[root(a)] = root(b);
            }
        }
        // The bodies are visited in the order of their addresses, which differs from run to
        // run: each group's masses are summed in the order of their sizes, so that a world
        // steps alike in every run.
        // The helpers of joints are light by design and carry nothing.
        std::set<dBodyID> helpers;
        for (const Joint* joint : myJoints)
            helpers.insert(joint->myHelpers.begin(), joint->myHelpers.end());
        std::map<dBodyID, std::vector<double>> masses;
        std::map<dBodyID, std::vector<double>> carrying;
        for (auto& [b, unused] : parent)
        {
            dMass m;
            dBodyGetMass(b, &m);
            if (!helpers.count(b))
                carrying[root(b)].push_back(m.mass);
        }
        // Only a group held by the world (a chain hung from a fixed holder) is solved exactly: a
        // creature's body and legs, however uneven, stand on the ground by contacts, which the
        // iterative solver with its added turns holds better.
        std::set<dBodyID> held;
        for (const Joint* joint : myJoints)
        {
            for (dJointID row : joint->myJoints)
            {
                // A motor to the world turns a body; it holds up nothing.
                int type = dJointGetType(row);
                if (type == dJointTypeAMotor || type == dJointTypeLMotor)
                    continue;
                dBodyID a = dJointGetBody(row, 0);
                dBodyID b = dJointGetBody(row, 1);
                if (parent.count(a) && !parent.count(b))
                    held.insert(root(a));
                if (parent.count(b) && !parent.count(a))
                    held.insert(root(b));
            }
        }
        std::set<dBodyID> uneven;
        for (auto& [r, list] : carrying)
        {
            auto [lightest, heaviest] = std::minmax_element(list.begin(), list.end());
            if (list.size() > 1 && *heaviest > kUnevenGroupRatio * *lightest && held.count(r))
                uneven.insert(r);
        }
        myUnevenBodies.clear();
        for (auto& [b, unused] : parent)
        {
            if (uneven.count(root(b)))
                myUnevenBodies.push_back(b);
        }
        myHelperBodies.assign(helpers.begin(), helpers.end());
        for (auto& [b, unused] : parent)
        {
            dMass m;
            dBodyGetMass(b, &m);
            masses[root(b)].push_back(m.mass);
        }
        std::map<dBodyID, double> totals;
        for (auto& [r, list] : masses)
        {
            std::sort(list.begin(), list.end());
            double total = 0.0;
            for (double m : list)
                total += m;
            totals[r] = total;
        }
        myGroupMasses.clear();
        for (auto& [b, unused] : parent)
            myGroupMasses[b] = totals[root(b)];
        for (Model* model : myBodies)
        {
            auto found = parent.find(model->myBody);
            model->myGroupHeaviest =
                found == parent.end() ? model->GetMass() : masses[root(model->myBody)].back();
        }
    }
}

// Also hands each body's gathered load on to the next step, in the same walk over the bodies.
void Universe::NotifyMoved()
{
    myMoved.clear();
    for (Model* model : myBodies)
    {
        model->myCarried = model->myCarrying;
        model->myCarrying = 0.0;
        if (model->myMovedHandler && dBodyIsEnabled(model->myBody))
            myMoved.push_back(model);
    }
    for (Model* model : myMoved)
        model->myMovedHandler();
}

void Universe::ForgetBody(Model* model)
{
    Model* last = myBodies.back();
    myBodies[model->myBodyIndex] = last;
    last->myBodyIndex = model->myBodyIndex;
    myBodies.pop_back();
}

void Universe::ForgetPreStep(Joint* joint)
{
    Joint* last = myPreStepJoints.back();
    myPreStepJoints[joint->myPreStepIndex] = last;
    last->myPreStepIndex = joint->myPreStepIndex;
    myPreStepJoints.pop_back();
}

void Universe::StartFrame()
{
    myCollisionTime = 0.0;
    myDynamicsTime = 0.0;
}

void Universe::EndFrame()
{
    myFrameCollisionTime = myCollisionTime;
    myFrameDynamicsTime = myDynamicsTime;
}

double Universe::GetSectionTime(const std::string& section) const
{
    if (section == "Collision")
        return myFrameCollisionTime * 1000.0;
    if (section == "Dynamics")
        return myFrameDynamicsTime * 1000.0;
    return 0.0;
}

int Universe::CreateMaterial()
{
    return myMaterialCount++;
}

void Universe::CheckMaterials(int a, int b) const
{
    if (a < 0 || a >= myMaterialCount || b < 0 || b >= myMaterialCount)
        Physics::Fail("Physics: no material pair (%d, %d); materials are 0 to %d", a, b, myMaterialCount - 1);
}

void Universe::SetPairHandler(int a, int b, PairHandler* handler)
{
    CheckMaterials(a, b);
    if (myHandlers.size() <= static_cast<std::size_t>(a))
        myHandlers.resize(static_cast<std::size_t>(a) + 1);
    std::vector<PairHandler*>& row = myHandlers[static_cast<std::size_t>(a)];
    if (row.size() <= static_cast<std::size_t>(b))
        row.resize(static_cast<std::size_t>(b) + 1, nullptr);
    row[static_cast<std::size_t>(b)] = handler;
}

PairHandler* Universe::GetPairHandler(int a, int b) const
{
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= myHandlers.size())
        return nullptr;
    const std::vector<PairHandler*>& row = myHandlers[static_cast<std::size_t>(a)];
    return static_cast<std::size_t>(b) < row.size() ? row[static_cast<std::size_t>(b)] : nullptr;
}

void Universe::SetContactParameters(int a, int b, const ContactParameters& parameters)
{
    CheckMaterials(a, b);
    auto [low, high] = Unordered(a, b);
    if (myParameterPool.empty() || !(myParameterPool.back() == parameters))
        myParameterPool.push_back(parameters);
    if (myParameterIndices.size() <= static_cast<std::size_t>(high))
        myParameterIndices.resize(static_cast<std::size_t>(high) + 1);
    std::vector<int>& row = myParameterIndices[static_cast<std::size_t>(high)];
    if (row.size() <= static_cast<std::size_t>(low))
        row.resize(static_cast<std::size_t>(low) + 1, -1);
    row[static_cast<std::size_t>(low)] = static_cast<int>(myParameterPool.size()) - 1;
}

const ContactParameters* Universe::GetContactParameters(int a, int b) const
{
    if (a < 0 || b < 0)
        return nullptr;
    auto [low, high] = Unordered(a, b);
    if (static_cast<std::size_t>(high) >= myParameterIndices.size())
        return nullptr;
    const std::vector<int>& row = myParameterIndices[static_cast<std::size_t>(high)];
    if (static_cast<std::size_t>(low) >= row.size() || row[static_cast<std::size_t>(low)] < 0)
        return nullptr;
    return &myParameterPool[static_cast<std::size_t>(row[static_cast<std::size_t>(low)])];
}

Model* Universe::CreateDynamicModel(const Shape& shape, const Pose& pose, double density)
{
    if (!(density > 0.0) || !std::isfinite(density))
        Physics::Fail("Physics: a dynamic body needs a positive density, got %g", density);
    Model* model = new Model(*this, shape, pose, density, true);
    myModels.insert(model);
    model->myBodyIndex = myBodies.size();
    myBodies.push_back(model);
    return model;
}

Model* Universe::CreateFixedModel(const Shape& shape, const Pose& pose)
{
    Model* model = new Model(*this, shape, pose, 0.0, false);
    myModels.insert(model);
    return model;
}

void Universe::DestroyModel(Model* model)
{
    delete model;
}

void Universe::DisablePair(const Model* a, const Model* b)
{
    if (a == b || a->IsPairDisabled(b))
        return;
    a->myDisabledWith.push_back(b);
    b->myDisabledWith.push_back(a);
}

void Universe::DestroyJoint(Joint* joint)
{
    delete joint;
}

void Universe::NearCallback(void* data, dGeomID a, dGeomID b)
{
    static_cast<Universe*>(data)->Collide(a, b);
}

void Universe::Collide(dGeomID a, dGeomID b)
{
    Model* first = ModelOf(a);
    Model* second = ModelOf(b);
    if (!first || !second || first == second || myStepContacts >= kMaxContactsPerStep)
        return;
    // The cheapest refusals first: most pairs the space finds are a body and the parts
    // jointed to it, whose bounds overlap at the joint.
    PairHandler* handler = GetPairHandler(first->myMaterial, second->myMaterial);
    if (!handler)
        return;
    dBodyID bodyA = dGeomGetBody(a);
    dBodyID bodyB = dGeomGetBody(b);
    bool awakeA = bodyA && dBodyIsEnabled(bodyA);
    bool awakeB = bodyB && dBodyIsEnabled(bodyB);
    if (!awakeA && !awakeB)
        return;
    if (first->IsPairDisabled(second))
        return;
    dContactGeom found[kMaxContacts];
    int count =
        FindContacts(a, b, found, std::min(kMaxContacts, kMaxContactsPerStep - myStepContacts), myStepSize);
    if (count <= 0)
        return;
    Contact contacts[kMaxContacts];
    for (int i = 0; i < count; i++)
    {
        contacts[i].position = Vec3{found[i].pos[0], found[i].pos[1], found[i].pos[2]};
        contacts[i].normal = Vec3{found[i].normal[0], found[i].normal[1], found[i].normal[2]};
        contacts[i].separation = -found[i].depth;
    }
    if (!handler->OnContact(*first, *second, contacts, count))
        return;
    const ContactParameters* parameters = GetContactParameters(first->myMaterial, second->myMaterial);
    ContactParameters defaults;
    defaults.frictionCoefficient = 0.5;
    dContact contact{};
    SetSurface(contact.surface, parameters ? *parameters : defaults, InverseMass(bodyA) + InverseMass(bodyB),
               mySolvingExactly);
    // The first model rests on the second when the normal (from the second to the first) points
    // up, and the other way round when it points down.
    Model* upper = nullptr;
    Model* lower = nullptr;
    double up = contacts[0].normal.y * (GetGravity().y < 0.0 ? 1.0 : -1.0);
    if (up > kResting)
    {
        upper = first;
        lower = second;
    }
    else if (up < -kResting)
    {
        upper = second;
        lower = first;
    }
    if (upper && lower && lower->myBody && upper->myBody)
        lower->myCarrying += upper->GetMass() + upper->myCarried;
    for (const Model* model : {first, second})
    {
        if (model->myBody && model->myGroupHeaviest > 0.0)
            myCarryingRatio = std::max(myCarryingRatio, model->myGroupHeaviest / model->GetMass());
    }
    double deepest = DeepestCorrected(lower && lower->myBody ? lower : (first->myBody ? first : second));
    for (int i = 0; i < count; i++)
    {
        contact.geom = found[i];
        contact.geom.depth = std::min(contact.geom.depth, deepest);
        dJointID joint = dJointCreateContact(myWorld, myContacts, &contact);
        dJointAttach(joint, bodyA, bodyB);
    }
    myStepContacts += count;
}

// The deepest contact the solver corrects at full rate: deeper ones are pushed out at the
// limit's speed, scaled for a body by the load it held up in the last step.
double Universe::DeepestCorrected(const Model* body) const
{
    double scale = 1.0;
    if (body && body->myBody &&
        std::find(myUnevenBodies.begin(), myUnevenBodies.end(), body->myBody) == myUnevenBodies.end())
    {
        double mass = body->GetMass();
        if (mass > 0.0 && body->myCarried > mass)
            scale = body->myCarried / mass;
    }
    double erp = dWorldGetERP(myWorld);
    if (!(erp > 0.0))
        return dInfinity;
    return kContactLayer + kMaxCorrectingVelocity * scale * myStepSize / erp;
}

std::vector<Model*> Universe::GetNearModels(const Model& model) const
{
    std::vector<Model*> result;
    NearContext context{&model, &result};
    for (dGeomID geom : model.myGeoms)
    {
        dSpaceCollide2(geom, reinterpret_cast<dGeomID>(mySpace), &context,
                       [](void* data, dGeomID, dGeomID other)
                       {
                           auto* c = static_cast<NearContext*>(data);
                           Model* found = ModelOf(other);
                           if (!found || found == c->myModel)
                               return;
                           if (c->myModel->IsPairDisabled(found))
                               return;
                           if (std::find(c->myResult->begin(), c->myResult->end(), found) ==
                               c->myResult->end())
                               c->myResult->push_back(found);
                       });
    }
    return result;
}

bool Universe::AreTouching(const Model& a, const Model& b) const
{
    for (dGeomID ga : a.myGeoms)
    {
        for (dGeomID gb : b.myGeoms)
        {
            dContactGeom contact;
            if (dCollide(ga, gb, 1, &contact, sizeof(dContactGeom)) > 0)
                return true;
        }
    }
    return false;
}

double Universe::SegmentQuery(const Vec3& from, const Vec3& to) const
{
    Vec3 direction = Sub(to, from);
    double length = Length(direction);
    if (!(length > 0.0) || !std::isfinite(length))
        return -1.0;
    direction = Scale(direction, 1.0 / length);
    dGeomID ray = dCreateRay(nullptr, length);
    dGeomRaySet(ray, from.x, from.y, from.z, direction.x, direction.y, direction.z);
    dGeomRaySetClosestHit(ray, 1);
    RayContext context{ray, std::numeric_limits<double>::infinity()};
    dSpaceCollide2(ray, reinterpret_cast<dGeomID>(mySpace), &context,
                   [](void* data, dGeomID g1, dGeomID g2)
                   {
                       auto* c = static_cast<RayContext*>(data);
                       dGeomID other = g1 == c->myRay ? g2 : g1;
                       dContactGeom contact;
                       if (dCollide(c->myRay, other, 1, &contact, sizeof(dContactGeom)) > 0)
                           c->myBest = std::min(c->myBest, static_cast<double>(contact.depth));
                   });
    dGeomDestroy(ray);
    return std::isfinite(context.myBest) ? context.myBest : -1.0;
}
} // namespace Physics
