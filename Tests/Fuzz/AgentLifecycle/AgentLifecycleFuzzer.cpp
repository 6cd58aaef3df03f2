// The agents' lifecycle scenario of the governor tests, over any seed and length: the input's
// first four bytes are the generator's seed, the fifth the number of steps. The scenario runs in
// a fresh governor and must agree with its model after every step; a disagreement aborts with
// the seed and the steps that led there (keep the seed among the test's).
#include "Governor/LifecycleSandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int kFewestSteps = 20;

AgentLifecycle::Sandbox& TheSandbox()
{
    static auto* ourSandbox = new AgentLifecycle::Sandbox("fuzz-agent-lifecycle");
    return *ourSandbox;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::uint32_t seed = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                         static_cast<std::uint32_t>(data[2]) << 16 |
                         static_cast<std::uint32_t>(data[3]) << 24;
    int steps = kFewestSteps + data[4];
    AgentLifecycle::Sandbox& sandbox = TheSandbox();
    sandbox.Start();
    std::string fault = AgentLifecycle::RunScenario(sandbox, seed, steps);
    if (!fault.empty())
    {
        std::fprintf(stderr, "The agents' lifecycle left its model:\n%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
