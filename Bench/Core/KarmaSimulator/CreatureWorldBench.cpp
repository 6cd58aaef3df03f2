// A creature world stepped through the engine's simulator and through plain library calls that
// build the same bodies, joints and contacts on their own: 10, 50 or 100 creatures of the default
// content's quadruped's parts (a hull torso of 1.6 by 0.4 by 0.9 and four hull legs of 0.25 by
// 0.9 by 0.25, here hanging straight down, on powered cardans: a ball joint and an angular drive),
// in rows of ten three units apart as the creature benchmark grows them, standing on a fixed box
// and treading with their drives, as a world steps them (0.005 s, gravity 150). The plain calls
// give the parts the same shapes in two ways: as trimeshes of the boxes' faces, and as ODE boxes,
// which is what a user of ODE writes for box-shaped parts. The ratio benchmarks step the
// simulator and one of the plain worlds in turn and report the simulator's time per step over
// the plain calls' (the goal: 1.2 or less against box parts).
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include "Support/AlternatedSteps.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kStep = 0.005;
constexpr double kGravity = -150.0;
constexpr double kSoftness = 0.01;
// The simulator scales its softness by the mass a row holds, so that joints hold alike at every
// mass; the plain calls hold them as a user of the library would, with its default softness.
constexpr double kPlainSoftness = 1e-5;
constexpr double kCorrection = 0.5;
constexpr int kLegs = 4;
constexpr int kRow = 10;
constexpr float kSpacing = 3.0f;
// What the simulator gives every contact and constraint, set the same way by hand.
constexpr int kIterations = 30;
constexpr double kContactLayer = 0.001;
constexpr double kMaxCorrectingVelocity = 2.0;
constexpr double kContactSoftness = 1e-6;
constexpr int kMaxContacts = 16;
constexpr double kFrictionCoefficient = 0.5;
constexpr double kRestitution = 0.3;
constexpr double kBounceVelocity = 0.5;

const Vector kTorso(1.6f, 0.4f, 0.9f);
const Vector kLeg(0.25f, 0.9f, 0.25f);

Vector CreatureAt(int c)
{
    return Vector(static_cast<float>(c % kRow) * kSpacing, 1.12f, static_cast<float>(c / kRow) * kSpacing);
}

// Legs under the torso's corners; each hangs from a joint at its top.
Vector LegOffset(int leg)
{
    return Vector(leg % 2 ? 0.65f : -0.65f, -0.66f, leg / 2 ? 0.3f : -0.3f);
}

// The drive angles of leg l of creature c at step n: a slow tread, small enough that the plain
// calls' drive, which turns a leg to the angle asked within a step, keeps the creatures on their
// feet as the simulator's rate-limited drive does (a wider one topples the plain creatures, and
// a world of creatures lying down is no like-for-like peer).
void Tread(int c, int leg, long n, float& x, float& y)
{
    double phase = n * kStep * 4.0 + c * 0.7 + leg * 1.6;
    x = static_cast<float>(0.15 * std::sin(phase));
    y = static_cast<float>(0.08 * std::cos(phase));
}

std::vector<Vector> Corners(const Vector& size)
{
    std::vector<Vector> corners;
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f})
                corners.emplace_back(x * size.x, y * size.y, z * size.z);
    return corners;
}

// The creatures through the simulator.
class LayerWorld
{
public:
    explicit LayerWorld(int creatures) : myCreatures(creatures)
    {
        mySimulator.SetGravity(Vector(0, static_cast<float>(kGravity), 0));
        mySimulator.SetEpsilon(static_cast<float>(kSoftness));
        mySimulator.SetGamma(static_cast<float>(kCorrection));
        double density = 1.0;
        myFloor = GCPtr<Body>(new Body(&mySimulator, false, Vector(200, 2, 200), Vector(0, -1, 0), Quatn(),
                                       kGeometryBox, density));
        for (int c = 0; c < creatures; c++)
        {
            Vector at = CreatureAt(c);
            GCPtr<Body> torso(
                new Body(&mySimulator, true, Vector(1, 1, 1), at, Quatn(), Corners(kTorso), density));
            myBodies.push_back(torso);
            for (int leg = 0; leg < kLegs; leg++)
            {
                GCPtr<Body> limb(new Body(&mySimulator, true, Vector(1, 1, 1), at + LegOffset(leg), Quatn(),
                                          Corners(kLeg), density));
                limb->DisableContactWith(GCPtr<ContactObject>(torso));
                myBodies.push_back(limb);
                // The joint at the leg's top, given in the torso's frame.
                Vector top = LegOffset(leg) + Vector(0, 0.5f * kLeg.y, 0);
                myCardans.emplace_back(new Cardan(&mySimulator, limb, torso, top.x, top.y, top.z, true));
            }
        }
    }

    void Step()
    {
        for (std::size_t k = 0; k < myCardans.size(); k++)
        {
            float x;
            float y;
            Tread(static_cast<int>(k / kLegs), static_cast<int>(k % kLegs), myStep, x, y);
            myCardans[k]->myXAngle = x;
            myCardans[k]->SetYAngle(y);
        }
        mySimulator.Step(kStep);
        mySimulator.ProcessCallbacks();
        myStep++;
    }

    // The torsos' mean height, to tell that both worlds stand alike.
    double TorsoHeight()
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < myBodies.size(); k += kLegs + 1)
            sum += myBodies[k]->GetPosition().y;
        return sum / myCreatures;
    }

private:
    int myCreatures;
    KarmaSimulator mySimulator;
    GCPtr<Body> myFloor;
    std::vector<GCPtr<Body>> myBodies;
    std::vector<GCPtr<Cardan>> myCardans;
    long myStep = 0;
};

// How the plain calls give the parts their shapes.
enum class Parts
{
    Trimeshes,
    Boxes
};

// The same creatures through plain calls.
class PlainWorld
{
public:
    explicit PlainWorld(int creatures, Parts parts = Parts::Trimeshes) : myParts(parts)
    {
        dInitODE2(0);
        myWorld = dWorldCreate();
        mySpace = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
        myContacts = dJointGroupCreate(0);
        dWorldSetGravity(myWorld, 0, kGravity, 0);
        dWorldSetCFM(myWorld, kPlainSoftness);
        dWorldSetERP(myWorld, kCorrection);
        dWorldSetQuickStepNumIterations(myWorld, kIterations);
        dWorldSetContactSurfaceLayer(myWorld, kContactLayer);
        dWorldSetContactMaxCorrectingVel(myWorld, kMaxCorrectingVelocity);
        dGeomSetPosition(dCreateBox(mySpace, 200, 2, 200), 0, -1, 0);
        myTorsoMesh = MakeBoxMesh(kTorso);
        myLegMesh = MakeBoxMesh(kLeg);
        for (int c = 0; c < creatures; c++)
        {
            Vector at = CreatureAt(c);
            dBodyID torso = MakeBody(at, kTorso, myTorsoMesh);
            for (int leg = 0; leg < kLegs; leg++)
            {
                dBodyID limb = MakeBody(at + LegOffset(leg), kLeg, myLegMesh);
                Vector top = at + LegOffset(leg) + Vector(0, 0.5f * kLeg.y, 0);
                dJointID ball = dJointCreateBall(myWorld, nullptr);
                dJointAttach(ball, limb, torso);
                dJointSetBallAnchor(ball, top.x, top.y, top.z);
                dJointID drive = dJointCreateAMotor(myWorld, nullptr);
                dJointAttach(drive, limb, torso);
                dJointSetAMotorMode(drive, dAMotorUser);
                dJointSetAMotorNumAxes(drive, 3);
                myDrives.push_back(Drive{limb, torso, drive});
            }
        }
    }

    ~PlainWorld()
    {
        dJointGroupDestroy(myContacts);
        dSpaceDestroy(mySpace);
        dWorldDestroy(myWorld);
        for (dTriMeshDataID mesh : {myTorsoMesh.data, myLegMesh.data})
            dGeomTriMeshDataDestroy(mesh);
    }

    void Step()
    {
        for (std::size_t k = 0; k < myDrives.size(); k++)
        {
            float x;
            float y;
            Tread(static_cast<int>(k / kLegs), static_cast<int>(k % kLegs), myStep, x, y);
            Hold(myDrives[k], x, y);
        }
        dSpaceCollide(mySpace, this, &PlainWorld::Near);
        dWorldQuickStep(myWorld, kStep);
        dJointGroupEmpty(myContacts);
        myStep++;
    }

    double TorsoHeight()
    {
        double sum = 0.0;
        for (const Drive& drive : myDrives)
            sum += dBodyGetPosition(drive.torso)[1];
        return sum / static_cast<double>(myDrives.size());
    }

private:
    struct Mesh
    {
        std::vector<dReal> vertices;
        std::vector<dTriIndex> indices;
        dTriMeshDataID data = nullptr;
    };

    struct Drive
    {
        dBodyID limb;
        dBodyID torso;
        dJointID motor;
    };

    static Mesh MakeBoxMesh(const Vector& size)
    {
        Mesh mesh;
        for (const Vector& corner : Corners(size))
            mesh.vertices.insert(mesh.vertices.end(), {corner.x, corner.y, corner.z});
        // Corner k has x = bit 2, y = bit 1, z = bit 0; two triangles per face, wound outwards.
        mesh.indices = {4, 6, 7, 4, 7, 5, 0, 1, 3, 0, 3, 2, 2, 3, 7, 2, 7, 6,
                        0, 4, 5, 0, 5, 1, 1, 5, 7, 1, 7, 3, 0, 2, 6, 0, 6, 4};
        mesh.data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildDouble(mesh.data, mesh.vertices.data(), 3 * sizeof(dReal), 8,
                                    mesh.indices.data(), static_cast<int>(mesh.indices.size()),
                                    3 * sizeof(dTriIndex));
        dGeomTriMeshDataPreprocess2(mesh.data, 1U << dTRIDATAPREPROCESS_BUILD_FACE_ANGLES, nullptr);
        return mesh;
    }

    dBodyID MakeBody(const Vector& at, const Vector& size, const Mesh& mesh)
    {
        dBodyID body = dBodyCreate(myWorld);
        dMass mass;
        dMassSetBox(&mass, 1.0, size.x, size.y, size.z);
        dBodySetMass(body, &mass);
        dBodySetPosition(body, at.x, at.y, at.z);
        dGeomID geom = myParts == Parts::Boxes
                           ? dCreateBox(mySpace, size.x, size.y, size.z)
                           : dCreateTriMesh(mySpace, mesh.data, nullptr, nullptr, nullptr);
        dGeomSetBody(geom, body);
        return body;
    }

    // Turns the leg's frame, taken as the torso's turned by x about X and then by y about Y,
    // towards the leg's actual frame: the hard drive's three rows at the world's rates.
    void Hold(const Drive& drive, float x, float y)
    {
        const dReal* torso = dBodyGetRotation(drive.torso);
        const dReal* limb = dBodyGetRotation(drive.limb);
        double cx = std::cos(x);
        double sx = std::sin(x);
        double cy = std::cos(y);
        double sy = std::sin(y);
        // The wanted leg axes in the torso's frame: columns of Rx(x) * Ry(y).
        const double wanted[3][3] = {{cy, sx * sy, -cx * sy}, {0.0, cx, sx}, {sy, -sx * cy, cx * cy}};
        double error[3] = {0.0, 0.0, 0.0};
        for (int axis = 0; axis < 3; axis++)
        {
            double target[3];
            double actual[3];
            for (int r = 0; r < 3; r++)
            {
                target[r] = torso[r * 4] * wanted[axis][0] + torso[r * 4 + 1] * wanted[axis][1] +
                            torso[r * 4 + 2] * wanted[axis][2];
                actual[r] = limb[r * 4 + axis];
            }
            // actual x target, summed over the axes: the turn that carries the leg onto the target.
            error[0] += 0.5 * (actual[1] * target[2] - actual[2] * target[1]);
            error[1] += 0.5 * (actual[2] * target[0] - actual[0] * target[2]);
            error[2] += 0.5 * (actual[0] * target[1] - actual[1] * target[0]);
        }
        static const int velocity[3] = {dParamVel, dParamVel2, dParamVel3};
        static const int force[3] = {dParamFMax, dParamFMax2, dParamFMax3};
        static const int softness[3] = {dParamCFM, dParamCFM2, dParamCFM3};
        for (int i = 0; i < 3; i++)
        {
            dJointSetAMotorAxis(drive.motor, i, 0, i == 0, i == 1, i == 2);
            dJointSetAMotorParam(drive.motor, velocity[i], kCorrection / kStep * error[i]);
            dJointSetAMotorParam(drive.motor, force[i], dInfinity);
            dJointSetAMotorParam(drive.motor, softness[i], kPlainSoftness);
        }
    }

    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* world = static_cast<PlainWorld*>(data);
        dBodyID bodyA = dGeomGetBody(a);
        dBodyID bodyB = dGeomGetBody(b);
        if (bodyA && bodyB && dAreConnected(bodyA, bodyB))
            return;
        dContactGeom found[kMaxContacts];
        int count = dCollide(a, b, kMaxContacts, found, sizeof(dContactGeom));
        dContact contact{};
        contact.surface.mode = dContactApprox1 | dContactBounce | dContactSoftCFM;
        contact.surface.mu = kFrictionCoefficient;
        contact.surface.bounce = kRestitution;
        contact.surface.bounce_vel = kBounceVelocity;
        contact.surface.soft_cfm = kContactSoftness;
        for (int i = 0; i < count; i++)
        {
            contact.geom = found[i];
            dJointAttach(dJointCreateContact(world->myWorld, world->myContacts, &contact), bodyA, bodyB);
        }
    }

    Parts myParts;
    dWorldID myWorld;
    dSpaceID mySpace;
    dJointGroupID myContacts;
    Mesh myTorsoMesh;
    Mesh myLegMesh;
    std::vector<Drive> myDrives;
    long myStep = 0;
};

// The plain calls with ODE boxes for parts.
class PlainBoxWorld : public PlainWorld
{
public:
    explicit PlainBoxWorld(int creatures) : PlainWorld(creatures, Parts::Boxes) {}
};

template <class World>
void BM_CreatureWorldStep(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        world.Step();
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["torso y"] = world.TorsoHeight();
}

BENCHMARK_TEMPLATE(BM_CreatureWorldStep, LayerWorld)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CreatureWorldStep, PlainWorld)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CreatureWorldStep, PlainBoxWorld)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

// Both in turn, so that both see the same machine at the same time.
template <class Plain>
void BM_CreatureLayerOver(benchmark::State& state)
{
    LayerWorld layer(static_cast<int>(state.range(0)));
    Plain plain(static_cast<int>(state.range(0)));
    BenchSupport::StepInTurn(state, layer, plain);
    state.counters["layer torso y"] = layer.TorsoHeight();
    state.counters["plain torso y"] = plain.TorsoHeight();
}

void BM_CreatureLayerOverPlain(benchmark::State& state)
{
    BM_CreatureLayerOver<PlainWorld>(state);
}

void BM_CreatureLayerOverPlainBoxes(benchmark::State& state)
{
    BM_CreatureLayerOver<PlainBoxWorld>(state);
}

// The simulated seconds per second of each follow from its time per step: 0.005 s over it.
BENCHMARK(BM_CreatureLayerOverPlain)->Arg(10)->Arg(100)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatureLayerOverPlainBoxes)->Arg(10)->Arg(100)->Iterations(2000)->Unit(benchmark::kMillisecond);
} // namespace
