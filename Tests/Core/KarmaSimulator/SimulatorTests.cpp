/*
 * Checks the simulator itself: which material pairs get a contact handler, how a step divides and
 * measures time, what ray and overlap queries answer, and what happens to callbacks when objects
 * are deleted. The suites are aliases of one fixture, which supplies mySimulator and the helpers
 * MakeBody and Run, so they differ in name only. Configuration values reach the simulator through
 * a variable store, and the step ratio comes back the same way.
 */
#include "Core/Foundation/Config.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "PhysicsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using PhysicsTesting::SimulatorTest;
using ::testing::HasSubstr;

using SimulatorMaterials = SimulatorTest;

TEST_F(SimulatorMaterials, StartWithTheStaticMaterialThenTheDefaultOne)
{
    // The intrusion material is missing from this list although it exists; material 0 is the
    // default one.
    EXPECT_EQ(mySimulator->GetMaterials(), (std::vector<int>{mySimulator->myStaticMaterial, 0}));
    EXPECT_NE(mySimulator->myIntrusionMaterial, 0);
    EXPECT_NE(mySimulator->myStaticMaterial, 0);
    EXPECT_NE(mySimulator->myIntrusionMaterial, mySimulator->myStaticMaterial);

    Physics::Universe& universe = mySimulator->GetUniverse();
    int intrusion = mySimulator->myIntrusionMaterial;
    int fixed = mySimulator->myStaticMaterial;
    // Objects of the intrusion material ignore each other, and so do static ones. The mixed pairs
    // do have handlers, and the default and static pair is found in either order.
    EXPECT_EQ(universe.GetPairHandler(intrusion, intrusion), nullptr);
    EXPECT_EQ(universe.GetPairHandler(fixed, fixed), nullptr);
    EXPECT_NE(universe.GetPairHandler(0, 0), nullptr);
    EXPECT_NE(universe.GetPairHandler(0, fixed), nullptr);
    EXPECT_NE(universe.GetPairHandler(fixed, 0), nullptr);
    EXPECT_NE(universe.GetPairHandler(intrusion, 0), nullptr);
    EXPECT_NE(universe.GetPairHandler(fixed, intrusion), nullptr);
}

TEST_F(SimulatorMaterials, CapacityAllowsNineHundredNinetySevenCreatedMaterials)
{
    // With the default, static and intrusion materials these make 1000.
    for (int i = 0; i < 997; i++)
        mySimulator->CreateMaterial(true, true, nullptr);
    int before = mySimulator->GetUniverse().GetMaterialCount();
    EXPECT_THAT(Testing::MessageOf([&] { mySimulator->CreateMaterial(true, true, nullptr); }),
                HasSubstr("!exceedMaxMaterials"));
    // The refused call must fail before it adds a material to the universe.
    EXPECT_EQ(mySimulator->GetUniverse().GetMaterialCount(), before);
}

TEST_F(SimulatorMaterials, ExplicitValuesAreNarrowedAndPairedWithEveryRegisteredMaterial)
{
    // The order is friction, coefficient, primary slip, secondary slip, restitution and adhesive
    // force. Each number is exact in single precision, so narrowing to float and widening again
    // gives back the same double.
    const double values[6] = {1.5, 0.25, 0.125, 0.0625, 0.75, 3.0};
    int material = mySimulator->CreateMaterial(true, false, values);
    Physics::Universe& universe = mySimulator->GetUniverse();
    // The new material is in the list itself, because two objects that share it must collide as
    // well.
    for (int other : {material, 0, mySimulator->myStaticMaterial})
    {
        const Physics::ContactParameters* parameters = universe.GetContactParameters(material, other);
        ASSERT_NE(parameters, nullptr) << other;
        EXPECT_EQ(parameters->type, 2);
        EXPECT_EQ(parameters->model, Physics::FrictionModel::Normal);
        EXPECT_DOUBLE_EQ(parameters->friction, 1.5);
        EXPECT_DOUBLE_EQ(parameters->frictionCoefficient, 0.25);
        EXPECT_DOUBLE_EQ(parameters->primarySlip, 0.125);
        EXPECT_DOUBLE_EQ(parameters->secondarySlip, 0.0625);
        EXPECT_DOUBLE_EQ(parameters->restitution, 0.75);
        EXPECT_DOUBLE_EQ(parameters->maxAdhesiveForce, 3.0);
        EXPECT_NE(universe.GetPairHandler(other, material), nullptr);
    }
    // Not intrusive: intrusion objects pass it unnoticed.
    EXPECT_EQ(universe.GetPairHandler(mySimulator->myIntrusionMaterial, material), nullptr);

    // Without parameters the material is not paired with anything.
    int bare = mySimulator->CreateMaterial(false, true, nullptr);
    // The first flag decides this, not the null values: materials made with true and null do get a
    // handler, as the next test shows. The second flag works separately and still pairs the
    // material with the intrusion one.
    EXPECT_EQ(universe.GetContactParameters(bare, 0), nullptr);
    // The static, default and first created materials are registered; the bare one is not.
    EXPECT_EQ(mySimulator->GetMaterials().size(), 3u);
    EXPECT_NE(universe.GetPairHandler(mySimulator->myIntrusionMaterial, bare), nullptr);
}

TEST_F(SimulatorMaterials, DisabledPairLetsObjectsPassThroughEachOther)
{
    int a = mySimulator->CreateMaterial(true, false, nullptr);
    int b = mySimulator->CreateMaterial(true, false, nullptr);
    mySimulator->DisableMaterialPair(a, b);
    EXPECT_EQ(mySimulator->GetUniverse().GetPairHandler(a, b), nullptr);
    EXPECT_EQ(mySimulator->GetUniverse().GetPairHandler(b, a), nullptr);
    // Only the named pair is switched off, in both orders; objects of material a still collide
    // among themselves.
    EXPECT_NE(mySimulator->GetUniverse().GetPairHandler(a, a), nullptr);

    // The box top lies at 0.5, so a sphere that collided would rest with its centre at 1. A centre
    // below -1 shows that it went through.
    GCPtr<Body> lower = MakeBody(false, kGeometryBox, Vector(4, 1, 4), Vector(0, 0, 0));
    lower->SetMaterial(a);
    GCPtr<Body> upper = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 2, 0));
    upper->SetMaterial(b);
    Run(100);
    EXPECT_LT(upper->GetPosition().y, -1.0f);
}

// The contact parameters read from the configuration: only single-precision variables count.
struct ParameterCase
{
    const char* name;
    std::function<void(Config::VariablesInterface&)> set;
    double expected;
    // A pointer to member lets one loop check a different field for each case.
    double Physics::ContactParameters::*field;
};

TEST_F(SimulatorMaterials, ConfiguredParametersAreReadOnlyFromFloatVariables)
{
    // A friction of 200 and a coefficient of 0.5 are the values without configuration. The double
    // variable leaves the 200 in place, while the same number as a float replaces it.
    const ParameterCase cases[] = {
        {"absent", [](Config::VariablesInterface&) {}, 200.0, &Physics::ContactParameters::friction},
        {"double friction",
         [](Config::VariablesInterface& c)
         { c.SetVariable("Friction", VariantMap::NonVariant<double>(7.0)); },
         200.0, &Physics::ContactParameters::friction},
        {"float friction",
         [](Config::VariablesInterface& c)
         { c.SetVariable("Friction", VariantMap::NonVariant<float>(7.0f)); },
         7.0, &Physics::ContactParameters::friction},
        {"float restitution",
         [](Config::VariablesInterface& c)
         { c.SetVariable("Restitution", VariantMap::NonVariant<float>(0.5f)); },
         0.5, &Physics::ContactParameters::restitution},
        {"default coefficient", [](Config::VariablesInterface&) {}, 0.5,
         &Physics::ContactParameters::frictionCoefficient},
        {"float softness",
         [](Config::VariablesInterface& c)
         { c.SetVariable("Softness", VariantMap::NonVariant<float>(0.25f)); },
         0.25, &Physics::ContactParameters::softness},
    };
    for (const ParameterCase& c : cases)
    {
        // Each case gets its own store, so no variable carries over to the next. It is filled
        // before the simulator is made, because the parameters are looked at right after
        // construction, without a step.
        Testing::ScopedStore store;
        c.set(store);
        KarmaSimulator simulator;
        const Physics::ContactParameters* parameters = simulator.GetUniverse().GetContactParameters(0, 0);
        ASSERT_NE(parameters, nullptr) << c.name;
        EXPECT_NEAR(parameters->*c.field, c.expected, 1e-6) << c.name;
    }
}

using SimulatorStepping = SimulatorTest;

TEST_F(SimulatorStepping, PublishesTheMeanStepRatioEvenWithoutObjects)
{
    mySimulator->Step(0.005);
    // Starts below zero so that a variable that is never written cannot pass the check.
    double ratio = -1.0;
    ASSERT_TRUE(Config::ourCurrentInterface->GetVariable("PhysicsRatio")->GetValue(ratio));
    EXPECT_GE(ratio, 0.0);
    EXPECT_TRUE(std::isfinite(ratio));
    // The index is already 1 before the first step, so one step makes it 2.
    EXPECT_EQ(mySimulator->myStepRatioIndex, 2);

    // A step of no time keeps the last ratio rather than dividing by zero.
    for (double dt : {0.0, -1.0, 1e-300})
    {
        // Of the three values, 1e-300 is the one that a test for zero or less would let through.
        mySimulator->Step(dt);
        ASSERT_TRUE(Config::ourCurrentInterface->GetVariable("PhysicsRatio")->GetValue(ratio));
        EXPECT_TRUE(std::isfinite(ratio)) << dt;
    }
}

TEST_F(SimulatorStepping, TheRingWrapsOnTheTenthStep)
{
    // Eight steps take the index from 1 to 9, the last slot of ten, and the next step brings it
    // back to 0.
    for (int i = 0; i < 8; i++)
        mySimulator->Step(0.005);
    EXPECT_EQ(mySimulator->myStepRatioIndex, 9);
    mySimulator->Step(0.005);
    EXPECT_EQ(mySimulator->myStepRatioIndex, 0);
}

TEST_F(SimulatorStepping, SimulatedTimeIsExactWhateverTheSubStep)
{
    GCPtr<Body> ball = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 100, 0));
    // Free fall: y = 100 - g t^2 / 2, whether the step is a whole number of sub-steps or not.
    for (double dt : {0.025, 0.01, 0.005})
    {
        // Each step size gets a body that starts at rest from the same height, so fallen counts
        // just the time this body has lived.
        GCPtr<Body> body = MakeBody(true, kGeometrySphere, Vector(0.5f, 0, 0), Vector(0, 100, 0));
        double fallen = 0.0;
        for (int i = 0; i < 8; i++)
        {
            mySimulator->Step(dt);
            fallen += dt;
        }
        // For dt = 0.025 the eight steps make 0.2 seconds, and the expected height is 100 - 9.81 *
        // 0.04 / 2 = 99.804.
        double expected = 100.0 - 9.81 * fallen * fallen / 2.0;
        EXPECT_NEAR(body->GetPosition().y, expected, 0.05) << dt;
        // Removed so that the body of the next pass does not start inside this one.
        body.DeleteObject();
    }
}

TEST_F(SimulatorStepping, AHugeWorldStepDoesNotHang)
{
    // Ten seconds in sub-steps of 1e-300 would be 1e301 rounds, so the step has to limit their
    // number. The test passes by returning at all.
    myStore.SetVariable("worldStepSize", VariantMap::NonVariant<double>(1e-300));
    mySimulator->Step(10.0);
    SUCCEED();
}

TEST_F(SimulatorStepping, GravityRoundTrips)
{
    EXPECT_EQ(mySimulator->GetGravity(), Vector(0.0f, -9.81f, 0.0f));
    mySimulator->SetGravity(Vector(1, 2, 3));
    EXPECT_EQ(mySimulator->GetGravity(), Vector(1, 2, 3));
}

using SimulatorQueries = SimulatorTest;

TEST_F(SimulatorQueries, RayDistanceIsTheDistanceToTheFirstModelHit)
{
    GCPtr<Body> wall = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(10, 0, 0));
    // The wall is 2 wide about x = 10, so its near face lies at 9.
    EXPECT_NEAR(mySimulator->RayDistance(Vector(0, 0, 0), Vector(20, 0, 0)), 9.0, 1e-3);
    EXPECT_DOUBLE_EQ(mySimulator->RayDistance(Vector(0, 5, 0), Vector(20, 5, 0)), -1.0);
    // The ray ends at its second point: a wall beyond it counts as a miss, which is answered with
    // -1.
    EXPECT_DOUBLE_EQ(mySimulator->RayDistance(Vector(0, 0, 0), Vector(5, 0, 0)), -1.0);
}

TEST_F(SimulatorQueries, TestIntersectHonoursTheOnlyAndExceptLists)
{
    // Along x the probe covers -1 to 1, the solid 0 to 2 and the ghost -2 to 0, so both overlap
    // the probe. The far box touches nothing.
    GCPtr<Body> probe = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(0, 0, 0));
    GCPtr<Body> solid = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(1, 0, 0));
    GCPtr<Body> ghost = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(-1, 0, 0));
    ghost->SetSolidity(false);
    GCPtr<Body> far = MakeBody(false, kGeometryBox, Vector(2, 2, 2), Vector(50, 0, 0));
    Physics::Model* p = probe->myModel;
    Physics::Model* s = solid->myModel;
    Physics::Model* g = ghost->myModel;
    Physics::Model* f = far->myModel;

    struct Case
    {
        const char* name;
        // An empty list sets no limit. A model named in both lists is left out, so except wins
        // over only.
        std::vector<Physics::Model*> only;
        std::vector<Physics::Model*> except;
        bool ignoreIntrusion;
        // 1 stands for a solid hit, -1 for touching nothing but a body without solidity, and 0 for
        // no hit.
        int expected;
    };
    const Case cases[] = {
        {"only the solid", {s}, {}, false, 1},  {"only the ghost", {g}, {}, false, -1},
        {"ghost ignored", {g}, {}, true, 0},    {"only the far one", {f}, {}, false, 0},
        {"listed in both", {s}, {s}, false, 0}, {"all but the ghost", {}, {g}, true, 1},
        {"all but both", {}, {g, s}, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mySimulator->TestIntersect(p, c.only, c.except, c.ignoreIntrusion), c.expected) << c.name;

    EXPECT_TRUE(mySimulator->IsTouchingAny(p, true));
    EXPECT_FALSE(mySimulator->IsTouchingAny(f, false));
    // The ghost does overlap the probe, but its own lack of solidity makes the answer false here.
    EXPECT_FALSE(mySimulator->IsTouchingAny(g, true));
}

using SimulatorRegistry = SimulatorTest;

// Deletes another object when its turn comes.
class DeletingCallback : public PhysicsTesting::RecordingCallback
{
public:
    // The delivery is recorded before the deletion. The check for a valid handle lets the callback
    // run again once the victim is gone.
    void DoCallback() override
    {
        RecordingCallback::DoCallback();
        if (myVictim.IsValid())
            myVictim.DeleteObject();
    }
    GCPtr<Body> myVictim;
};

TEST_F(SimulatorRegistry, ACallbackThatDeletesAnotherObjectSkipsIt)
{
    GCPtr<Body> first = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    GCPtr<Body> second = MakeBody(false, kGeometryBox, Vector(1, 1, 1), Vector(5, 0, 0));
    DeletingCallback killer;
    // The handles share one object: deleting it through myVictim also makes second invalid.
    killer.myVictim = second;
    // The callback sits on the object made first, so its turn comes before that of the watcher on
    // the second one.
    killer.SetObject(first);
    PhysicsTesting::RecordingCallback watcher;
    watcher.SetObject(second);

    mySimulator->ProcessCallbacks();
    EXPECT_EQ(killer.myDeliveries, 1);
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(watcher.myDeliveries, 0);
    // The watcher gets no delivery, but it is still told once that its object has gone.
    EXPECT_EQ(watcher.myReleased, 1);
    EXPECT_EQ(mySimulator->GetObjects().size(), 1u);
    // The first object is still alive, so its callback is taken off while killer exists.
    killer.Detach();
}

TEST_F(SimulatorRegistry, DestructionDeletesEveryObjectLeft)
{
    GCPtr<Body> body = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0, 0));
    PhysicsTesting::RecordingCallback watcher;
    watcher.SetObject(body);
    EXPECT_EQ(mySimulator->GetObjects().size(), 1u);
    mySimulator.reset();
    // The static pointer is cleared by hand so that nothing reaches the destroyed simulator
    // through it.
    KarmaSimulator::ourCurrent = nullptr;
    EXPECT_FALSE(body.IsValid());
    EXPECT_EQ(watcher.myReleased, 1);
}
