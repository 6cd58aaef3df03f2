// Particle emitters of the kit visuals: how many particles each kind holds over time, where
// they go, and when an emitter is done.
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/ParticleTank.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
class EmitterTest : public ::testing::Test
{
protected:
    EmitterTest() : myScene(new Scene)
    {
        Scene::SetActive(myScene.Get());
        VisualBlueprint b;
        b.SetShape(kShapeEmpty);
        b.SetPosition(Vector(1, 2, 3));
        myVisual = myScene->CreateVisual(b);
    }
    ~EmitterTest() override
    {
        myVisual.Reset();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }

    RWVisual& Kit() { return dynamic_cast<RWVisual&>(*myVisual); }
    // The particle count of the only emitter, or -1 when it is gone.
    int Count()
    {
        const auto& emitters = Kit().GetEmitters();
        return emitters.empty() ? -1 : static_cast<int>(emitters[0]->GetParticles().size());
    }

    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    GCPtr<Visual> myVisual;
};
} // namespace

TEST_F(EmitterTest, EachKindHoldsItsParticlesForTheirLifetimeAndThenGoes)
{
    struct Step
    {
        double time;
        int particles; // -1: the emitter is gone
    };
    struct Case
    {
        int kind;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {2, {{10.0, 50}, {10.05, 50}, {10.11, 0}, {15.0, 0}, {15.01, -1}}},
        {3, {{10.0, 5}, {10.5, 5}, {11.01, -1}}},
        {0, {{10.0, 0}, {14.9, 0}, {15.2, -1}}},
    };
    for (const Case& c : cases)
    {
        myVisual->AddEmitter(Matrix(), c.kind);
        ASSERT_EQ(myScene->GetEmitterAtomics().size(), 1u);
        for (const Step& step : c.steps)
        {
            myScene->UpdateVisuals(step.time);
            EXPECT_EQ(Count(), step.particles) << "kind " << c.kind << " at " << step.time;
        }
        EXPECT_TRUE(myScene->GetEmitterAtomics().empty()) << "kind " << c.kind;
    }
}

TEST_F(EmitterTest, StreamsEmitDuringTheFirstQuarterOfEveryHalfSecondForFiveSeconds)
{
    myVisual->AddEmitter(Matrix(), 1);
    myScene->UpdateVisuals(0.0);
    EXPECT_EQ(Count(), 0) << "nothing at the first update";
    myScene->UpdateVisuals(0.01);
    EXPECT_EQ(Count(), 25);
    // A quarter second on the stream stops; its particles live 0.4 s.
    myScene->UpdateVisuals(0.24);
    const int atQuarter = Count();
    myScene->UpdateVisuals(0.30);
    myScene->UpdateVisuals(0.45);
    EXPECT_LT(Count(), atQuarter);
    myScene->UpdateVisuals(0.70);
    EXPECT_EQ(Count(), 0) << "nothing emitted in the second quarter";
    myScene->UpdateVisuals(0.51 + 0.5);
    EXPECT_GT(Count(), 0) << "the next half second starts again";
    // Past five seconds nothing more comes, and the emitter goes once the last particles die.
    myScene->UpdateVisuals(4.6);
    myScene->UpdateVisuals(5.05);
    ASSERT_GT(Count(), 0);
    for (const Particle& p : Kit().GetEmitters()[0]->GetParticles())
        EXPECT_LT(p.myBirth, 4.751);
    myScene->UpdateVisuals(5.3);
    EXPECT_EQ(Count(), -1);
}

TEST_F(EmitterTest, ParticlesStartAtTheEmitterAndFlyAlongItsAxes)
{
    // The emitter's frame turned so that its z axis points along the world's x.
    Matrix turn;
    turn.m[0][0] = 0;
    turn.m[0][2] = -1;
    turn.m[2][0] = 1;
    turn.m[2][2] = 0;
    turn.m[3][1] = 1;
    myVisual->AddEmitter(turn, 1);
    myScene->UpdateVisuals(1.0);
    myScene->UpdateVisuals(1.001);
    const auto& particles = Kit().GetEmitters().at(0)->GetParticles();
    ASSERT_FALSE(particles.empty());
    for (const Particle& p : particles)
    {
        // At the visual (1, 2, 3) raised by 1, then moving mostly along world x.
        EXPECT_NEAR(p.myPosition.y, 3.0f, 0.05f);
        EXPECT_GT(p.myVelocity.x, 4.0f);
        EXPECT_LT(std::fabs(p.myVelocity.z), 0.3f);
    }
    RenderKit::ParticleTank* tank = RenderKit::PTankAtomicGetTank(myScene->GetEmitterAtomics().at(0));
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->active, static_cast<int>(particles.size()));
    EXPECT_EQ(tank->colours[0].red, 200);

    // Moving the visual carries the emitter, whose new particles start at its new place.
    myVisual->MoveTo(Vector(-5, 0, 0));
    myScene->UpdateVisuals(1.002);
    EXPECT_NEAR(Kit().GetEmitters().at(0)->GetParticles().back().myPosition.x, -5.0f, 0.05f);
}
