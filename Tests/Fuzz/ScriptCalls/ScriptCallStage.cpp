#include "ScriptCallStage.h"

#include "NetworkInside.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/Lua/luadebug.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Crust/Governor/Governor.h"
#include "Crust/Governor/StartUpEngine.h"
#include "Platform/Dialogs/Dialogs.h"
#include "Platform/Host/Process.h"
#include "Support/ContentTree.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

namespace ScriptCallFuzzing
{
namespace
{
// Reads every word of a program that would have started, as the program would.
void ObserveSpawn(char* const* arguments)
{
    std::size_t bytes = 0;
    for (char* const* word = arguments; *word; ++word)
        bytes += std::strlen(*word);
    if (std::getenv("WENDAX_FUZZ_SHOW"))
        std::fprintf(stderr, "would start %s (%zu bytes of arguments)\n", arguments[0], bytes);
}

// Deep enough for "Library.SubNamespace.Function".
constexpr int kNamespaceDepth = 3;
// Ticks a timer's place is given to run its text; it runs in the first or second.
constexpr int kTimerTicks = 6;
constexpr double kTickSeconds = 0.02;
// Inputs run on a kept stage between two collections of the garbage.
constexpr int kInputsPerCollection = 32;

// The helpers of every place. F calls a function by its path (a global and the names inside it)
// inside call, so that an error ends
// the call only; R gives back a value an earlier call of the input returned (the places' own
// agents, world and values of each type first).
const char kHelpers[] = R"(
FuzzKept = {}
FuzzCount = 0
function FuzzQuiet(message)
    FuzzError = message
end
function FuzzKeep(value)
    if value ~= nil then
        local slot = FuzzCount
        while slot >= 16 do slot = slot - 16 end
        FuzzKept[slot + 1] = value
        FuzzCount = FuzzCount + 1
    end
end
function R(k)
    local n = FuzzCount
    if n > 16 then n = 16 end
    if n == 0 then return nil end
    while k >= n do k = k - n end
    return FuzzKept[k + 1]
end
function FuzzEcho(...)
    return arg[1], arg[2]
end
function FuzzFail(...)
    error("fuzz")
end
function FuzzLong(n)
    local s = "x"
    local length = 1
    while length < n do
        s = s .. s
        length = length * 2
    end
    return s
end
function FuzzLoop()
    local t = {1, "a"}
    t.self = t
    t[3] = {t}
    return t
end
-- A repetition of more than 16 MiB is the script's own big job, as a loop of a billion turns
-- would be: a gigabyte of text takes seconds to write under the sanitizers, past the time an
-- input may take, and tells nothing of the call. Those repetitions are left out.
function FuzzTooLong(value, args)
    if value ~= String.strrep then return nil end
    local piece, count = args[1], tonumber(args[2])
    if count == nil or (type(piece) ~= "string" and type(piece) ~= "number") then return nil end
    return String.strlen(piece .. "") * count > 16777216
end
function F(value, path, args)
    local i = 1
    while path[i] ~= nil do
        if type(value) ~= "table" then return end
        value = value[path[i]]
        i = i + 1
    end
    if type(value) == "function" and not FuzzTooLong(value, args) then
        local a, b = call(value, args, "x", FuzzQuiet)
        FuzzKeep(a)
        FuzzKeep(b)
    end
end
function FuzzBegin()
    FuzzKept = {}
    FuzzCount = 0
    F(Vector, {"New"}, {1, 2, 3; n = 3})
    F(Quatn, {"New"}, {n = 0})
    F(Matrix, {"New"}, {n = 0})
    F(Spot, {"New"}, {n = 0})
    F(Attributes, {"New"}, {"fuzz"; n = 1})
    F(Bin, {"New"}, {n = 0})
    F(Agent, {"Me"}, {n = 0})
    FuzzKeep(FuzzWorld)
    FuzzKeep(FuzzWorldAgent)
    FuzzKeep(FuzzGovernorAgent)
end
)";

// What each agent class adds: the text comes by a message and runs at once, or waits for the
// agent's timer, which fires in every step.
// The boot machine keeps the helpers as one function, so that a kept stage gets them back for the
// next input by a call rather than by compiling their text again, which took a quarter of an
// input's time.
const std::string kHelperFunction =
    std::string("function FuzzHelpers()\n") + kHelpers + "end\nFuzzHelpers()\n";

const char kAgentScript[] = R"(
function Initialize()
    Agent.SetTimer("Fuzz", Agent.Me(), "fuzz")
end
function MessageFuzzMeet(world, worldAgent, governorAgent)
    FuzzWorld = world
    FuzzWorldAgent = worldAgent
    FuzzGovernorAgent = governorAgent
end
function MessageFuzzTake(text)
    FuzzPending = text
end
function MessageFuzzReset()
    FuzzPending = nil
    FuzzDone = nil
end
function MessageFuzzRun(text)
    dostring(text)
    FuzzDone = 1
end
function TimerFuzz()
    if FuzzPending ~= nil then
        local text = FuzzPending
        FuzzPending = nil
        dostring(text)
        FuzzDone = 1
    end
end
)";

const char kBootScript[] = R"(
function FuzzSetUp()
    FuzzWorld = World.Create()
    World.OpenAccess(FuzzWorld)
    FuzzWorldAgent = Agent.Create("FuzzWorldAgent")
    World.CloseAccess()
    FuzzGovernorAgent = Agent.Create("FuzzGovernorAgent")
    Agent.SendMessage("FuzzMeet", FuzzWorldAgent, FuzzWorld, FuzzWorldAgent, FuzzGovernorAgent)
    Agent.SendMessage("FuzzMeet", FuzzGovernorAgent, FuzzWorld, FuzzWorldAgent, FuzzGovernorAgent)
end
)";

struct Stage
{
    std::unique_ptr<Testing::ContentTree> myTree;
    std::vector<std::string> myFunctions[static_cast<int>(Place::Count)];
    GCPtr<PublicVM> myBoot;
    GCPtr<World> myWorld;
    GCPtr<Agent> myWorldAgent;
    GCPtr<Agent> myGovernorAgent;
    // The boot machine's FuzzHelpers as SetUp defined it, held by a reference so that it stays
    // itself even when an input sets the name to something else.
    int myHelpersReference = LUA_NOREF;
    const void* myHelpers = nullptr;
    // Inputs run since the garbage was last collected.
    int myInputsSinceCollection = 0;
};

Stage* ourStage = nullptr;
double ourNow = 0.0;

double Now()
{
    return ourNow;
}

// Reports that no script call may cause: an engine assertion, or an exception that got past the
// script machinery to the tick's own guard.
const char* const kFaultReports[] = {"RELEASE_ASSERT(", "Exception caught in", "Unknown Error",
                                     "Unknown exception"};

// Every dialog is answered at once; its text is shown only when asked for (WENDAX_FUZZ_SHOW),
// since most calls of an input fail on purpose. A fault's report ends the run as a crash would.
void AnswerDialog(const std::string& title, const std::string& text)
{
    if (std::getenv("WENDAX_FUZZ_SHOW"))
        std::fprintf(stderr, "dialog %s: %s\n", title.c_str(), text.c_str());
    for (const char* fault : kFaultReports)
    {
        if (text.find(fault) != std::string::npos)
        {
            std::fprintf(stderr, "A script call caused this report:\n%s\n", text.c_str());
            std::abort();
        }
    }
}

std::string Header(const std::string& name, const World::HandlerList& components)
{
    std::string header = "#" + name + " specializes Agent embeds ";
    for (std::size_t i = 0; i < components.size(); i++)
        header += (i ? ", " : "") + components[i]->GetName();
    return header + "\n";
}

void CollectFunctions(lua_State* L, int table, const std::string& prefix, int depth,
                      std::set<const void*>& seen, std::vector<std::string>& names)
{
    lua_pushnil(L);
    while (lua_next(L, table) != 0)
    {
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            std::string key = lua_tostring(L, -2);
            if (lua_iscfunction(L, -1))
                names.push_back(prefix + key);
            else if (lua_istable(L, -1) && depth < kNamespaceDepth &&
                     seen.insert(lua_topointer(L, -1)).second)
                CollectFunctions(L, lua_gettop(L), prefix + key + ".", depth + 1, seen, names);
        }
        lua_pop(L, 1);
    }
}

std::vector<std::string> FunctionsIn(const VM& vm)
{
    lua_State* L = VM::ourState;
    int top = lua_gettop(L);
    CorePushValue(L, vm.GetGlobals());
    std::set<const void*> seen{lua_topointer(L, -1)};
    std::vector<std::string> names;
    CollectFunctions(L, lua_gettop(L), "", 0, seen, names);
    lua_settop(L, top);
    std::sort(names.begin(), names.end());
    return names;
}

GCPtr<Agent> AgentIn(const GCPtr<PublicVM>& vm, const std::string& name)
{
    TObject value = CoreRawGetString(VM::ourState, vm->GetGlobals(), name);
    if (ttype(&value) != LUA_TUSERDATA || !CoreUserDataPointer(value))
        return GCPtr<Agent>();
    GCPtr<Agent>* agent = static_cast<GCPtr<Agent>*>(CoreUserDataPointer(value));
    return agent->IsValid() ? *agent : GCPtr<Agent>();
}

bool IsDone(const GCPtr<Agent>& agent)
{
    if (!agent.IsValid())
        return true;
    TObject value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "FuzzDone");
    return ttype(&value) == LUA_TNUMBER;
}

void Tick()
{
    ourNow += kTickSeconds;
    Governor::Instance().Tick();
}

void SetUp()
{
    Governor& governor = Governor::Instance();
    PublicVM::Create(ourStage->myBoot);
    governor.SetUpVM(GCPtr<VM>(ourStage->myBoot));
    if (!ourStage->myBoot->ExecuteString(kHelperFunction + kBootScript) ||
        !ourStage->myBoot->ExecuteString("FuzzSetUp()"))
        throw std::runtime_error("the fuzzing stage cannot be set up");
    TObject helpers = CoreRawGetString(VM::ourState, ourStage->myBoot->GetGlobals(), "FuzzHelpers");
    ourStage->myHelpers = CoreIdentity(helpers);
    CorePushValue(VM::ourState, helpers);
    ourStage->myHelpersReference = lua_ref(VM::ourState, 1);
    ourStage->myWorldAgent = AgentIn(ourStage->myBoot, "FuzzWorldAgent");
    ourStage->myGovernorAgent = AgentIn(ourStage->myBoot, "FuzzGovernorAgent");
    if (!ourStage->myWorldAgent.IsValid() || !ourStage->myGovernorAgent.IsValid())
        throw std::runtime_error("the fuzzing agents cannot be made");
    const std::vector<GCPtr<World>>& worlds = governor.GetWorlds();
    ourStage->myWorld = worlds.size() == 1 ? worlds.front() : GCPtr<World>();
}

std::size_t AgentCount(const GCPtr<AgentManager>& manager)
{
    std::vector<GCPtr<Agent>> agents;
    if (manager.IsValid())
        manager->GetAgents(agents);
    return agents.size();
}

// Whether the stage is as SetUp made it, so that the next input can run on it without a new
// world and new agents (which would cost most of an input's time): the one world, running, and
// its one agent, the one governor agent and the boot machine, none of them debugged. An input
// that made or destroyed any of them, or paused the world, leaves a stage made anew.
// WENDAX_FUZZ_FRESH set makes every input's stage anew, to replay a finding on its own.
bool StageIsWhole()
{
    Governor& governor = Governor::Instance();
    const Stage& stage = *ourStage;
    if (std::getenv("WENDAX_FUZZ_FRESH") || !stage.myBoot.IsValid() || stage.myBoot->IsDebugged() ||
        !stage.myWorldAgent.IsValid() || !stage.myGovernorAgent.IsValid() || !stage.myWorld.IsValid())
        return false;
    const std::vector<GCPtr<World>>& worlds = governor.GetWorlds();
    if (worlds.size() != 1 || worlds.front() != stage.myWorld || stage.myWorld->IsPaused())
        return false;
    return AgentCount(governor.GetAgentManager()) == 1 && AgentCount(stage.myWorld->GetAgentManager()) == 1;
}

void TearDown()
{
    Governor& governor = Governor::Instance();
    ourStage->myWorld.Reset();
    ourStage->myWorldAgent.Reset();
    ourStage->myGovernorAgent.Reset();
    // Debug.BecomeDebugger holds the machine for the debugger; the engine's boot machine lives
    // as long as the process, this one goes with its input.
    if (ourStage->myBoot.IsValid() && ourStage->myBoot->IsDebugged())
        VM::SetDebugged(false, GCPtr<VM>(ourStage->myBoot));
    ourStage->myBoot.Reset();
    if (ourStage->myHelpersReference != LUA_NOREF)
        lua_unref(VM::ourState, ourStage->myHelpersReference);
    ourStage->myHelpersReference = LUA_NOREF;
    ourStage->myHelpers = nullptr;
    // A world that a call destroyed goes at the next tick's start; every other one here.
    std::vector<GCPtr<World>> worlds = governor.GetWorlds();
    for (const GCPtr<World>& world : worlds)
        governor.DestroyWorld(world);
    governor.GetAgentManager()->DestroyAllAgents();
    // The hooks are the language state's, which every input shares: one an input set (a
    // function that raises an error, say) would fail every later input from its first call.
    lua_setcallhook(VM::ourState, nullptr);
    lua_setlinehook(VM::ourState, nullptr);
    Tick();
    VM::CollectGarbage(false);
}
} // namespace

void Start()
{
    if (ourStage)
        return;
    ourStage = new Stage;
    ourStage->myTree = std::make_unique<Testing::ContentTree>("fuzz-script-calls");
    const Testing::ContentTree& tree = *ourStage->myTree;
    std::filesystem::current_path(tree.GetFolder());
    std::filesystem::copy_file(WENDAX_TEST_KEY_FILE, tree.Path("yt.eoo"));
    std::filesystem::create_directories(tree.Path("User"));
    setenv("HOME", tree.Path("User").c_str(), 1);
    setenv("XDG_DATA_HOME", tree.Path("User/AppData").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree.Path("User/Config").c_str(), 1);
    unsetenv("DISPLAY");
    Dialogs::SetObserver(&AnswerDialog, 0);
    ErrorLog::SetHomeFolderSource(&FileSystem::GetHomeAliasValue);

    // The classes embed every component their level has.
    FillHandlerLists();
    tree.WriteEnciphered("Agents/World/Fuzz/FuzzWorldAgent.sax",
                         Header("FuzzWorldAgent", World::ourComponents) + kHelpers + kAgentScript,
                         WENDAX_TEST_PUBLIC_KEY_FILE);
    tree.WriteEnciphered("Agents/Governor/Fuzz/FuzzGovernorAgent.sax",
                         Header("FuzzGovernorAgent", Governor::ourComponents) + kHelpers + kAgentScript,
                         WENDAX_TEST_PUBLIC_KEY_FILE);
    tree.WriteEnciphered("Scripts/Boot/fuzz.ssx", "booted = 1\n", WENDAX_TEST_PUBLIC_KEY_FILE);

    Host::SetSpawnObserver(&ObserveSpawn);
    KeepNetworkInside();
    Governor::ourCommandLine = "-init fuzz";
    Governor::Instance().SetClock(&Now);
    SetUp();
    ourStage->myFunctions[static_cast<int>(Place::Boot)] = FunctionsIn(*ourStage->myBoot);
    for (Place place : {Place::GovernorTimer, Place::GovernorMessage})
        ourStage->myFunctions[static_cast<int>(place)] = FunctionsIn(*ourStage->myGovernorAgent);
    for (Place place : {Place::WorldTimer, Place::WorldMessage})
        ourStage->myFunctions[static_cast<int>(place)] = FunctionsIn(*ourStage->myWorldAgent);
    TearDown();
    // The folder goes at exit; the process ends there, as the engine's does, without the
    // governor's destruction.
    std::atexit([] { std::filesystem::remove_all(ourStage->myTree->GetFolder()); });
}

const std::vector<std::string>& FunctionsOf(Place place)
{
    Start();
    return ourStage->myFunctions[static_cast<int>(place)];
}

std::vector<std::string> ComponentsOf(Place place)
{
    Start();
    std::vector<std::string> names;
    if (place == Place::Boot)
        return names;
    bool world = place == Place::WorldTimer || place == Place::WorldMessage;
    for (const GCPtr<ScriptHandlerBase>& component : world ? World::ourComponents : Governor::ourComponents)
        names.push_back(component->GetName());
    return names;
}

std::string Quote(const std::string& bytes)
{
    std::string quoted = "\"";
    for (unsigned char c : bytes)
    {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
        {
            quoted += static_cast<char>(c);
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03u", c);
        quoted += escape;
    }
    return quoted + "\"";
}

namespace
{
// Readies the stage for an input: the one left by the last input when it is whole, with the
// boot machine's helpers defined afresh and the agents' pending text dropped; a new one otherwise,
// or when an input set FuzzHelpers to something else.
void Ready()
{
    // The hooks are the language state's, which every input shares: one an input set (a
    // function that raises an error, say) would fail every later input from its first call.
    lua_setcallhook(VM::ourState, nullptr);
    lua_setlinehook(VM::ourState, nullptr);
    if (!StageIsWhole())
    {
        TearDown();
        SetUp();
        return;
    }
    const bool helpersKept = CoreIdentity(CoreRawGetString(VM::ourState, ourStage->myBoot->GetGlobals(),
                                                           "FuzzHelpers")) == ourStage->myHelpers;
    if (!helpersKept || !ourStage->myBoot->ExecuteString("FuzzHelpers()") ||
        !ourStage->myBoot->ExecuteString("Agent.SendMessage('FuzzReset', FuzzWorldAgent)"
                                         " Agent.SendMessage('FuzzReset', FuzzGovernorAgent)"))
    {
        TearDown();
        SetUp();
    }
}

// What an input leaves is kept for the next when it can be; the garbage goes now and then, as
// in the engine's own run.
void Finish()
{
    if (!StageIsWhole())
    {
        TearDown();
        ourStage->myInputsSinceCollection = 0;
        return;
    }
    lua_setcallhook(VM::ourState, nullptr);
    lua_setlinehook(VM::ourState, nullptr);
    // As a world step ends: the next input begins with no world open, in the governor's context.
    if (GCPtr<World> open = World::GetActive(); open.IsValid())
        open->Deactivate();
    Governor::Instance().MakeCurrent();
    if (++ourStage->myInputsSinceCollection >= kInputsPerCollection)
    {
        ourStage->myInputsSinceCollection = 0;
        Tick();
        VM::CollectGarbage(false);
    }
}
} // namespace

void Run(Place place, const std::string& text)
{
    Start();
    Ready();
    GCPtr<PublicVM> boot = ourStage->myBoot;
    switch (place)
    {
    case Place::Boot:
        boot->ExecuteString(text);
        break;
    case Place::WorldMessage:
        boot->ExecuteString("Agent.SendMessage('FuzzRun', FuzzWorldAgent, " + Quote(text) + ")");
        break;
    case Place::GovernorMessage:
        boot->ExecuteString("Agent.SendMessage('FuzzRun', FuzzGovernorAgent, " + Quote(text) + ")");
        break;
    case Place::WorldTimer:
    case Place::GovernorTimer:
    {
        bool world = place == Place::WorldTimer;
        GCPtr<Agent> agent = world ? ourStage->myWorldAgent : ourStage->myGovernorAgent;
        boot->ExecuteString(std::string("Agent.SendMessage('FuzzTake', ") +
                            (world ? "FuzzWorldAgent" : "FuzzGovernorAgent") + ", " + Quote(text) + ")");
        for (int tick = 0; tick < kTimerTicks && !IsDone(agent); tick++)
            Tick();
        break;
    }
    case Place::Count:
        break;
    }
    Finish();
}
} // namespace ScriptCallFuzzing
