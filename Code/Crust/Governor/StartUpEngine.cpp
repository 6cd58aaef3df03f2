/*
 * Sets up shared state that the rest of the engine uses later: build information, settings, main
 * window, world factory and four static handler lists. StartUpEngine runs the steps in a fixed
 * order and takes the video settings file and the splash image from the command line.
 * ChooseVideoSettingsFile only settles on a file name, and its caller does the loading.
 * FillHandlerLists empties the lists before it refills them, so running it again does not double
 * the entries. No world is made here, as only the factory function is stored.
 */
#include "Crust/Governor/StartUpEngine.h"

#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/File/FileSystem.h"
#include "Core/File/Settings.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/Governor.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Components/CameraComponent.h"
#include "Vozeru/Components/GUIComponent.h"
#include "Vozeru/Components/GenomeComponent.h"
#include "Vozeru/Components/InputComponent.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/LogComponent.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/SocketComponent.h"
#include "Vozeru/Components/SoundComponent.h"
#include "Vozeru/Components/TerrainComponent.h"
#include "Vozeru/Components/XMLComponent.h"
#include "Vozeru/Libraries/AttributeCollectionHandler.h"
#include "Vozeru/Libraries/BinHandler.h"
#include "Vozeru/Libraries/ConfigLibrary.h"
#include "Vozeru/Libraries/DebugLibrary.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/SegmentLibrary.h"
#include "Vozeru/Libraries/SpotHandler.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/VectorHandler.h"
#include "Vozeru/WindowMaker/SingleFrame.h"
#include "Vozeru/WindowMaker/UIComponent.h"
#include "Vozeru/WindowMaker/winSystemLibrary.h"

namespace
{
constexpr const char* kDefaultSplash = "splash.bmp";

// The list holds the object through a counted pointer to the base class, so handlers of different
// classes fit in one list. Each call makes a new object: there is one VectorHandler for the
// governor and another for the worlds.
template <class Handler>
void Append(World::HandlerList& list)
{
    list.push_back(GCPtr<ScriptHandlerBase>(new Handler));
}
} // namespace

// The order of construction fixes the components' agent part ids.
void FillHandlerLists()
{
    Governor::ourLibraries.clear();
    Governor::ourComponents.clear();
    World::ourLibraries.clear();
    World::ourComponents.clear();

    World::HandlerList& governorLibraries = Governor::ourLibraries;
    Append<VectorHandler>(governorLibraries);
    Append<QuatnHandler>(governorLibraries);
    Append<MatrixHandler>(governorLibraries);
    Append<SpotHandler>(governorLibraries);
    Append<AttributeCollectionHandler>(governorLibraries);
    Append<BinHandler>(governorLibraries);
    Append<ConfigLibrary>(governorLibraries);
    Append<SegmentLibrary>(governorLibraries);
    Append<DebugLibrary>(governorLibraries);
    Append<winSystemLibrary>(governorLibraries);

    // Moving a line here, or putting this block after the worlds' components, changes the order of
    // construction.
    World::HandlerList& governorComponents = Governor::ourComponents;
    Append<SocketComponent>(governorComponents);
    Append<InputComponent>(governorComponents);
    Append<CameraComponent>(governorComponents);
    Append<GUIComponent>(governorComponents);
    Append<XMLComponent>(governorComponents);
    Append<RWVisualComponent>(governorComponents);
    Append<SoundComponent>(governorComponents);
    Append<UIComponent>(governorComponents);
    Append<LogComponent>(governorComponents);

    // Unlike the governor, worlds get no BinHandler, DebugLibrary or winSystemLibrary, but do get
    // InternalAgentHandler, SystemLibrary and BasicWorldHandler.
    World::HandlerList& worldLibraries = World::ourLibraries;
    Append<InternalAgentHandler>(worldLibraries);
    Append<VectorHandler>(worldLibraries);
    Append<QuatnHandler>(worldLibraries);
    Append<MatrixHandler>(worldLibraries);
    Append<SpotHandler>(worldLibraries);
    Append<AttributeCollectionHandler>(worldLibraries);
    Append<ConfigLibrary>(worldLibraries);
    Append<SegmentLibrary>(worldLibraries);
    Append<SystemLibrary>(worldLibraries);
    Append<BasicWorldHandler>(worldLibraries);

    World::HandlerList& worldComponents = World::ourComponents;
    Append<SocketComponent>(worldComponents);
    Append<InputComponent>(worldComponents);
    Append<CameraComponent>(worldComponents);
    Append<GUIComponent>(worldComponents);
    Append<RWVisualComponent>(worldComponents);
    Append<SoundComponent>(worldComponents);
    Append<KarmaComponent>(worldComponents);
    Append<NeuralComponent>(worldComponents);
    Append<GenomeComponent>(worldComponents);
    Append<TerrainComponent>(worldComponents);
}

// The result is the bare name, not the path that was tested. A missing option, an empty value, an
// unknown data folder and an unreadable file all lead to the default.
std::string ChooseVideoSettingsFile(const std::string& commandLine)
{
    if (!HasOption(commandLine, "-videocfg"))
        return kDefaultVideoSettingsFile;
    std::string name = GetOptionValue(commandLine, "-videocfg");
    std::string folder;
    std::string text;
    // The order of the tests matters, since the folder must be filled in before the path is built
    // from it. The text read is thrown away; only the success of the read counts.
    if (!name.empty() && FileSystem::GetApplicationDataFolder(folder) &&
        ReadTextModeFile(folder + "/" + kProductFolderName + "/" + name, 1, text))
        return name;
    return kDefaultVideoSettingsFile;
}

void StartUpEngine(const std::string& commandLine)
{
    SystemLibrary::ourBuildString = kBuildString;
    SystemLibrary::ourBuildNumber = kBuildNumber;

    // Read before the window is created, so that the settings are already loaded by then.
    ReadVideoSettingsFile(ChooseVideoSettingsFile(commandLine));

    SingleFrame::Create(true);

    std::string splash =
        HasOption(commandLine, "-splash") ? GetOptionValue(commandLine, "-splash") : kDefaultSplash;
    // Without an active desktop the splash is skipped and the start-up goes on.
    if (UIDesktop::HasActive())
        UIDesktop::GetActive()->ShowImage(splash);

    World::ourFactory = WendaxWorld::Create;
    FileSystem::DefinePathAlias("EVO", "%WORLDAGENTS%Evo\\");
    FillHandlerLists();
}
