// What the input tests share: a world-side agent manager whose class "Listener" embeds the
// Input library and logs every input message it receives through the probe, and an input
// manager made current as while a world is active.
#pragma once

#include "Vozeru/Agents/AgentTestSupport.h"

#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <string>
#include <vector>

// Press, release and mouse events pushed into SDL's queue, as the window system hands them to
// the input backend.
void PushKey(int sdlScancode, bool down);
void PushButton(int sdlButton, bool down);

class InputTest : public AgentTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new Listener whose log lines begin with the name.
    GCPtr<ContainerAgent> Listener(const std::string& name);
    // Runs the script in the agent; the message of the script error it raised, or "(no error)".
    std::string ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& script);
    void Run(const GCPtr<ContainerAgent>& agent, const std::string& script);
    // The global r after running "r = expression" in the agent, as text.
    std::string Value(const GCPtr<ContainerAgent>& agent, const std::string& expression);
    // The probe's log since the last call.
    std::vector<std::string> TakeLog();

    // Key-state tables with the listed keys down.
    static std::vector<unsigned char> KeysDown(std::initializer_list<int> codes);

    GCPtr<AgentManager> myManager;
    GCPtr<AgentInputManager> myInput;
    std::vector<GCPtr<ContainerAgent>> myAgents;
};
