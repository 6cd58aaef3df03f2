/*
 * Starts the engine, runs the boot script and owns the worlds, all through one object. The first
 * call of Instance builds it and runs Initialise, which prepares configuration, paths, managers,
 * agent classes and the boot VM and then executes the boot script, so that call returns after the
 * script has ended. The current system manager, config interface and agent, camera and input
 * managers are globals shared with the worlds, and MakeCurrent points them back at the governor. A
 * world destroyed while it is still running is parked in myDoomedWorlds until DestroyDoomedWorlds
 * finds it idle.
 */
#include "Crust/Governor/Governor.h"

#include "Atmosphere/Wendax/GovernorAgents/GovernorAgent.h"
#include "Atmosphere/Wendax/GovernorAgents/GovernorAgentHandlers.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldHandler.h"
#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/File/Settings.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockServer.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/Networking/StudioToken.h"
#include "Core/VM/PublicVM.h"
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/RemoteMonitor.h"
#include "Crust/Governor/StartUpEngine.h"
#include "Crust/VisualBroadcast.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Libraries/DebugLibrary.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <algorithm>
#include <cstdlib>

Governor* Governor::ourInstance = nullptr;
// Read by Initialise, so it must be set before the first call of Instance. The same holds for the
// library and component lists below, which are read while the classes load.
std::string Governor::ourCommandLine;
World::HandlerList Governor::ourLibraries;
World::HandlerList Governor::ourComponents;
World::ConflictList Governor::ourComponentConflicts;
bool Governor::ourInSocketUpdate = false;

namespace
{
constexpr int kBroadcastPort = 3300;
constexpr const char* kDefaultBootScript = "default";
constexpr const char* kOwnDataFolderName = "Home";

struct SectionStyle
{
    const char* myName;
    Colour myColour;
};

// A row's position is the section's index in the profile, so the order must match the section
// numbers. A missing row would leave a null name; an extra one does not compile.
const SectionStyle kSections[Governor::kSectionCount] = {
    {"Rendering", {0.0f, 1.0f, 0.0f, 1.0f}}, {"Trash", {0.5f, 1.0f, 0.5f, 1.0f}},
    {"Worlds", {1.0f, 0.0f, 0.0f, 1.0f}},    {"Agents", {0.0f, 0.0f, 1.0f, 1.0f}},
    {"Sockets", {1.0f, 0.5f, 0.5f, 1.0f}},   {"UI", {1.0f, 1.0f, 0.0f, 1.0f}},
    {"Camera", {0.0f, 1.0f, 1.0f, 1.0f}},    {"VSync", {0.5f, 0.5f, 1.0f, 1.0f}},
    {"Unknown", {1.0f, 0.0f, 1.0f, 1.0f}},
};

std::string ExpandedAlias(const char* name)
{
    std::string value;
    FileSystem::GetPathAlias(name, value);
    return value;
}

// Defines the variable as the folder when that exists, else as "%ROOT%/Home"; returns the
// expanded value.
std::string DefineUserFolder(const char* name, bool found, const std::string& folder)
{
    // The flag is tested first, so a folder that could not be determined is not looked at. Passing
    // false, as DefinePathVariables does for EXPORT, forces the fallback.
    FileSystem::DefinePathAlias(name, found && FileSystem::IsDirectory(folder) ? folder : "%ROOT%/Home");
    return ExpandedAlias(name);
}

// HOME is the engine's own folder inside the user's application-data folder, below the
// product's folder that holds the video settings: scripts may write anywhere in HOME, and so
// must not reach the settings that the engine starts with, nor other programs' data.
bool GetOwnDataFolder(std::string& out)
{
    std::string data;
    if (!FileSystem::GetApplicationDataFolder(data))
        return false;
    std::string product = data + "/" + kProductFolderName;
    std::string own = product + "/" + kOwnDataFolderName;
    // Parent before child, since the second folder lies inside the first. On failure out stays
    // untouched, and the caller falls back to %ROOT%/Home.
    for (const std::string& folder : {product, own})
    {
        if (!FileSystem::IsDirectory(folder) && !FileSystem::CreateDirectory(folder))
            return false;
    }
    out = own;
    return true;
}

// A boot script of nothing but blanks and comments would end the program at once, saying nothing
// of why no world ever showed.
bool HoldsNoStatement(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size())
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // The search may run past this line: on a blank line it ends at or beyond end, or at npos,
        // and the line is skipped. In a text with an empty line, then "-- x", then "run()", the
        // lines start at 0, 1 and 6; the first two are passed over and the r at 6 gives false.
        std::size_t first = text.find_first_not_of(" \t\r\f\v", at);
        if (first < end && text.compare(first, 2, "--") != 0)
            return false;
        at = end + 1;
    }
    return true;
}

bool IsEmptyScriptFile(const std::string& path)
{
    std::string text;
    try
    {
        VM::ReadScriptFile(path, text);
    }
    catch (const std::exception&)
    {
        // The run that follows reports a file that cannot be read.
        return false;
    }
    return HoldsNoStatement(text);
}

void RequireFolder(const std::string& path, const char* what)
{
    if (!FileSystem::IsDirectory(path) && !FileSystem::CreateDirectory(path))
        ThrowException("Couldn't find or make %s data directory\nTried: %s", what, path.c_str());
}
} // namespace

Governor& Governor::Instance()
{
    if (!ourInstance)
    {
        // The pointer is set before Initialise runs, so a call of Instance from within it, for
        // example while the boot script executes, gets this object instead of building a second
        // one.
        ourInstance = new Governor;
        if (!ourInstance->Initialise())
        {
            DestroyInstance();
            ThrowException("Application could not be initialised");
        }
    }
    return *ourInstance;
}

void Governor::DestroyInstance()
{
    // While the destructor runs, ourInstance still points at the object, so a call of Instance
    // from there does not start a new governor. Without an instance the delete does nothing.
    delete ourInstance;
    ourInstance = nullptr;
}

Governor::Governor()
    : myClock(GetHighResolutionTime), myProfile(kSectionCount),
      myGovernorAgentsStage("Exception caught in governor agents: \n",
                            "Unknown Error: Updating governor agents"),
      myStepSizeReport("", ""),
      myProfilerStage("Exception caught in profiler: \n", "Unknown Error: Updating profiler"),
      myCameraStage("Exception caught in updating camera: \n", "Unknown Error: Updating camera"),
      myRenderStage("Exception caught during rendering: \n", "Unknown Error: During rendering"),
      myPresentStage("Exception caught during rendering: \n", "Unknown Error: During rendering"),
      myGarbageStage("Exception caught collecting garbage: \n", "Unknown Error: Collecting garbage"),
      myUIStage("Exception caught UI: \n", "Unknown Error: Updating UI"),
      mySocketStage("Exception caught updating socket listeners: \n",
                    "Unknown Error: Updating socket listeners")
{
    for (int i = 0; i < kSectionCount; i++)
    {
        myProfile.SetSectionName(i, kSections[i].myName);
        myProfile.SetSectionColour(i, kSections[i].myColour);
    }
    // The sync interface, the world owner and the config interface now hold a raw pointer to this
    // object; the destructor clears each one that still points here.
    UIContext::ourSyncInterface = this;
    myRMSocket = std::make_unique<RMSocket>();
    myProfileDrops = std::make_unique<RemoteMonitor::DropReport>("profile texts");
    AgentManager::ourMonitorCommand = "vanescope";
    World::SetOwner(this);
    Config::ourCurrentInterface = this;
    VisualBroadcast::InstallFrameRoutines();
}

Governor::~Governor()
{
    if (UIContext::ourSyncInterface == this)
        UIContext::ourSyncInterface = nullptr;
    // Shut down while the worlds and the broadcast handler still exist; the reference itself is
    // dropped further down.
    if (myBroadcastServer.IsValid())
        myBroadcastServer->Shutdown();
    // The governor lets go of its own world references before World::DestroyAll, and the agent
    // manager is deleted after the worlds.
    myWorlds.clear();
    myDoomedWorlds.clear();
    myRunningWorld.Reset();
    World::DestroyAll();
    if (myAgentManager.IsValid())
        myAgentManager.DeleteObject();
    myAgentManager.Reset();
    // The servers go before their handlers.
    myIDEServer.Reset();
    myInjectionRunner.Reset();
    myBroadcastServer.Reset();
    myVisualBroadcast.Reset();
    myInputManager.Reset();
    // Nothing may go on pointing at a governor that is gone.
    if (World::GetOwner() == this)
        World::SetOwner(nullptr);
    if (Config::ourCurrentInterface == this)
        Config::ourCurrentInterface = nullptr;
    if (VM::ourSystemManager == this)
        VM::ourSystemManager = nullptr;
    if (SingleFrame::GetIdleHandler() == this)
        SingleFrame::SetIdleHandler(nullptr);
    AgentManager::ourCurrentManager.Reset();
    AgentCameraManager::ourCurrent.Reset();
    AgentInputManager::ourCurrent.Reset();
}

// Returns what the boot script's run returned; on false, Instance destroys the governor and
// throws. The order matters: the options become config values before the engine starts, the paths
// are defined before classes are loaded through them, and the managers exist before MakeCurrent
// publishes them.
bool Governor::Initialise()
{
    Config::ourCurrentInterface = this;
    Config::SetValue<std::string>("script_extension", VM::ourScriptExtension);

    // Done before PublicVM::Create below, so that the size is in place when the boot VM is made.
    VM::SetStackSize(GetStackSizeOption(ourCommandLine));
    if (HasOption(ourCommandLine, "-safe"))
        SetConfigBool("safe_mode", true);
    if (HasOption(ourCommandLine, "-studio"))
        SetConfigBool("studio_mode", true);
    if (HasOption(ourCommandLine, "-monitor"))
    {
        SetConfigBool("monitor_socket", true);
        SetConfigBool("agent_monitor", true);
        SetConfigBool("agent_trace", true);
    }

    DefinePathVariables();
    FileSystem::AddStartupRoots();

    StartUpEngine(ourCommandLine);
    SingleFrame::SetIdleHandler(this);

    myInputManager = GCPtr<AgentInputManager>(new AgentInputManager);
    myCameraManager = GCPtr<AgentCameraManager>(new AgentCameraManager);
    LoadGovernorAgentClasses();
    World::LoadAgentClasses();
    MakeCurrent();

    std::string bootName =
        HasOption(ourCommandLine, "-init") ? GetOptionWord(ourCommandLine, "-init") : kDefaultBootScript;
    GCPtr<PublicVM> bootVM;
    PublicVM::Create(bootVM);
    SetUpVM(GCPtr<VM>(bootVM));

    TraceRelease("Memory management reservation for entire system: %d bytes\n",
                 static_cast<int>(MemoryManager::ourTotalBytes));

    // Comes after the boot VM is made, because the injection runner is given that VM, and before
    // the script starts, so that -debug can wait for the debugger first.
    if (GetConfigBool("studio_mode", false))
        StartStudioServers(GCPtr<VM>(bootVM));

    // An empty path skips the check and leaves the outcome to ExecuteFile, as does a file that
    // cannot be read.
    std::string bootFile = bootVM->FindScriptFile("Boot/" + bootName);
    if (!bootFile.empty() && IsEmptyScriptFile(bootFile))
    {
        TraceError("Boot script %s is empty: it holds no statement, so it would make no world and end "
                   "at once.",
                   UserPathOf(bootFile).c_str());
        bootVM.DeleteObject();
        return false;
    }
    bool result = bootVM->ExecuteFile("Boot/" + bootName);
    bootVM.DeleteObject();
    return result;
}

void Governor::DefinePathVariables()
{
    std::string current;
    FileSystem::GetCurrentDirectory(current);
    FileSystem::DefinePathAlias("ROOT", current);
    LoadContentSource(current);
    FileSystem::DefinePathAlias("ALLAGENTS", "%ROOT%/Agents/");
    FileSystem::DefinePathAlias("GENOMES", "%ROOT%/Agents/World/Evo/");
    // Aliases nest, and ALLAGENTS already ends in a slash: with ROOT at /game this one expands to
    // /game/Agents/Governor/.
    FileSystem::DefinePathAlias("GOVERNORAGENTS", "%ALLAGENTS%Governor/");
    FileSystem::DefinePathAlias("WORLDAGENTS", "%ALLAGENTS%World/");
    FileSystem::DefinePathAlias("SCRIPTS", "%ROOT%/Scripts/");
    FileSystem::DefinePathAlias("BOOT", "%SCRIPTS%Boot/");

    std::string folder;
    bool found = GetOwnDataFolder(folder);
    RequireFolder(DefineUserFolder("HOME", found, folder), "home");
    // Follows the definition of HOME, since the error log is kept in that folder.
    ErrorLog::StartAfresh();

    // The desktop is made only when a script first writes there; a run that writes nothing
    // there leaves none behind. It must be possible to make it, as it must be for HOME.
    folder.clear();
    if (FileSystem::GetDesktopFolder(folder) && FileSystem::CanBeMade(folder))
    {
        FileSystem::DefinePathAlias("EXPORT", folder);
        FileSystem::MakeOnFirstWrite(ExpandedAlias("EXPORT"));
    }
    else
        RequireFolder(DefineUserFolder("EXPORT", false, folder), "export");

    // Emptied so that no earlier path is carried over. MYDOCUMENTS has no fallback: without a
    // personal folder it is not defined here.
    folder.clear();
    if (FileSystem::GetPersonalFolder(folder))
        FileSystem::DefinePathAlias("MYDOCUMENTS", folder);
}

void Governor::LoadGovernorAgentClasses()
{
    myAgentManager = GovernorAgentManager::Create();
    myAgentManager->SetSystemManager(this);
    // This is a reference to the manager's own list, so the additions below reach the manager.
    // Handlers, components and conflicts are all registered before LoadClasses.
    std::vector<GCPtr<ScriptHandlerBase>>& libraries = myAgentManager->GetLibraries();
    libraries.push_back(GCPtr<ScriptHandlerBase>(new GovernorInternalAgentHandler));
    for (const GCPtr<ScriptHandlerBase>& library : ourLibraries)
        libraries.push_back(library);
    libraries.push_back(GCPtr<ScriptHandlerBase>(new WorldHandler));
    for (const GCPtr<ScriptHandlerBase>& component : ourComponents)
        myAgentManager->RegisterComponent(component);
    for (const auto& [first, second] : ourComponentConflicts)
        myAgentManager->RegisterComponentConflict(first, second);
    // The alias and the current manager are both set just before LoadClasses, so that they are in
    // place while the class scripts load.
    FileSystem::DefinePathAlias("AGENTS", "%GOVERNORAGENTS%");
    AgentManager::ourCurrentManager = myAgentManager;
    myAgentManager->LoadClasses(true);
}

void Governor::StartStudioServers(const GCPtr<VM>& bootVM)
{
    // Whoever can reach the IDE server runs code as the user: only the user can read the key.
    // It is written once the server has bound, with the port, so that a client sends it to that
    // port and not to whatever holds the configured one.
    std::string token = StudioToken::Make();
    // The servers receive their handlers as plain pointers, so each handler is made before its
    // server and held in a member; the destructor releases them in the opposite order.
    myInjectionRunner = GCPtr<SprockInjection>(new SprockInjection(bootVM));
    SprockInjection::ourSetPauseWhenInactive = &SingleFrame::SetPauseWhenInactive;
    myIDEServer = GCPtr<SockServerIDE>(new SockServerIDE(myInjectionRunner.Get(), -1, true, token));
    StudioToken::Write(token, myIDEServer->GetPort());
    TraceRelease("Studio token written to %s\n", StudioToken::GetPath().c_str());
    myVisualBroadcast = GCPtr<VisualBroadcast>(new VisualBroadcast);
    myBroadcastServer = GCPtr<SockServer>(new SockServer(myVisualBroadcast.Get(), kBroadcastPort, false));
    // Tested inside the studio start-up, so -debug without studio mode does not wait. Tracing is
    // switched on before the wait, and the boot script has not begun yet.
    if (HasOption(ourCommandLine, "-debug"))
    {
        Config::SetValue<int>("sprock_trace", 1);
        DebugLibrary::WaitForDebugger();
    }
}

// The handlers in ourLibraries are shared: the same objects are also in the agent manager's list.
// The governor agent and world handlers are made anew for each VM.
void Governor::SetUpVM(const GCPtr<VM>& vm)
{
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new GovernorAgentHandler));
    for (const GCPtr<ScriptHandlerBase>& library : ourLibraries)
        vm->AddHandler(library);
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new WorldHandler));
    // With this path a name such as "Boot/default" is looked up below the Scripts folder.
    vm->AddSearchPath(ExpandedAlias("SCRIPTS"));
}

VM::SystemManagerInterface* Governor::Activate()
{
    // Null tells the caller that the governor was already current and nothing needs restoring.
    // Null also comes back when no manager was current before.
    if (VM::ourSystemManager == this)
        return nullptr;
    SystemManagerInterface* previous = VM::ourSystemManager;
    MakeCurrent();
    return previous;
}

// These five globals belong together: changing only some would mix the governor's context with a
// world's. Code that may have let a world become current calls this to return.
void Governor::MakeCurrent()
{
    VM::ourSystemManager = this;
    Config::ourCurrentInterface = this;
    AgentManager::ourCurrentManager = myAgentManager;
    AgentCameraManager::ourCurrent = myCameraManager;
    AgentInputManager::ourCurrent = myInputManager;
}

VariantMap::Variant* Governor::GetVariable(const std::string& name)
{
    return myVariables.Get(name);
}

void Governor::SetVariable(const std::string& name, const VariantMap::Variant& value)
{
    myVariables.Set(name, value);
}

GCPtr<World> Governor::CreateWorld(std::uint32_t flags)
{
    GCPtr<World> world;
    try
    {
        world = World::Create(flags);
    }
    catch (...)
    {
        // Creating a world can leave the globals changed even when it fails, so the governor's
        // context is restored before the exception goes on.
        MakeCurrent();
        throw;
    }
    // An invalid world is returned to the caller but neither listed nor counted in
    // myWorldsChanges.
    if (world.IsValid())
    {
        myWorlds.push_back(world);
        myWorldsChanges++;
    }
    MakeCurrent();
    return world;
}

// True means that the world has left myWorlds, not that it is already deleted: a running one is
// deleted later. A second call for the same world finds it no longer listed and returns false.
bool Governor::DestroyWorld(const GCPtr<World>& world)
{
    auto found = std::find(myWorlds.begin(), myWorlds.end(), world);
    if (found == myWorlds.end())
        return false;
    // Holds its own reference, because the erase invalidates found, and the parameter may itself
    // refer to an element of myWorlds.
    GCPtr<World> doomed = *found;
    myWorlds.erase(found);
    myWorldsChanges++;
    if (IsRunning(doomed))
    {
        // Its step or one of its agents' calls is still on the way: deleting the world now would
        // pull the agents, the scene and the simulator from under them.
        myDoomedWorlds.push_back(doomed);
        return true;
    }
    // A world's destruction makes the world active before it current again; a caller that was
    // working in the governor's context (with World.CloseAccess, the world opened last is still
    // the active one) stays in it.
    const bool governorCurrent = VM::ourSystemManager == this;
    doomed.DeleteObject();
    if (governorCurrent || !World::GetActive().IsValid())
        MakeCurrent();
    return true;
}

// A world counts as running when it is myRunningWorld or when a VM on the active call levels has
// it as its system manager. If the boot script is at level 1 and a VM of the world at level 2, the
// loop returns true at 2.
bool Governor::IsRunning(const GCPtr<World>& world) const
{
    if (world == myRunningWorld)
        return true;
    VM::SystemManagerInterface* manager = world.Get();
    for (int level = 1; level <= VM::GetActiveLevel(); level++)
    {
        GCPtr<VM> vm = VM::GetActiveVM(level);
        if (vm.IsValid() && vm->GetSystemManager() == manager)
            return true;
    }
    return false;
}

void Governor::DestroyDoomedWorlds()
{
    // The index moves on only past a world that is still running; after an erase the next entry
    // has slid into the same place. With A running and B and C idle, i goes to 1, B and then C are
    // erased there, and A waits for a later call.
    for (std::size_t i = 0; i < myDoomedWorlds.size();)
    {
        if (!myDoomedWorlds[i].IsValid())
        {
            myDoomedWorlds.erase(myDoomedWorlds.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (IsRunning(myDoomedWorlds[i]))
        {
            i++;
            continue;
        }
        GCPtr<World> doomed = myDoomedWorlds[i];
        // Taken off the list before it is deleted, so that a nested call during the destruction
        // does not meet the same world again.
        myDoomedWorlds.erase(myDoomedWorlds.begin() + static_cast<std::ptrdiff_t>(i));
        const bool governorCurrent = VM::ourSystemManager == this;
        doomed.DeleteObject();
        if (governorCurrent || !World::GetActive().IsValid())
            MakeCurrent();
    }
}

void Governor::Zap()
{
    // Ends because each call removes the front world from myWorlds, even one that is only parked
    // as doomed. The argument is a copy, since the erase would change the front element under a
    // reference.
    while (!myWorlds.empty())
        DestroyWorld(GCPtr<World>(myWorlds.front()));
    myAgentManager->DestroyAllAgents();
}

double Governor::GetAverageFPS()
{
    double sum = 0.0;
    for (double sample : myFrameRates)
        sum += sample;
    // The factor is fixed at a tenth, so the result is the mean of ten samples; samples that are
    // still zero pull it down.
    return sum * 0.1;
}

bool Governor::UpdateRemoteVisual(double delay, int version)
{
    // The leading :: picks the free function; without it the method would call itself.
    // EraseRemoteVisuals below needs it for the same reason.
    return ::UpdateRemoteVisual(delay, version);
}

void Governor::EraseRemoteVisuals()
{
    ::EraseRemoteVisuals();
}
