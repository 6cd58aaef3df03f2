/*
 * Sets up and tears down the process-wide state that worlds need. OpenWorlds fills statics of
 * World and Config, and CloseWorlds clears them after destroying the worlds. In between,
 * MakeAgentIn uses an ActiveWorld scope to activate a world and return to the owner.
 */
#include "Support/WorldStage.h"

#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/ScriptLoader.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"

#include <utility>

namespace Testing
{
void OpenWorlds(WorldOwnerInterface& owner, const std::string& worldAgents, const std::string& keyFile,
                World::HandlerList libraries, World::HandlerList components)
{
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    FileSystem::DefinePathAlias("WORLDAGENTS", worldAgents);
    World::SetOwner(&owner);
    owner.MakeCurrent();
    // The owner must already be current here, so that its store receives the setting.
    Config::SetValue<std::string>(kKeyFileSetting, keyFile);
    World::ourFactory = WendaxWorld::Create;
    World::ourLibraries = std::move(libraries);
    World::ourComponents = std::move(components);
}

void CloseWorlds()
{
    World::DestroyAll();
    World::SetOwner(nullptr);
    World::ourLibraries.clear();
    World::ourComponents.clear();
    Config::ourCurrentInterface = nullptr;
    VM::ourSystemManager = nullptr;
    AgentManager::ourCurrentManager.Reset();
    while (!AgentManager::ourManagers.empty())
    {
        // The local handle keeps hold of the manager during deletion; the loop ends only because
        // deleting shrinks ourManagers.
        GCPtr<AgentManager> manager = AgentManager::ourManagers.back();
        manager.DeleteObject();
    }
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
}

ActiveWorld::ActiveWorld(World& world, WorldOwnerInterface& owner) : myWorld(world), myOwner(owner)
{
    myWorld.ActivateWorld();
}

ActiveWorld::~ActiveWorld()
{
    myWorld.Deactivate();
    myOwner.MakeCurrent();
}

GCPtr<Agent> MakeAgentIn(World& world, WorldOwnerInterface& owner, const std::string& className)
{
    ActiveWorld active(world, owner);
    // The returned handle is built before active is destroyed, so creation finishes inside the
    // activated world.
    return world.GetAgentManager()->CreateAgent(className);
}
} // namespace Testing
