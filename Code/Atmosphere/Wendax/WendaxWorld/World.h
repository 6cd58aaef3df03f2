// A world: one simulated space with its own agents, agent classes, configuration variables,
// input and camera managers, profile and clock, stepped in fixed steps by the governor's tick.
// One context is current at a time, the governor or one world: a world's activation points the
// process-wide registries at its own managers and variables, its deactivation clears them.
// Worlds are made through the installed factory and held by GCPtr<World>.
#pragma once

#include "Core/Foundation/Colour.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/PerformanceProfile.h"
#include "Core/VM/VM.h"
#include "Vozeru/WindowMaker/StageReport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AgentCameraManager;
class AgentInputManager;
class AgentManager;
class ScriptHandlerBase;
class WorldOwnerInterface;

// The smallest time step in force, in seconds; agents' timers take it as their smallest delay.
extern double& ourMinimumTimeStep;

class World : public GCObject, public VM::SystemManagerInterface, public Config::VariablesInterface
{
public:
    using Factory = GCPtr<World> (*)(std::uint32_t flags);
    using HandlerList = std::vector<GCPtr<ScriptHandlerBase>>;
    using ConflictList = std::vector<std::pair<GCPtr<ScriptHandlerBase>, GCPtr<ScriptHandlerBase>>>;

    // The default of "simulation_stepsize".
    static constexpr double kDefaultStepSize = 0.005;

    // The new world is left current.
    explicit World(std::uint32_t flags);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Made through the factory and left inactive; the caller makes its own context current.
    static GCPtr<World> Create(std::uint32_t flags);
    static GCPtr<World> GetActive() { return ourActive; }

    // Points every registry at this world, and the deactivation clears them again.
    virtual void ActivateWorld();
    virtual void Deactivate();
    // Once per tick, without activation.
    virtual void UpdateGraphics() {}
    // A request of the network visual broadcast, with the world activated.
    virtual void HandleVisualRequest(const std::string& request, std::string& reply) {}
    // One update of the contents at the world's time.
    virtual void Update();

    // VM::SystemManagerInterface: null, and nothing done, when this world is current already.
    SystemManagerInterface* Activate() override;
    // Config::VariablesInterface: the world's own value hides the owner's of the same name.
    VariantMap::Variant* GetVariable(const std::string& name) override;
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override;

    // One fixed step, unless the world is paused.
    void Tick();
    void SetPaused(bool paused);
    bool IsPaused() const { return myPaused; }
    double GetSimTime() const { return mySimTime; }
    double GetCreationTime() const { return myCreationTime; }
    double GetLastUpdateTime() const { return myLastUpdateTime; }
    std::uint32_t GetFlags() const { return myFlags; }
    int CreateProfile(const std::string& name, const Colour& colour);
    PerformanceProfile& GetProfile() { return myProfile; }
    int GetFirstUserSection() const { return myFirstUserSection; }
    const std::string& GetProfileName() const { return myProfile.GetName(); }

    void UpdateInput();
    void BroadcastCamera(double value);
    std::string UpdateSerialCamera();

    const GCPtr<AgentManager>& GetAgentManager() const { return myAgentManager; }
    const GCPtr<AgentInputManager>& GetInputManager() const { return myInputManager; }
    const GCPtr<AgentCameraManager>& GetCameraManager() const { return myCameraManager; }

    // "simulation_stepsize" in the current context, 0.005 when it holds no number; a positive
    // step becomes the smallest time step.
    static double GetStepSize();
    // Prepares the world agent classes once per process.
    static void LoadAgentClasses();
    // Deletes every world and the agent-class template.
    static void DestroyAll();

    static void SetOwner(WorldOwnerInterface* owner) { ourOwner = owner; }
    static WorldOwnerInterface* GetOwner() { return ourOwner; }

    static GCPtr<World> ourActive;
    static std::vector<GCPtr<World>> ourWorlds;
    static Factory ourFactory;
    static GCPtr<AgentManager> ourAgentClassTemplate;
    static HandlerList ourLibraries;
    static HandlerList ourComponents;
    static ConflictList ourComponentConflicts;

protected:
    // The six registry assignments of an activation, without the derived world's own.
    void SetRegistries();
    // Destroys the agents with the whole world active, so that their Finalize still finds what
    // the derived world keeps (its scene, simulator and neural manager); the active world is
    // back as it was afterwards. A derived world's destructor calls it before it lets go of them.
    void DestroyAgents();
    // The contents have been updated up to the world's time.
    void MarkUpdated() { myLastUpdateTime = mySimTime; }

    PerformanceProfile myProfile;
    int myFirstUserSection = 0;

private:
    GCPtr<AgentManager> myAgentManager;
    double mySimTime = 0.0;
    double myCreationTime = 0.0;
    bool myPaused = false;
    double myLastUpdateTime = 0.0;
    std::uint32_t myFlags;
    Config::VariableStore myVariables;
    GCPtr<AgentInputManager> myInputManager;
    GCPtr<AgentCameraManager> myCameraManager;
    StageReport myAgentsStage;
    StageReport myStepSizeReport;

    static WorldOwnerInterface* ourOwner;
};
