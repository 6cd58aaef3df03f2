// A creature whose body is far heavier than its legs, grown beside the same creature at 1:1
// on a level floor: with the motors' drives as hard as they are, its legs carry the body where
// they carry the light one.
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "ShippedGenomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

using KarmaTesting::KarmaWorldTest;
using KarmaTesting::ReadSource;

namespace
{
// The walker stands the heavy body on splayed legs; the quadruped on straight ones.
class HeavyBodies : public KarmaWorldTest,
                    public ::testing::WithParamInterface<std::tuple<const char*, double>>
{
};

TEST_P(HeavyBodies, LightLegsCarryAHeavyBodyAsTheyCarryALightOne)
{
    Define("Ground", KarmaTesting::kGround);
    // The tester's class under a name of its own, with a function that grows the creature.
    std::string tester = KarmaTesting::kTester;
    Define("Creature", "#Creature" + tester.substr(tester.find(' ')) +
                           "function Grow(x, ratio)\n"
                           "    Genome.Load(Agent.GetPath() .. 'creature.xml')\n"
                           "    Genome.Express(V(x, 1.5, 0), Q(), V(1, 1, 1), 0, 'Textures')\n"
                           "    torso = Segment.GetId('root_segment')\n"
                           "    Karma.SetMass(torso, Karma.GetMass(torso) * ratio)\n"
                           "end\n");
    const auto [genome, ratio] = GetParam();
    WritePlain("Agents/World/Test/creature.xml", ReadSource(genome));
    StartWorld();
    GCPtr<ContainerAgent> floor = Make("Ground");
    Run(floor, "Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(200, 2, 200))");
    // Three creatures of one class, so that the world's end also destroys more agents of a class
    // than one or two (the leak checker finds whatever it leaves behind).
    const double kRatios[] = {1.0, ratio, ratio};
    GCPtr<ContainerAgent> creatures[3];
    for (int k = 0; k < 3; k++)
    {
        creatures[k] = Make("Creature");
        Run(creatures[k], "Grow(" + std::to_string(-20 + 20 * k) + ", " + std::to_string(kRatios[k]) + ")");
    }
    ASSERT_EQ(myTraces.Errors(), "");
    double lowest[2] = {100.0, 100.0};
    for (int i = 0; i < 800; i++)
    {
        Step(1);
        for (int k = 0; k < 2 && i >= 400; k++)
            lowest[k] = std::min(lowest[k], Number(creatures[k], "Y(Karma.GetPosition(torso))"));
    }
    // Over the last two seconds the heavy body stands, at three quarters of the height or more
    // (on its belly the body lies at less than a third).
    EXPECT_GT(lowest[1], 0.75 * lowest[0]) << genome << " at " << ratio << " to 1: the body at " << lowest[1]
                                           << ", the light one at " << lowest[0];
    EXPECT_EQ(myTraces.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    GenomesAndRatios, HeavyBodies,
    ::testing::Combine(::testing::Values("Examples/Evolution/Agents/World/Track/walker.xml",
                                         "Content/Agents/World/Evo/quadruped.xml"),
                       ::testing::Values(10.0, 100.0)),
    [](const auto& info)
    {
        std::string name = std::string(std::get<0>(info.param));
        name = name.substr(name.rfind('/') + 1);
        return name.substr(0, name.find('.')) + "At" +
               std::to_string(static_cast<int>(std::get<1>(info.param)));
    });
} // namespace
