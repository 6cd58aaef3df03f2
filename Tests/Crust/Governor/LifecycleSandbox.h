// A governor started in a scratch folder with the lifecycle scenario's classes, for the test and
// the fuzz target alike: a host that runs the scenario's scripts and keeps its trace lines.
#pragma once

#include "Governor/AgentLifecycleModel.h"

#include <memory>

namespace AgentLifecycle
{
class Sandbox : public Host
{
public:
    // The folder's name under the system's temporary folder. Start() makes a fresh governor.
    explicit Sandbox(const std::string& label);
    ~Sandbox() override;
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Ends the governor of the last scenario, if any, and starts a new one.
    void Start();

    bool Run(const std::string& text) override;
    std::string Global(const std::string& name) override;
    void TickAt(double seconds) override;
    std::vector<std::string> TakeTraces() override;

private:
    struct State;
    std::unique_ptr<State> myState;
};
} // namespace AgentLifecycle
