// A governor started headless in a scratch folder, with a world, a world agent and a governor
// agent whose classes embed every component, and a boot-level virtual machine: the places a
// script call is made from. Each place runs script text given to it, as its own script: the boot
// machine at once, an agent at once by a message, or an agent from its timer during the tick (a
// world agent in its world's step, a governor agent in the governor agents' update).
#pragma once

#include <string>
#include <vector>

namespace ScriptCallFuzzing
{
enum class Place
{
    Boot,
    GovernorTimer,
    WorldTimer,
    GovernorMessage,
    WorldMessage,
    Count
};

// Made on the first call; the current folder, HOME and the user's data folders are a scratch
// folder from then on, removed at exit.
void Start();

// Every native function the place's scripts have, by its dotted name ("UI.SingleFrame.Create"),
// sorted.
const std::vector<std::string>& FunctionsOf(Place place);

// The components that the place's agent class embeds (every one its level has); none at boot.
std::vector<std::string> ComponentsOf(Place place);

// A fresh world, world agent, governor agent and boot machine, the text run in the place, and
// then every world and governor agent destroyed again. The text may use the helpers every place
// has: F, R, FuzzBegin, FuzzKeep, FuzzEcho, FuzzFail, FuzzLong, FuzzLoop.
void Run(Place place, const std::string& text);

// The text as a quoted script string that reads back byte for byte.
std::string Quote(const std::string& bytes);
} // namespace ScriptCallFuzzing
