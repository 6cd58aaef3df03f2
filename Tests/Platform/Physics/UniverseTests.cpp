/*
 * Steps small universes of balls and checks which bodies and pairs the step reaches. The fixture
 * registers a recording handler with its universe, so a test places models, calls Step and then
 * asks the handler which pairs made contact. The pair tests work this way, while the destruction
 * test builds a fresh universe for each case and reads move counts, velocities and rotations
 * instead. Recorded pairs pile up over steps until a test clears them.
 */
#include "Platform/Physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kStep = 0.01;

class Counting : public Physics::PairHandler
{
public:
    bool OnContact(Physics::Model& first, Physics::Model& second, const Physics::Contact*, int) override
    {
        myPairs.push_back({&first, &second});
        return true;
    }
    // The order of the arguments does not matter, so a test need not know which model of a pair
    // the universe passes first.
    bool Touched(const Physics::Model* a, const Physics::Model* b) const
    {
        for (const auto& [first, second] : myPairs)
        {
            if ((first == a && second == b) || (first == b && second == a))
                return true;
        }
        return false;
    }

    std::vector<std::pair<Physics::Model*, Physics::Model*>> myPairs;
};

// The handler is declared before the universe and so is destroyed after it; the pointer handed
// over in the constructor stays valid for the universe's whole life.
class UniverseTest : public ::testing::Test
{
protected:
    UniverseTest()
    {
        myUniverse.SetPairHandler(0, 0, &myTouching);
        myBall = Physics::Shape::MakeSphere(0.5);
    }

    // Balls have radius 0.5, so two of them overlap when their centres are less than 1 apart.
    Physics::Model* Ball(double x, double y = 0.0)
    {
        return myUniverse.CreateDynamicModel(*myBall, Physics::Pose{Physics::Vec3{x, y, 0}, {}}, 1.0);
    }

    Counting myTouching;
    Physics::Universe myUniverse;
    std::unique_ptr<Physics::Shape> myBall;
};

// Every step walks the dynamic models and the joints that prepare their rows; bodies and
// joints made and destroyed in any order must leave exactly the living ones in that walk.
TEST_F(UniverseTest, StepsEveryLivingBodyAndJointWhateverOrderTheyWentIn)
{
    struct Case
    {
        const char* name;
        std::vector<int> destroyed;
    };
    const Case cases[] = {{"none", {}},
                          {"first", {0}},
                          {"last", {5}},
                          {"middle ones", {2, 3}},
                          {"all but one", {0, 1, 2, 4, 5}},
                          {"backwards", {5, 4, 3}}};
    for (const Case& c : cases)
    {
        Physics::Universe universe;
        std::vector<Physics::Model*> models;
        std::vector<int> moves(6, 0);
        std::vector<Physics::Joint*> holds;
        for (int i = 0; i < 6; i++)
        {
            // Centres 3 apart leave gaps of 2 between the balls, so no contact disturbs the
            // velocities checked below.
            Physics::Model* model =
                universe.CreateDynamicModel(*myBall, Physics::Pose{Physics::Vec3{3.0 * i, 0, 0}, {}}, 1.0);
            model->SetMovedHandler([&moves, i] { moves[i]++; });
            model->SetLinearDamping(1.0);
            model->SetLinearVelocity(Physics::Vec3{0, 1, 0});
            // Each ball is held in its turn by the world.
            holds.push_back(new Physics::AngularJoint(universe, model, nullptr, false));
            models.push_back(model);
        }
        for (int i : c.destroyed)
        {
            // The joint goes before the model it holds, and the emptied slot tells the later loops
            // to skip this index.
            universe.DestroyJoint(holds[i]);
            universe.DestroyModel(models[i]);
            models[i] = nullptr;
        }
        for (Physics::Model* model : models)
        {
            if (model)
                model->SetAngularVelocity(Physics::Vec3{0, 0, 5});
        }
        for (int s = 0; s < 10; s++)
            universe.Step(kStep);
        for (int i = 0; i < 6; i++)
        {
            if (!models[i])
            {
                EXPECT_EQ(moves[i], 0) << c.name << " " << i;
                continue;
            }
            // One call per step: a body left out of the walk would count fewer than 10, one walked
            // twice more.
            EXPECT_EQ(moves[i], 10) << c.name << " " << i;
            // Damping of 1 over ten steps of 0.01 leaves exp(-0.1), about 0.905 of the starting
            // speed.
            EXPECT_NEAR(models[i]->GetLinearVelocity().y, std::exp(-10 * kStep), 1e-6) << c.name << " " << i;
            // The hold undoes the spin it was given.
            Physics::Quat q = models[i]->GetPose().rotation;
            // Unchecked, a spin of 5 over 0.1 would turn the ball 0.5 radians, making w cos(0.25),
            // about 0.969. The sign is dropped because q and -q are the same rotation.
            EXPECT_GT(std::fabs(q.w), 0.999) << c.name << " " << i;
        }
    }
}

TEST_F(UniverseTest, ADisabledPairIsNeverTestedAndGoesWithEitherModel)
{
    // Both b and c overlap a, at 0.8 from it, but are 1.6 from each other and do not touch.
    Physics::Model* a = Ball(0.0);
    Physics::Model* b = Ball(0.8);
    Physics::Model* c = Ball(-0.8);
    myUniverse.SetGravity(Physics::Vec3{});
    myUniverse.DisablePair(a, b);
    myUniverse.DisablePair(b, a);
    myUniverse.Step(kStep);
    EXPECT_FALSE(myTouching.Touched(a, b));
    EXPECT_TRUE(myTouching.Touched(a, c));
    std::vector<Physics::Model*> nearA = myUniverse.GetNearModels(*a);
    EXPECT_EQ(nearA, std::vector<Physics::Model*>{c});

    // A new model in b's place, perhaps at b's address, is no partner of a's.
    myUniverse.DestroyModel(b);
    Physics::Model* d = Ball(0.8);
    // Only contacts of the coming step may satisfy the next check.
    myTouching.myPairs.clear();
    myUniverse.Step(kStep);
    EXPECT_TRUE(myTouching.Touched(a, d));
    myUniverse.DestroyModel(a);
    EXPECT_TRUE(myUniverse.GetNearModels(*d).empty());
    EXPECT_TRUE(myUniverse.GetNearModels(*c).empty());
}

// Planes have no bounds; the space must still pair them with everything above and below.
TEST_F(UniverseTest, APlaneMeetsBodiesFarApartOnIt)
{
    std::unique_ptr<Physics::Shape> plane = Physics::Shape::MakePlane();
    const double half = std::sqrt(0.5);
    // A quarter turn about x makes the plane's solid side -y.
    Physics::Model* ground =
        myUniverse.CreateFixedModel(*plane, Physics::Pose{Physics::Vec3{}, Physics::Quat{half, -half, 0, 0}});
    std::vector<Physics::Model*> balls;
    // At height 0.45 each ball sinks 0.05 into the plane, however far along it lies.
    for (double x : {-5000.0, 0.0, 1e6})
        balls.push_back(Ball(x, 0.45));
    myUniverse.Step(kStep);
    for (Physics::Model* ball : balls)
        EXPECT_TRUE(myTouching.Touched(ground, ball)) << ball->GetPose().position.x;
}
} // namespace
