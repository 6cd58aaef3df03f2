// What start-up sets up for worlds, done by a test or a benchmark without the governor: the
// folder of the world agent classes, the key they are read with, the owner, the factory of
// Wendax worlds and the handler lists every world gets; and the end of all of it again. Link
// WorldTestSupport to use it.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/World.h"

#include <string>

class Agent;
class WorldOwnerInterface;

namespace Testing
{
// "WORLDAGENTS" names worldAgents (ending in "/"); the owner is installed and made current and
// holds the key file setting. The file roots and script loader start empty.
void OpenWorlds(WorldOwnerInterface& owner, const std::string& worldAgents, const std::string& keyFile,
                World::HandlerList libraries, World::HandlerList components);
// Destroys every world and agent manager and undoes what OpenWorlds set.
void CloseWorlds();

// The world is active while this lives; at its end the owner is current again.
class ActiveWorld
{
public:
    ActiveWorld(World& world, WorldOwnerInterface& owner);
    ~ActiveWorld();
    ActiveWorld(const ActiveWorld&) = delete;
    ActiveWorld& operator=(const ActiveWorld&) = delete;

private:
    World& myWorld;
    WorldOwnerInterface& myOwner;
};

// An agent of the class made in the world while it is active; invalid when the class fails.
GCPtr<Agent> MakeAgentIn(World& world, WorldOwnerInterface& owner, const std::string& className);
} // namespace Testing
