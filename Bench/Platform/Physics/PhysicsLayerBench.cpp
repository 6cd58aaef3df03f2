// One scene stepped through the engine's physics layer and through plain library calls with the
// same step, solver and contact settings: 100 boxes dropped on a floor, and a chain of 9 boxes
// hinged end to end hanging from the world and swinging. The ratio benchmark steps both scenes
// in turn and reports the layer's time per step over the plain calls' (the goal: 1.1 or less).
#include "Platform/Physics/Physics.h"

#include "Support/AlternatedSteps.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <memory>
#include <vector>

namespace
{
constexpr double kStep = 0.01;
constexpr int kBoxes = 100;
constexpr int kChainLinks = 9;
constexpr int kIterations = 30;
constexpr double kContactLayer = 0.001;
constexpr int kMaxContacts = 16;
constexpr double kFriction = 0.5;
constexpr double kGravity = -9.81;

// The scene's starting places: a 10 by 10 grid of unit boxes in three layers of height, and the
// chain along x from a hinge to the world at (-1, 8, -10), each link a unit long.
Physics::Vec3 BoxPlace(int i)
{
    return Physics::Vec3{(i % 10) * 1.5 - 7.0, 1.0 + (i % 3) * 1.2, (i / 10) * 1.5 - 7.0};
}

Physics::Vec3 LinkPlace(int i)
{
    return Physics::Vec3{-0.5 + i * 1.0, 8.0, -10.0};
}

Physics::Vec3 HingePlace(int i)
{
    return Physics::Vec3{-1.0 + i * 1.0, 8.0, -10.0};
}

const Physics::Vec3 kHingeAxis{0, 0, 1};

class Touching : public Physics::PairHandler
{
public:
    bool OnContact(Physics::Model&, Physics::Model&, const Physics::Contact*, int) override { return true; }
};

// The scene through the layer.
class LayerScene
{
public:
    LayerScene()
    {
        myUniverse.SetGravity(Physics::Vec3{0, kGravity, 0});
        myUniverse.SetPairHandler(0, 0, &myTouching);
        Physics::ContactParameters contact;
        contact.frictionCoefficient = kFriction;
        myUniverse.SetContactParameters(0, 0, contact);
        myFloorShape = Physics::Shape::MakeBox(Physics::Vec3{100, 2, 100});
        myBoxShape = Physics::Shape::MakeBox(Physics::Vec3{1, 1, 1});
        myLinkShape = Physics::Shape::MakeBox(Physics::Vec3{1, 0.2, 0.2});
        myUniverse.CreateFixedModel(*myFloorShape, Physics::Pose{Physics::Vec3{0, -1, 0}, {}});
        for (int i = 0; i < kBoxes; i++)
            myUniverse.CreateDynamicModel(*myBoxShape, Physics::Pose{BoxPlace(i), {}}, 1.0);
        Physics::Model* previous = nullptr;
        for (int i = 0; i < kChainLinks; i++)
        {
            Physics::Model* link =
                myUniverse.CreateDynamicModel(*myLinkShape, Physics::Pose{LinkPlace(i), {}}, 1.0);
            new Physics::HingeJoint(myUniverse, link, previous, HingePlace(i), kHingeAxis);
            if (previous)
                myUniverse.DisablePair(link, previous);
            previous = link;
        }
    }

    void Step() { myUniverse.Step(kStep); }

private:
    Touching myTouching;
    Physics::Universe myUniverse;
    std::unique_ptr<Physics::Shape> myFloorShape;
    std::unique_ptr<Physics::Shape> myBoxShape;
    std::unique_ptr<Physics::Shape> myLinkShape;
};

// The same scene through plain calls.
class PlainScene
{
public:
    PlainScene()
    {
        dInitODE2(0);
        myWorld = dWorldCreate();
        mySpace = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
        myContacts = dJointGroupCreate(0);
        dWorldSetGravity(myWorld, 0, kGravity, 0);
        dWorldSetQuickStepNumIterations(myWorld, kIterations);
        dWorldSetContactSurfaceLayer(myWorld, kContactLayer);
        dGeomSetPosition(dCreateBox(mySpace, 100, 2, 100), 0, -1, 0);
        for (int i = 0; i < kBoxes; i++)
            MakeBody(BoxPlace(i), 1, 1, 1);
        dBodyID previous = nullptr;
        for (int i = 0; i < kChainLinks; i++)
        {
            dBodyID link = MakeBody(LinkPlace(i), 1, 0.2, 0.2);
            dJointID hinge = dJointCreateHinge(myWorld, nullptr);
            dJointAttach(hinge, link, previous);
            Physics::Vec3 at = HingePlace(i);
            dJointSetHingeAnchor(hinge, at.x, at.y, at.z);
            dJointSetHingeAxis(hinge, kHingeAxis.x, kHingeAxis.y, kHingeAxis.z);
            previous = link;
        }
    }

    ~PlainScene()
    {
        dJointGroupDestroy(myContacts);
        dSpaceDestroy(mySpace);
        dWorldDestroy(myWorld);
    }

    void Step()
    {
        dSpaceCollide(mySpace, this, &PlainScene::Near);
        dWorldQuickStep(myWorld, kStep);
        dJointGroupEmpty(myContacts);
    }

private:
    dBodyID MakeBody(const Physics::Vec3& at, double x, double y, double z)
    {
        dBodyID body = dBodyCreate(myWorld);
        dMass mass;
        dMassSetBox(&mass, 1.0, x, y, z);
        dBodySetMass(body, &mass);
        dBodySetPosition(body, at.x, at.y, at.z);
        dGeomSetBody(dCreateBox(mySpace, x, y, z), body);
        return body;
    }

    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* scene = static_cast<PlainScene*>(data);
        dBodyID bodyA = dGeomGetBody(a);
        dBodyID bodyB = dGeomGetBody(b);
        if (bodyA && bodyB && dAreConnected(bodyA, bodyB))
            return;
        dContactGeom found[kMaxContacts];
        int count = dCollide(a, b, kMaxContacts, found, sizeof(dContactGeom));
        dContact contact{};
        contact.surface.mode = dContactApprox1;
        contact.surface.mu = kFriction;
        for (int i = 0; i < count; i++)
        {
            contact.geom = found[i];
            dJointAttach(dJointCreateContact(scene->myWorld, scene->myContacts, &contact), bodyA, bodyB);
        }
    }

    dWorldID myWorld;
    dSpaceID mySpace;
    dJointGroupID myContacts;
};

template <class Scene>
void BM_SceneStep(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.Step();
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(BM_SceneStep, LayerScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SceneStep, PlainScene)->Unit(benchmark::kMicrosecond);

// Both in turn, so that both see the same machine at the same time.
void BM_LayerOverPlain(benchmark::State& state)
{
    LayerScene layer;
    PlainScene plain;
    BenchSupport::StepInTurn(state, layer, plain);
}

BENCHMARK(BM_LayerOverPlain)->Iterations(2000)->Unit(benchmark::kMillisecond);
} // namespace
