// The agents' lifecycle against a plain model of it. A seeded generator draws sequences of what
// scripts do to agents: worlds made and destroyed; agents of governor and world classes (a class
// and one that specializes it in each) made, destroyed, zapped, taken with their class; timers set
// with ordinary and hostile periods and stopped; messages sent and posted; agents destroying
// themselves in their own handlers and timers, and their friends from inside their Finalize.
// Each step runs through a real governor; after it, the model says which agents exist, how often
// each Finalize, message and timer ran, and the engine must agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AgentLifecycle
{
// What the scenario needs of a running governor.
class Host
{
public:
    virtual ~Host() = default;
    // Runs script text in a governor-level machine of the host's own; false on a script error.
    virtual bool Run(const std::string& text) = 0;
    // A global of that machine as text.
    virtual std::string Global(const std::string& name) = 0;
    // Moves the governor's clock and ticks once.
    virtual void TickAt(double seconds) = 0;
    // The script trace lines since the last call.
    virtual std::vector<std::string> TakeTraces() = 0;
};

// The class files the scenario's governor must be started with, as (name, text) pairs.
struct ClassFile
{
    std::string myName;
    std::string myText;
    bool myForWorlds;
};
std::vector<ClassFile> ClassFiles();

// Runs the steps the seed draws; empty when the engine agreed with the model after every step,
// else what differed, at which step, after the steps that led there.
std::string RunScenario(Host& host, std::uint32_t seed, int steps);
} // namespace AgentLifecycle
