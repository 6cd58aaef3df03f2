// The agents' lifecycle held to its model over a fixed set of seeds; the fuzz target runs the
// same generator over any seed. A seed that once found a fault stays in the list.
#include "Governor/LifecycleSandbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace AgentLifecycle
{
namespace
{
struct Run
{
    std::uint32_t mySeed;
    int mySteps;
};

std::vector<Run> Runs()
{
    std::vector<Run> runs;
    for (std::uint32_t seed = 1; seed <= 40; seed++)
        runs.push_back({seed, 120});
    // Found by the fuzz target: a message posted to an agent whose death timer fires in the same
    // window arrived before the agent went; the model took it for one that came after.
    runs.push_back({4025548801u, 275});
    return runs;
}

class AgentLifecycleTest : public ::testing::TestWithParam<Run>
{
};

TEST_P(AgentLifecycleTest, AgreesWithTheModelAfterEveryStep)
{
    Sandbox sandbox("crust-lifecycle-" + std::to_string(GetParam().mySeed));
    sandbox.Start();
    std::string fault = RunScenario(sandbox, GetParam().mySeed, GetParam().mySteps);
    EXPECT_EQ(fault, "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, AgentLifecycleTest, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<Run>& info)
                         { return "Seed" + std::to_string(info.param.mySeed); });
} // namespace
} // namespace AgentLifecycle
