// The single application object of WendaxEngine. Its start-up reads the command line, defines
// the path variables and the roots scripts may use, runs the engine start-up routine, makes the
// governor agent manager and loads the agent classes, and runs the boot script, inside which the
// main loop ticks it. It owns the worlds and the governor level's managers and configuration
// variables, and is the context that is current whenever no world is.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/PerformanceProfile.h"
#include "Core/RWVisual/UIContext.h"
#include "Core/VM/VM.h"
#include "Vozeru/WindowMaker/IdleInterface.h"
#include "Vozeru/WindowMaker/StageReport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AgentCameraManager;
class AgentInputManager;
class AgentManager;
class SockClient;
class SockServer;
class SockServerIDE;
class SprockInjection;
class VisualBroadcast;
namespace RemoteMonitor
{
class DropReport;
} // namespace RemoteMonitor

class Governor : public VM::SystemManagerInterface,
                 public Config::VariablesInterface,
                 public IdleInterface,
                 public UIContext::SyncInterface,
                 public WorldOwnerInterface
{
public:
    using Clock = double (*)();
    // The trace sink of the remote monitor.
    class RMSocket;

    // The profile's sections.
    enum Section
    {
        kRendering,
        kTrash,
        kWorlds,
        kAgents,
        kSockets,
        kUI,
        kCamera,
        kVSync,
        kUnknown,
        kSectionCount
    };
    static constexpr int kFrameRateSamples = 10;

    // Made on first use; throws "Application could not be initialised" when the start-up
    // returned false (the governor is then gone again).
    static Governor& Instance();
    // The start-up sequence; the boot script's success.
    bool Initialise();

    SystemManagerInterface* Activate() override;
    VariantMap::Variant* GetVariable(const std::string& name) override;
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override;
    void Tick() override;
    void ResetClock() override { myStartTime = -1.0; }
    // Until the clock reaches the worlds' next step, or half a "max_tick_size" past the previous
    // target, whichever is first: before then a tick would only draw the same frame again.
    double GetSecondsUntilDue() override;
    std::string Sync() override;

    Config::VariablesInterface& GetOwnerVariables() override { return *this; }
    GCPtr<World> CreateWorld(std::uint32_t flags) override;
    bool DestroyWorld(const GCPtr<World>& world) override;
    void Zap() override;
    // Always sets all five registries to the governor's.
    void MakeCurrent() override;
    double GetAverageFPS() override;
    int GetFramesRendered() override { return myFramesRendered; }
    bool UpdateRemoteVisual(double delay, int version) override;
    void EraseRemoteVisuals() override;

    // Gives a governor virtual machine its libraries and the script folder.
    void SetUpVM(const GCPtr<VM>& vm);
    // The profile to the remote monitor, once per frame.
    void OutputProfile(bool send);

    const std::vector<GCPtr<World>>& GetWorlds() const { return myWorlds; }
    const GCPtr<AgentManager>& GetAgentManager() const { return myAgentManager; }
    const GCPtr<AgentInputManager>& GetInputManager() const { return myInputManager; }
    const GCPtr<AgentCameraManager>& GetCameraManager() const { return myCameraManager; }
    PerformanceProfile& GetProfile() { return myProfile; }
    // The frame-rate line, which is also the title of the governor's row of the overlay.
    const std::string& GetProfileText() const { return myProfile.GetName(); }
    double GetStartTime() const { return myStartTime; }
    double GetPreviousTarget() const { return myPreviousTarget; }
    double GetWorldTime() const { return myWorldTime; }

    // Test seams: the clock the tick reads (seconds), and the removal of the governor as a
    // failed start-up removes it, with every world.
    void SetClock(Clock clock) { myClock = clock; }
    static void DestroyInstance();

    static Governor* ourInstance;
    static std::string ourCommandLine;
    static World::HandlerList ourLibraries;
    static World::HandlerList ourComponents;
    static World::ConflictList ourComponentConflicts;
    // True from the start of the socket stage to the end of the tick.
    static bool ourInSocketUpdate;

private:
    Governor();
    ~Governor() override;
    Governor(const Governor&) = delete;
    Governor& operator=(const Governor&) = delete;

    void DefinePathVariables();
    void LoadGovernorAgentClasses();
    void StartStudioServers(const GCPtr<VM>& bootVM);
    void StepWorlds(double target);
    // Runs the call on each listed world in turn, the world marked as running meanwhile; a world
    // that an earlier call destroyed is passed over, and the doomed worlds go after each call.
    template <class Call>
    void ForEachWorld(Call&& call);
    // Whether a call into the world has not returned yet: it is stepping, or one of its agents
    // is on the active-VM stack.
    bool IsRunning(const GCPtr<World>& world) const;
    // Destroys the doomed worlds whose calls have all returned.
    void DestroyDoomedWorlds();
    // Counts the script collections since the last call as "Trash"; with fromUpdates, those of
    // the agents' and worlds' updates, taken out of their sections.
    void MoveCollectionTime(bool fromUpdates);
    void UpdateFrameRate(double now);
    void OpenSection(int section);
    void CloseSection(int section);

    std::vector<GCPtr<World>> myWorlds;
    // Counts the additions to and removals from myWorlds, so that a walk over them can tell that
    // its copy still matches the list without searching the list for each world.
    std::uint64_t myWorldsChanges = 0;
    // The lists that ForEachWorld's copies of myWorlds are made in, kept between walks: a
    // walk runs at every world step, and a thousand worlds' list taken from the heap each time
    // makes the heap merge and reorder its small free blocks, which the next messages are taken
    // from. One list per walk running (a call may walk the worlds again).
    std::vector<std::vector<GCPtr<World>>> mySpareWorldLists;
    // Worlds destroyed while a call into them was running: out of the list at once, gone once
    // the call has unwound.
    std::vector<GCPtr<World>> myDoomedWorlds;
    GCPtr<World> myRunningWorld;
    Config::VariableStore myVariables;
    GCPtr<AgentManager> myAgentManager;
    GCPtr<AgentInputManager> myInputManager;
    GCPtr<AgentCameraManager> myCameraManager;
    GCPtr<SockServerIDE> myIDEServer;
    GCPtr<SockServer> myBroadcastServer;
    GCPtr<SprockInjection> myInjectionRunner;
    GCPtr<VisualBroadcast> myVisualBroadcast;

    Clock myClock;
    double myStartTime = -1.0;
    double myPreviousTarget = -1.0;
    double myPreviousFrameTime = -1.0;
    double myWorldTime = 0.0;
    double myAgentTimeBase = 0.0;
    // The "max_tick_size" the last tick read, and whether its worlds could not step (a step size
    // of 0 or less), so that the next step is never due.
    double myMaxTickSize = 0.0;
    bool myStepsStalled = false;
    double myFrameRates[kFrameRateSamples] = {};
    int myFrameRatePosition = 0;
    int myFramesRendered = 0;
    PerformanceProfile myProfile;

    // The remote monitor's trace sink, and the profile output's own connection with the host
    // name and address it was made with.
    std::unique_ptr<RMSocket> myRMSocket;
    GCPtr<SockClient> myMonitorClient;
    std::unique_ptr<RemoteMonitor::DropReport> myProfileDrops;
    std::string myMonitorHost;
    std::string myMonitorAddress;
    bool myGraphsCreated = false;

    StageReport myGovernorAgentsStage;
    StageReport myStepSizeReport;
    StageReport myProfilerStage;
    StageReport myCameraStage;
    StageReport myRenderStage;
    StageReport myPresentStage;
    StageReport myGarbageStage;
    StageReport myUIStage;
    StageReport mySocketStage;
};
