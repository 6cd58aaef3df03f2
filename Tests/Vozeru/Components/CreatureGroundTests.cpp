// Every genome the default content and the examples ship, grown 5 units above every kind of
// ground a script can make and left to its brain for four seconds: it comes down and stands,
// its bodies joined, on the ground and never below it, and goes its pace there.
#include "Core/KarmaSimulator/Body.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "ShippedGenomes.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using KarmaTesting::KarmaWorldTest;
using KarmaTesting::ReadSource;
using KarmaTesting::ShippedGenomes;

namespace
{
// Each ground's top is the plane y = 0 around the origin.
struct GroundKind
{
    const char* myName;
    const char* myScript;
};

const GroundKind kGrounds[] = {
    {"box", "Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(200, 2, 200))"},
    {"plane", "Karma.CreateBody('floor', 2, false, V(0, 0, 0), Quatn.New(V(1, 0, 0), -90), V(1, 1, 1))"},
    {"heightfield", "Karma.CreateHeightField('floor', 21, 21, V(-50, 0, -50), 10, 5, 5, '', 1, 1)"},
    {"soup", "Karma.CreatePolysoup('floor', {vertices = {V(-50, 0, -50), V(50, 0, -50), V(50, 0, 50), "
             "V(-50, 0, 50)}, indices = {0, 2, 1, 0, 3, 2}}, V(0, 0, 0), Q(), V(1, 1, 1))"},
    // 40 by 40 squares of 2.5, both lists made with tinsert, as a user of the language makes lists.
    {"gridsoup",
     "vertices = {}\nindices = {}\n"
     "for j = 0, 40 do for i = 0, 40 do tinsert(vertices, V(-50 + 2.5 * i, 0, -50 + 2.5 * j)) end end\n"
     "for j = 0, 39 do for i = 0, 39 do\n"
     "    local a = j * 41 + i\n"
     "    local c = a + 41\n"
     "    for _, k in {a, c, a + 1, a + 1, c, c + 1} do tinsert(indices, k) end\n"
     "end end\n"
     "Karma.CreatePolysoup('floor', {vertices = vertices, indices = indices}, V(0, 0, 0), Q(), V(1, 1, 1))"},
};
} // namespace

class CreatureGrounds : public KarmaWorldTest,
                        public ::testing::WithParamInterface<std::tuple<std::string, GroundKind>>
{
protected:
    std::vector<GCPtr<Body>> Bodies(const GCPtr<ContainerAgent>& agent)
    {
        std::vector<GCPtr<Body>> bodies;
        for (const auto& [id, part] : agent->myContainer.GetParts())
        {
            GCPtr<Segment> segment;
            GCPtr<Body> body;
            if (segment.DynamicCast(part) && segment->GetPart(KarmaComponent::ourPartId, body) &&
                body.IsValid())
                bodies.push_back(body);
        }
        return bodies;
    }
};

TEST_P(CreatureGrounds, ACreatureGrownAboveItStandsOnIt)
{
    const auto& [genome, ground] = GetParam();
    Define("Tester", KarmaTesting::kTester);
    Define("Ground", KarmaTesting::kGround);
    WritePlain("Agents/World/Test/creature.xml", ReadSource(genome));
    StartWorld();
    GCPtr<ContainerAgent> floor = Make("Ground");
    Run(floor, ground.myScript);
    GCPtr<ContainerAgent> creature = Make("Tester");
    Run(creature, "Genome.Load(Agent.GetPath() .. 'creature.xml')\n"
                  "Genome.Express(V(0, 5, 0), Q(), V(1, 1, 1), 0, 'Textures')");
    ASSERT_EQ(myTraces.Errors(), "") << genome << " on " << ground.myName;
    std::vector<GCPtr<Body>> bodies = Bodies(creature);
    ASSERT_GT(bodies.size(), 1u) << genome;
    GCPtr<Segment> rootSegment;
    ASSERT_TRUE(GetSegmentByName(creature, "root_segment", rootSegment));
    GCPtr<Body> root;
    ASSERT_TRUE(rootSegment->GetPart(KarmaComponent::ourPartId, root));
    // How far each body is from the root as grown; joints keep it so, give or take a turn.
    std::vector<float> reach;
    for (const GCPtr<Body>& body : bodies)
        reach.push_back(static_cast<float>((body->GetPosition() - root->GetPosition()).Length()));
    float lowest = 100.0f;
    float highestLate = -100.0f;
    // Four seconds of world steps; the last two count for standing.
    for (int i = 0; i < 800; i++)
    {
        Step(1);
        for (const GCPtr<Body>& body : bodies)
            lowest = std::min(lowest, body->GetPosition().y);
        if (i >= 400)
            highestLate = std::max(highestLate, root->GetPosition().y);
    }
    std::string what = genome + " on " + ground.myName;
    Vector at = root->GetPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << what;
    EXPECT_GT(lowest, -0.1f) << what << ": no body sinks into the ground";
    EXPECT_GT(at.y, 0.2f) << what << ": the body stands above the ground";
    EXPECT_LT(highestLate, 3.0f) << what << ": it has come down and is not flung up";
    EXPECT_LT(root->GetLinearVelocity().Length(), 10.0) << what;
    for (std::size_t k = 0; k < bodies.size(); k++)
        EXPECT_LT((bodies[k]->GetPosition() - root->GetPosition()).Length(), reach[k] + 0.3f)
            << what << ": body " << k << " stays joined";
    Vector up(0, 1, 0);
    up.Rotate(root->GetRotation());
    EXPECT_GT(up.y, 0.7f) << what << ": it has not tipped over";
    EXPECT_EQ(myTraces.Errors(), "") << what;
}

// How far each shipped creature goes toward +z in four seconds of its brain on level ground, at
// least: the four-legged ones walk some 3.4 units, the crawler crawls some 0.2, and the wagger
// wags in place (a negative least is a most: it stays within that of where it came down).
namespace
{
struct Pace
{
    const char* myGenome;
    float myLeast;
};

const Pace kPaces[] = {{"quadruped", 2.5f}, {"walker", 2.5f}, {"crawler", 0.1f}, {"wagger", -0.1f}};
} // namespace

// Come down and left to its brain, the creature goes its pace on every ground alike.
TEST_P(CreatureGrounds, ACreatureGrownAboveItGoesItsPaceOnIt)
{
    const auto& [genome, ground] = GetParam();
    const std::string stem = std::filesystem::path(genome).stem().string();
    const Pace* pace =
        std::find_if(std::begin(kPaces), std::end(kPaces), [&](const Pace& p) { return stem == p.myGenome; });
    ASSERT_NE(pace, std::end(kPaces)) << genome << " ships without a pace in this test's table";
    Define("Tester", KarmaTesting::kTester);
    Define("Ground", KarmaTesting::kGround);
    WritePlain("Agents/World/Test/creature.xml", ReadSource(genome));
    StartWorld();
    GCPtr<ContainerAgent> floor = Make("Ground");
    Run(floor, ground.myScript);
    GCPtr<ContainerAgent> creature = Make("Tester");
    Run(creature, "Genome.Load(Agent.GetPath() .. 'creature.xml')\n"
                  "Genome.Express(V(0, 5, 0), Q(), V(1, 1, 1), 0, 'Textures')");
    ASSERT_EQ(myTraces.Errors(), "") << genome << " on " << ground.myName;
    GCPtr<Segment> rootSegment;
    ASSERT_TRUE(GetSegmentByName(creature, "root_segment", rootSegment));
    GCPtr<Body> root;
    ASSERT_TRUE(rootSegment->GetPart(KarmaComponent::ourPartId, root));
    // A second to come down, then four of its pace.
    Step(200);
    Vector start = root->GetPosition();
    Step(800);
    Vector moved = root->GetPosition() - start;
    std::string what = genome + " on " + ground.myName;
    if (pace->myLeast >= 0.0f)
    {
        EXPECT_GT(moved.z, pace->myLeast) << what << ": it goes ahead";
        EXPECT_LT(std::fabs(moved.x), 0.5f * moved.z) << what << ": it goes straight";
    }
    else
    {
        EXPECT_LT(std::hypot(moved.x, moved.z), -pace->myLeast) << what << ": it stays where it is";
    }
    EXPECT_EQ(myTraces.Errors(), "") << what;
}

INSTANTIATE_TEST_SUITE_P(ShippedGenomes, CreatureGrounds,
                         ::testing::Combine(::testing::ValuesIn(ShippedGenomes()),
                                            ::testing::ValuesIn(kGrounds)),
                         [](const auto& info)
                         {
                             std::string name =
                                 std::filesystem::path(std::get<0>(info.param)).stem().string() + "_" +
                                 std::get<1>(info.param).myName;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });
