// The agents' lifecycle held to its model over a fixed set of seeds; the fuzz target runs the
// same generator over any seed. A seed that once found a fault stays in the list.
#include "Governor/LifecycleSandbox.h"

#include <gtest/gtest.h>

namespace AgentLifecycle
{
namespace
{
constexpr int kSteps = 120;

class AgentLifecycleTest : public ::testing::TestWithParam<std::uint32_t>
{
};

TEST_P(AgentLifecycleTest, AgreesWithTheModelAfterEveryStep)
{
    Sandbox sandbox("crust-lifecycle-" + std::to_string(GetParam()));
    sandbox.Start();
    std::string fault = RunScenario(sandbox, GetParam(), kSteps);
    EXPECT_EQ(fault, "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, AgentLifecycleTest, ::testing::Range<std::uint32_t>(1, 41));
} // namespace
} // namespace AgentLifecycle
