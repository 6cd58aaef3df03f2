// Worlds side by side: a world built by the same code gives bit-identical positions whether it
// steps alone, in turn with other worlds, or after another world has stepped; with its bodies
// boxes, or hulls of boxes' corners (which collide as boxes) beside hulls that are no boxes.
#include "Core/KarmaSimulator/Connector.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kStep = 0.005;
constexpr int kSteps = 400;

// A floor, a heap of boxes landing on one another and a chain of four boxes joined by rods
// falling across them: enough constraints for the order the solver visits them to tell.
class Scene
{
public:
    explicit Scene(int shape) : mySimulator(std::make_unique<KarmaSimulator>()), myShape(shape)
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
        mySimulator->SetGravity(Vector(0, -150, 0));
        mySimulator->SetEpsilon(0.01f);
        mySimulator->SetGamma(0.5f);
        myFloor = Make(false, Vector(100, 2, 100), Vector(0, -1, 0));
        for (int i = 0; i < 6; i++)
            myBodies.push_back(Make(true, Vector(1, 1, 1), Vector(0.1f * i, 1.0f + 1.05f * i, 0.07f * i)));
        GCPtr<Body> previous;
        for (int i = 0; i < 4; i++)
        {
            GCPtr<Body> link =
                Make(true, Vector(1, 0.5f, 0.5f), Vector(-2.0f + 1.2f * i, 9.0f + 0.3f * i, 0.2f));
            if (previous.IsValid())
                myConnectors.emplace_back(new Rod(mySimulator.get(), previous, link));
            myBodies.push_back(link);
            previous = link;
        }
        KarmaSimulator::ourCurrent = nullptr;
    }

    ~Scene()
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
        myConnectors.clear();
        for (GCPtr<Body>& body : myBodies)
            body.DeleteObject();
        myFloor.DeleteObject();
        KarmaSimulator::ourCurrent = nullptr;
    }

    void Step()
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
        mySimulator->Step(kStep);
        mySimulator->ProcessCallbacks();
        KarmaSimulator::ourCurrent = nullptr;
    }

    std::vector<float> Positions() const
    {
        std::vector<float> result;
        for (const GCPtr<Body>& body : myBodies)
        {
            Vector p = body->GetPosition();
            result.insert(result.end(), {p.x, p.y, p.z});
        }
        return result;
    }

private:
    GCPtr<Body> Make(bool dynamic, const Vector& size, const Vector& at)
    {
        double density = 1.0;
        if (myShape != kGeometryBoxHull || !dynamic || myMade++ % 2 == 0)
            return GCPtr<Body>(new Body(mySimulator.get(), dynamic, size, at, Quatn(), myShape, density));
        // Every other body a hull whose top is a little smaller than its base: no box.
        std::vector<Vector> corners =
            PhysicsTesting::BoxCorners(0.5f * size.x, -0.5f * size.y, 0.5f * size.y, 0.5f * size.z);
        for (int top : {2, 3, 6, 7})
            corners[top] = Vector(corners[top].x * 0.9f, corners[top].y, corners[top].z * 0.9f);
        return GCPtr<Body>(
            new Body(mySimulator.get(), dynamic, Vector(1, 1, 1), at, Quatn(), corners, density));
    }

    std::unique_ptr<KarmaSimulator> mySimulator;
    int myShape;
    int myMade = 0;
    GCPtr<Body> myFloor;
    std::vector<GCPtr<Body>> myBodies;
    std::vector<GCPtr<Connector>> myConnectors;
};

bool BitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<float> Alone(int shape)
{
    Scene scene(shape);
    for (int i = 0; i < kSteps; i++)
        scene.Step();
    return scene.Positions();
}
} // namespace

class WorldIndependence : public ::testing::TestWithParam<int>
{
protected:
    Testing::ScopedStore myStore;
};

TEST_P(WorldIndependence, AWorldStepsAlikeAloneAndFromRunToRun)
{
    std::vector<float> first = Alone(GetParam());
    EXPECT_TRUE(BitIdentical(first, Alone(GetParam())));
}

TEST_P(WorldIndependence, TwoAndThreeWorldsSteppingInTurnStepAsOneAlone)
{
    std::vector<float> alone = Alone(GetParam());
    for (int count : {2, 3})
    {
        std::vector<std::unique_ptr<Scene>> scenes;
        for (int i = 0; i < count; i++)
            scenes.push_back(std::make_unique<Scene>(GetParam()));
        for (int i = 0; i < kSteps; i++)
            for (auto& scene : scenes)
                scene->Step();
        for (int i = 0; i < count; i++)
            EXPECT_TRUE(BitIdentical(scenes[i]->Positions(), alone)) << "world " << i << " of " << count;
    }
}

TEST_P(WorldIndependence, AWorldStepsAlikeAfterAnotherHasStepped)
{
    std::vector<float> alone = Alone(GetParam());
    Scene before(GetParam());
    for (int i = 0; i < 123; i++)
        before.Step();
    Scene after(GetParam());
    for (int i = 0; i < kSteps; i++)
        after.Step();
    EXPECT_TRUE(BitIdentical(after.Positions(), alone));
}

INSTANTIATE_TEST_SUITE_P(BoxesAndHulls, WorldIndependence, ::testing::Values(kGeometryBox, kGeometryBoxHull),
                         [](const auto& info) { return info.param == kGeometryBox ? "boxes" : "hulls"; });
