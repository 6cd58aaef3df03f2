// How the "Neural" component reaches its parts during a script call: the calling agent's net in
// the agent part slot, and a segment's bag in the segment part slot, the segment designated by a
// script argument (a string names a segment, a number is a segment id). Positions count script
// arguments from 1.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/Lua/lua.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"

#include <string>

class ContainerAgent;
class NeuralBag;
class NeuralNet;
class Neuron;

// False, with a null net, when the agent has no live net.
bool FindAgentNet(const GCPtr<ContainerAgent>& agent, GCPtr<NeuralNet>& out);
// The agent's net, made when it has none; a new net joins the current world's neural manager,
// and without one the call fails with a script error.
GCPtr<NeuralNet> MakeAgentNet(const GCPtr<ContainerAgent>& agent);

// False, with a null bag, when the designated segment is missing or holds no live bag.
bool FindSegmentBag(lua_State* L, const GCPtr<ContainerAgent>& agent, int position, GCPtr<NeuralBag>& out);
// The designated segment's bag; else the bag of the segment of the designated name, a new bag of
// the agent's net (made when missing) when that segment has none or is missing (it is made).
// For an id, the name is that of the segment with the id, or the empty name when there is none;
// any other designator names the empty-named segment too.
GCPtr<NeuralBag> MakeSegmentBag(lua_State* L, const GCPtr<ContainerAgent>& agent, int position);

// The first neuron of the name in the designated segment's bag, or null.
Neuron* FindSegmentNeuron(lua_State* L, const GCPtr<ContainerAgent>& agent, int position,
                          const std::string& name);

// The string at the position, embedded zeros included; the caller has checked its type.
std::string NeuralStringArgument(lua_State* L, int position);
