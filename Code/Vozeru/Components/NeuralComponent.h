// The "Neural" script component: an agent's script builds and drives the neural net of its own
// creature through it. The agent holds its NeuralNet in the component's agent part slot and each
// segment its NeuralBag in the component's segment part slot; every call acts on the calling
// agent, which must be a container agent.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>
#include <vector>

class NeuralComponent : public ScriptHandlerBase
{
public:
    // Reserves both part slots; built at start-up, before any agent exists.
    NeuralComponent();

    void Register() override;
    const std::string& GetName() override;
    // With code 0 the listed segments are about to leave the calling agent: their bags are taken
    // out of the agent's net. Other codes are ignored.
    void SegmentsChanged(int code, std::vector<int>& segmentIds) override;

    static const std::string& GetComponentName();

    static int CreateHighLevelBrain(lua_State* L);
    static int SetHighLevelBrainAction(lua_State* L);
    static int SetHighLevelBrainTargetPosition(lua_State* L);
    static int CreateNeuron(lua_State* L);
    static int CreateDendrite(lua_State* L);
    static int GetNeuralGroup(lua_State* L);
    static int SetNeuralGroup(lua_State* L);
    static int GetNeuronUnboundedInput(lua_State* L);
    static int SetNeuronUnboundedInput(lua_State* L);
    static int SetNeuronOutput(lua_State* L);
    static int GetNeuronOutput(lua_State* L);
    static int SetVariable(lua_State* L);
    static int SetNeuronProperty(lua_State* L);
    static int SetActive(lua_State* L);
    static int GetNumNeurons(lua_State* L);

    // The agent part slot; the segment part slot is SegmentAccessor<NeuralComponent>'s.
    static inline int ourAgentPartId = -1;
};
