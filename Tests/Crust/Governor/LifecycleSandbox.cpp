/*
 * Plays lifecycle scenarios one after another in a single scratch folder. The constructor writes
 * the boot script and class files once, and each Start replaces the governor, the driving virtual
 * machine and the trace recorder and sets the clock back to zero. Run, Global, TickAt and
 * TakeTraces work on what Start made, so it must come before them. The clock and the governor are
 * shared by the whole process, so two sandboxes cannot be in use at once.
 */
#include "Governor/LifecycleSandbox.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptLoader.h"
#include "Crust/Governor/Governor.h"
#include "Governor/ScratchEngine.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/ScriptGlobals.h"
#include "Support/TraceRecorder.h"

#include <filesystem>

namespace AgentLifecycle
{
namespace
{
double ourNow = 0.0;

double Now()
{
    return ourNow;
}
} // namespace

struct Sandbox::State
{
    std::unique_ptr<Testing::ContentTree> myTree;
    std::unique_ptr<Testing::DialogRecorder> myDialogs;
    std::unique_ptr<Testing::TraceRecorder> myTraces;
    GCPtr<PublicVM> myDriver;
    std::filesystem::path myPreviousFolder;
    // Tells whether there is a governor to destroy, so that ending an unused sandbox does not
    // touch it.
    bool myStarted = false;
};

Sandbox::Sandbox(const std::string& label) : myState(std::make_unique<State>())
{
    State& state = *myState;
    state.myTree = std::make_unique<Testing::ContentTree>(label);
    const Testing::ContentTree& tree = *state.myTree;
    state.myPreviousFolder = std::filesystem::current_path();
    Testing::MakeScratchHome(tree, WENDAX_TEST_KEY_FILE);
    tree.WriteEnciphered("Scripts/Boot/lifecycle.ssx", "booted = 1", WENDAX_TEST_PUBLIC_KEY_FILE);
    // A class for worlds goes to Agents/World/Model, the others to Agents/Governor/Model.
    for (const ClassFile& file : ClassFiles())
        tree.WriteEnciphered(std::string("Agents/") + (file.myForWorlds ? "World" : "Governor") + "/Model/" +
                                 file.myName + ".sax",
                             file.myText, WENDAX_TEST_PUBLIC_KEY_FILE);
    state.myDialogs = std::make_unique<Testing::DialogRecorder>();
}

Sandbox::~Sandbox()
{
    State& state = *myState;
    state.myDriver.Reset();
    if (state.myStarted)
        Governor::DestroyInstance();
    state.myTraces.reset();
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    ErrorLog::ResetForTesting();
    state.myDialogs.reset();
    std::filesystem::current_path(state.myPreviousFolder);
}

void Sandbox::Start()
{
    State& state = *myState;
    // The old machine, governor and recorder go before the engine's statics are reset, so nothing
    // from the last scenario is still alive on them.
    state.myDriver.Reset();
    if (state.myStarted)
        Governor::DestroyInstance();
    state.myTraces.reset();
    Testing::ResetEngineStatics();
    ourNow = 0.0;
    // The recorder exists before the governor is created, so it is there for the lines of the boot
    // as well.
    state.myTraces = std::make_unique<Testing::TraceRecorder>();
    Governor::ourCommandLine = "-init lifecycle";
    Governor& governor = Governor::Instance();
    governor.SetClock(&Now);
    state.myStarted = true;
    PublicVM::Create(state.myDriver);
    governor.SetUpVM(GCPtr<VM>(state.myDriver));
}

bool Sandbox::Run(const std::string& text)
{
    return myState->myDriver->ExecuteString(text);
}

std::string Sandbox::Global(const std::string& name)
{
    return Testing::GlobalText(GCPtr<VM>(myState->myDriver), name);
}

void Sandbox::TickAt(double seconds)
{
    ourNow = seconds;
    Governor::Instance().Tick();
}

std::vector<std::string> Sandbox::TakeTraces()
{
    std::vector<std::string> lines;
    // Lines on other channels are left out, and the Clear below discards them too, so a call
    // returns only what came since the previous one.
    for (const Testing::TraceRecorder::Line& line : myState->myTraces->myLines)
        if (line.myChannels.Contains("sprock"))
            lines.push_back(line.myText);
    myState->myTraces->Clear();
    return lines;
}
} // namespace AgentLifecycle
