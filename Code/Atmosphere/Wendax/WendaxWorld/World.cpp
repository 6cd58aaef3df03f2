/*
 * Keeps the list of worlds, gives each its managers and agent classes, and switches the
 * process-wide registries from one world to another. A step goes through Tick: activate, read the
 * step size, advance the time, run the virtual Update, deactivate. The agent classes are loaded
 * once into a shared template, from which each new world's agent manager is filled. The list holds
 * a counted pointer to each world, so a world ends by DeleteObject, and its destructor takes its
 * entry out of the list.
 */
#include "Atmosphere/Wendax/WendaxWorld/World.h"

#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Exception.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"

#include <algorithm>
#include <cstdio>

// The agents read the same value under their own name.
double& ourMinimumTimeStep = Agent::ourMinimumDelay;

GCPtr<World> World::ourActive;
std::vector<GCPtr<World>> World::ourWorlds;
World::Factory World::ourFactory = nullptr;
GCPtr<AgentManager> World::ourAgentClassTemplate;
// The libraries, components and conflicts are read when the class template is built. What is added
// after that does not reach the template until it has been destroyed and built again.
World::HandlerList World::ourLibraries;
World::HandlerList World::ourComponents;
World::ConflictList World::ourComponentConflicts;
WorldOwnerInterface* World::ourOwner = nullptr;

namespace
{
constexpr const char* kStepSizeKey = "simulation_stepsize";
} // namespace

World::World(std::uint32_t flags)
    : myProfile(0), myCreationTime(GetHighResolutionTime()), myFlags(flags),
      myAgentsStage("Exception caught in world agents: \n", "Unknown Error: Updating world agents"),
      myStepSizeReport("", "")
{
    myInputManager = GCPtr<AgentInputManager>(new AgentInputManager);
    myCameraManager = GCPtr<AgentCameraManager>(new AgentCameraManager);
    // Must come before the copying below, which needs the template to exist.
    LoadAgentClasses();
    myAgentManager = ContainerAgentManager::Create();
    myAgentManager->SetSystemManager(this);
    myAgentManager->CopyClasses(ourAgentClassTemplate);
    // Classes defined in this world while it runs get what the loaded ones have.
    myAgentManager->CopyRegistrations(*ourAgentClassTemplate);
    // The derived world's members are not built yet, so only the base registries can be set here.
    SetRegistries();
    ourWorlds.push_back(GCPtr<World>(this));
}

World::~World()
{
    GCRefBlock* block = GetRefBlock();
    if (!block->myDeleting)
    {
        // Not deleted through a pointer (a constructor that threw): keep the block alive past
        // this destructor, which releases the registry's pointer to it.
        block->myDeleting = 1;
        block->myCount++;
    }
    // Read before SetRegistries, which overwrites ourActive with this world.
    GCPtr<World> previous = ourActive;
    SetRegistries();
    // Still valid only if DestroyAgents has not run, as when a derived constructor threw.
    if (myAgentManager.IsValid())
        myAgentManager.DeleteObject();
    myAgentManager.Reset();
    // Compared by reference block, which identifies this world even while it is being deleted.
    if (previous.IsValid() && !(previous.GetRefBlock() == block))
        previous->ActivateWorld();
    else
    {
        Config::ourCurrentInterface = nullptr;
        AgentManager::ourCurrentManager.Reset();
        AgentCameraManager::ourCurrent.Reset();
        AgentInputManager::ourCurrent.Reset();
        ourActive.Reset();
    }
    // Deactivate leaves this pointer as it is, so it can still name this world and would dangle
    // after the destruction.
    if (VM::ourSystemManager == this)
        VM::ourSystemManager = nullptr;
    auto self = std::find_if(ourWorlds.begin(), ourWorlds.end(),
                             [block](const GCPtr<World>& world) { return world.GetRefBlock() == block; });
    if (self != ourWorlds.end())
    {
        // The pointer is swapped into a local, so erase handles an empty entry and the reference
        // is released only when the list is whole again.
        GCPtr<World> entry;
        entry.Swap(*self);
        ourWorlds.erase(self);
    }
}

void World::DestroyAgents()
{
    // A second call does nothing, and ~World then finds no manager left to delete.
    if (!myAgentManager.IsValid())
        return;
    // Both are saved before ActivateWorld overwrites them.
    GCPtr<World> previous = ourActive;
    VM::SystemManagerInterface* previousManager = VM::ourSystemManager;
    ActivateWorld();
    myAgentManager.DeleteObject();
    myAgentManager.Reset();
    if (previous.IsValid() && !(previous.GetRefBlock() == GetRefBlock()))
        previous->ActivateWorld();
    else
        Deactivate();
    // Restored last, because activating the previous world sets it as well.
    VM::ourSystemManager = previousManager;
}

GCPtr<World> World::Create(std::uint32_t flags)
{
    if (!ourFactory)
        ThrowException("World: no world factory is installed");
    GCPtr<World> world = ourFactory(flags);
    // The constructor leaves the new world current. After this no world is active, and the caller
    // has to restore its own context.
    world->Deactivate();
    return world;
}

void World::SetRegistries()
{
    VM::ourSystemManager = this;
    Config::ourCurrentInterface = this;
    AgentManager::ourCurrentManager = myAgentManager;
    AgentCameraManager::ourCurrent = myCameraManager;
    AgentInputManager::ourCurrent = myInputManager;
    ourActive = GCPtr<World>(this);
}

void World::ActivateWorld()
{
    SetRegistries();
}

void World::Deactivate()
{
    Config::ourCurrentInterface = nullptr;
    AgentManager::ourCurrentManager.Reset();
    AgentCameraManager::ourCurrent.Reset();
    AgentInputManager::ourCurrent.Reset();
    ourActive.Reset();
}

VM::SystemManagerInterface* World::Activate()
{
    if (VM::ourSystemManager == this)
        return nullptr;
    SystemManagerInterface* previous = VM::ourSystemManager;
    ActivateWorld();
    return previous;
}

// Looks in the world's own variables first, then in the owner's. Null means that neither has the
// name, or that the world lacks it and there is no owner.
VariantMap::Variant* World::GetVariable(const std::string& name)
{
    if (VariantMap::Variant* own = myVariables.Get(name))
        return own;
    return ourOwner ? ourOwner->GetOwnerVariables().GetVariable(name) : nullptr;
}

void World::SetVariable(const std::string& name, const VariantMap::Variant& value)
{
    // Writes stay in this world: the owner's value is unchanged, but from now on hidden here.
    myVariables.Set(name, value);
}

double World::GetStepSize()
{
    double step = Config::GetValue<double>(kStepSizeKey, kDefaultStepSize);
    // A step of 0.01 also becomes the smallest time step. A step of -1 is returned as it is
    // without touching the minimum, and Tick then refuses it.
    if (step > 0)
        ourMinimumTimeStep = step;
    return step;
}

void World::Tick()
{
    if (myPaused)
        return;
    ActivateWorld();
    // Read after the activation, since the setting is looked up through the current Config
    // interface.
    double step = GetStepSize();
    if (step <= 0)
    {
        // Time would stand still or run backwards: the world is held until the step is mended.
        Deactivate();
        char text[160];
        std::snprintf(text, sizeof(text),
                      "simulation_stepsize must be greater than 0, not %g: this world is not stepped.", step);
        myStepSizeReport.Report(text);
        return;
    }
    myStepSizeReport.Succeeded();
    // The time moves before the update, so the contents run at the end of the step: at 0.005 the
    // first update sees 0.005, and 200 steps make one second.
    mySimTime += step;
    Update();
    Deactivate();
}

void World::Update()
{
    // When the agents' stage fails, the last update time stays behind, so the next update covers
    // the missed span too.
    if (myAgentsStage.Run([this] { myAgentManager->Update(mySimTime); }))
        myLastUpdateTime = mySimTime;
}

void World::SetPaused(bool paused)
{
    myPaused = paused;
    // Set on pausing and on resuming alike, so the first step after a pause is measured from the
    // current time and covers a single step.
    myLastUpdateTime = mySimTime;
}

int World::CreateProfile(const std::string& name, const Colour& colour)
{
    int index = myProfile.AddSection();
    myProfile.SetSectionName(index, name);
    myProfile.SetSectionColour(index, colour);
    return index;
}

// Runs for a paused world as well. On an exception the world is deactivated before the error goes
// on, or the registries would stay pointed at it; BroadcastCamera and UpdateSerialCamera follow
// the same pattern.
void World::UpdateInput()
{
    ActivateWorld();
    try
    {
        myInputManager->Update();
    }
    catch (...)
    {
        Deactivate();
        throw;
    }
    Deactivate();
}

void World::BroadcastCamera(double value)
{
    ActivateWorld();
    try
    {
        myCameraManager->BroadcastCamera(value);
    }
    catch (...)
    {
        Deactivate();
        throw;
    }
    Deactivate();
}

std::string World::UpdateSerialCamera()
{
    ActivateWorld();
    std::string text;
    try
    {
        text = myInputManager->UpdateSerialCamera();
    }
    catch (...)
    {
        Deactivate();
        throw;
    }
    Deactivate();
    return text;
}

void World::LoadAgentClasses()
{
    // Defined on each call, ahead of the early return, so each new world sets the alias anew.
    FileSystem::DefinePathAlias("AGENTS", "%WORLDAGENTS%");
    if (ourAgentClassTemplate.IsValid())
        return;
    ourAgentClassTemplate = ContainerAgentManager::Create();
    AgentManager& manager = *ourAgentClassTemplate;
    // Libraries and components go in before LoadClasses, so that the class scripts find them while
    // they load.
    for (const GCPtr<ScriptHandlerBase>& library : ourLibraries)
        manager.GetLibraries().push_back(library);
    for (const GCPtr<ScriptHandlerBase>& component : ourComponents)
        manager.RegisterComponent(component);
    for (const auto& [first, second] : ourComponentConflicts)
        manager.RegisterComponentConflict(first, second);
    manager.LoadClasses(true);
}

void World::DestroyAll()
{
    // Deleting a world erases its entry from this list, so the loop takes the front anew each time
    // instead of holding an iterator. An entry whose world is already gone is erased by hand, or
    // the loop would not end.
    while (!ourWorlds.empty())
    {
        GCPtr<World> first = ourWorlds.front();
        if (first.IsValid())
            first.DeleteObject();
        else
            ourWorlds.erase(ourWorlds.begin());
    }
    if (ourAgentClassTemplate.IsValid())
        ourAgentClassTemplate.DeleteObject();
    ourAgentClassTemplate.Reset();
}
