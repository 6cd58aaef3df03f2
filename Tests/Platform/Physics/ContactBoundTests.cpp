// The contacts of one step are bounded, per pair and in all, whatever piles up: a crowd of
// bodies overlapping at one place (as a body grown with hundreds of children makes) steps in
// bounded time, and a crowd below the bound keeps every contact it makes.
#include "Platform/Physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kCrowdStep = 0.01;
// The most contacts of one pair, and of one step.
constexpr int kPairBound = 16;
constexpr int kStepBound = 4096;

class StepContacts : public Physics::PairHandler
{
public:
    bool OnContact(Physics::Model&, Physics::Model&, const Physics::Contact*, int count) override
    {
        myPairs++;
        myContacts += count;
        myMostOfAPair = std::max(myMostOfAPair, count);
        return true;
    }

    int myPairs = 0;
    int myContacts = 0;
    int myMostOfAPair = 0;
};

struct Crowd
{
    int myBodies;
    unsigned mySeed;
};

class ContactBoundTest : public ::testing::TestWithParam<Crowd>
{
};

TEST_P(ContactBoundTest, ACrowdAtOnePlaceStepsWithinTheBounds)
{
    const Crowd crowd = GetParam();
    Physics::Universe universe;
    StepContacts contacts;
    universe.SetPairHandler(0, 0, &contacts);
    std::unique_ptr<Physics::Shape> box = Physics::Shape::MakeBox(Physics::Vec3{0.2, 0.2, 0.2});
    std::mt19937 random(crowd.mySeed);
    std::uniform_real_distribution<double> near(-0.05, 0.05);
    std::vector<Physics::Model*> bodies;
    for (int i = 0; i < crowd.myBodies; i++)
        bodies.push_back(universe.CreateDynamicModel(
            *box, Physics::Pose{Physics::Vec3{near(random), near(random), near(random)}, {}}, 1.0));
    const long pairs = static_cast<long>(crowd.myBodies) * (crowd.myBodies - 1) / 2;
    for (int step = 0; step < 3; step++)
    {
        SCOPED_TRACE(step);
        contacts = StepContacts();
        universe.Step(kCrowdStep);
        EXPECT_LE(contacts.myContacts, kStepBound);
        EXPECT_LE(contacts.myMostOfAPair, kPairBound);
        // Boxes this close all overlap in the first step: below the bound no pair is left out.
        if (step == 0 && pairs * kPairBound <= kStepBound)
        {
            EXPECT_EQ(contacts.myPairs, pairs);
        }
        if (step == 0 && pairs * 4 > kStepBound)
        {
            EXPECT_GT(contacts.myContacts, kStepBound - kPairBound) << "the bound, not fewer, is kept";
        }
    }
    for (Physics::Model* body : bodies)
    {
        Physics::Vec3 at = body->GetPose().position;
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    }
}

INSTANTIATE_TEST_SUITE_P(Crowds, ContactBoundTest,
                         ::testing::Values(Crowd{2, 1}, Crowd{12, 2}, Crowd{32, 3}, Crowd{120, 4},
                                           Crowd{501, 5}));
} // namespace
