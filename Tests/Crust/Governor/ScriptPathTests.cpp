// Every script function that takes a path holds it to the roots with one check. Two tests:
//
// - A sweep over every function that the libraries and components register, in the boot virtual
//   machine, a governor agent and a world agent: each is called with a path outside every root in
//   its string arguments (its other arguments found from its own argument errors). No call may
//   reach the file system there (an inotify watch on that folder sees every open, read, write,
//   creation and removal, whatever library makes it), and the functions that refuse with the
//   path check's text are exactly the list of path-taking functions below.
// - The table of path cases (outside every root, "..", a link inside HOME that leads out, the key
//   file, by a link and by a hard link, the user data folder that HOME once was, HOME itself as a
//   destination) through every function of that list: each refused with the check's text, the
//   path in it as written.
#include "Governor/GovernorTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// The path-taking functions, by the virtual machine kind that has them. Sound.Play and
// Sound.Stream never stop a script, so their refusal is traced rather than raised. Fonts and
// images count: a picture's pixels can be read back.
const std::set<std::string> kPathFunctions = {
    "Bin.ReadFile",
    "Bin.WriteFile",
    "Camera.SaveToFile",
    "GUI.CreateButtonEx",
    "GUI.CreateCombo",
    "GUI.CreateList",
    "GUI.CreatePicture",
    "GUI.CreateText",
    "GUI.CreateTextBox",
    "GUI.CreateTextEdit",
    "GUI.EditPicture",
    "GUI.MeasureText",
    "Genome.Load",
    "Genome.LoadDirectToTable",
    "Genome.Mutate",
    "Genome.RandomCrossover",
    "Genome.Save",
    "Genome.SaveArchived",
    "Genome.SaveDirectFromTable",
    "Karma.CreateBody",
    "Karma.CreateGeometry",
    "Karma.CreatePolysoup",
    "Karma.LoadPGMHeightField",
    "Sound.Play",
    "Sound.Stream",
    "String.ReadFile",
    "String.WriteFile",
    "System.AddValidWriteSubdir",
    "System.ArchiveFile",
    "System.Copy",
    "System.CopyDirectory",
    "System.CreateDirectory",
    "System.CreateHomeDirectory",
    "System.DeleteFile",
    "System.GetDirectoryContents",
    "System.IsArchive",
    "System.IsValidPath",
    "System.ReadArchiveTable",
    "System.ReadTable",
    "System.RemoveDirectory",
    "System.RemoveValidWritePath",
    "System.UnarchiveFile",
    "System.Unzip",
    "System.WriteArchiveTable",
    "System.WriteTable",
    "System.Zip",
    "Terrain.Load",
    "Terrain.RegisterBrush",
    "Terrain.Save",
    "Visual.Create",
    "Visual.CreateHemisphere",
    "Visual.LoadScene",
    "World.OpenVisualInput",
    "World.OpenVisualOutput",
    "XML.Load",
    "XML.LoadDirectToTable",
    "XML.Save",
    "XML.SaveArchived",
    "XML.SaveDirectFromTable",
};

// Functions that name their files from a folder of their own: the calling agent's class folder,
// or HOME.
const std::set<std::string> kFromClassFolder = {
    "Genome.Mutate",        "Genome.RandomCrossover",   "Karma.CreateBody", "Karma.CreateGeometry",
    "Karma.CreatePolysoup", "Karma.LoadPGMHeightField", "Visual.Create",    "Visual.LoadScene"};
const std::set<std::string> kFromHome = {"System.CreateHomeDirectory"};
// Image names are titles looked up in the texture folders: their way out is the setting
// "texture_path", which the sweep points outside the roots.
const std::set<std::string> kImageNames = {"GUI.CreateButtonEx", "GUI.CreatePicture",
                                           "Visual.CreateHemisphere"};
// A name that the function completes with an extension of its own never names the key file.
const std::set<std::string> kWithExtension = {"Visual.Create"};
// Functions that write or remove what a path names: a root itself is no destination of theirs.
// (System.RemoveValidWritePath takes a root by its own name.)
const std::set<std::string> kWriters = {"Bin.WriteFile",
                                        "Genome.Save",
                                        "Genome.SaveArchived",
                                        "Genome.SaveDirectFromTable",
                                        "String.WriteFile",
                                        "System.AddValidWriteSubdir",
                                        "System.ArchiveFile",
                                        "System.Copy",
                                        "System.CopyDirectory",
                                        "System.CreateDirectory",
                                        "System.CreateHomeDirectory",
                                        "System.DeleteFile",
                                        "System.RemoveDirectory",
                                        "System.UnarchiveFile",
                                        "System.Unzip",
                                        "System.WriteArchiveTable",
                                        "System.WriteTable",
                                        "System.Zip",
                                        "Terrain.Save",
                                        "World.OpenVisualOutput",
                                        "XML.Save",
                                        "XML.SaveArchived",
                                        "XML.SaveDirectFromTable"};

// Functions that end or hold the process, or end the agents and worlds the sweep runs in; none
// of them takes a path.
const std::set<std::string> kNotCalled = {"System.Exit",     "System.BrutalAbort", "System.Crash",
                                          "System.MainLoop", "Agent.Zap",          "Agent.Destroy",
                                          "World.Destroy"};

// The kinds of value tried, in this order, for an argument that a function refuses.
const char* const kCandidates[] = {
    "1", "{}", "Vector.New(0, 0, 0)", "Quatn.New()", "Attributes.New()", "Bin.New()", "false"};
constexpr int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);
constexpr int kMaxArguments = 9;
constexpr int kMaxAttempts = 40;

const char kWorldProber[] =
    "#Prober specializes Agent embeds Socket, Input, Camera, GUI, Visual, Sound, Karma, "
    "Neural, Genome, Terrain\n"
    "function MessageLoadGenome() Genome.LoadString('<genome/>') end\n";
const char kGovernorProber[] =
    "#GovernorProber specializes Agent embeds Socket, Input, Camera, GUI, XML, Visual, Sound, UI, Log\n";

// Sees whatever touches the watched folders.
class Watch
{
public:
    Watch() : myFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Watch() { close(myFd); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void Add(const std::string& folder)
    {
        inotify_add_watch(myFd, folder.c_str(), IN_ALL_EVENTS & ~IN_CLOSE_NOWRITE);
    }
    // Whether anything happened since the last call.
    bool Touched()
    {
        char buffer[8192];
        bool any = false;
        while (read(myFd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    int myFd;
};

class ScriptPathTest : public GovernorTest
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        // The user data folder lies outside the program folder, as it does for a user.
        myUserData = (myTree->GetFolder().parent_path() / ("userdata-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(myUserData);
        std::filesystem::create_directories(myUserData);
        setenv("XDG_DATA_HOME", myUserData.c_str(), 1);
        WriteWorldClass("Prober", kWorldProber);
        WriteGovernorClass("GovernorProber", kGovernorProber);
        Start();
        ASSERT_TRUE(
            Run("w = World.Create() World.OpenAccess(w) prober = Agent.Create(\"Prober\") World.CloseAccess()"
                " governorProber = Agent.Create(\"GovernorProber\")"));
        myWorldAgent = AgentGlobal("prober");
        myGovernorAgent = AgentGlobal("governorProber");
        ASSERT_TRUE(myWorldAgent.IsValid() && myGovernorAgent.IsValid());
        // The genome functions that read files want a genome first.
        ASSERT_TRUE(Run("World.OpenAccess(w) Agent.SendMessage('LoadGenome', prober) World.CloseAccess()"));
        myOutside = (myTree->GetFolder().parent_path() / ("outside-" + std::to_string(getpid()))).string();
        myRelativeOutside = "../../../../../../../../../../../../.." + myOutside + "/file";
        std::filesystem::remove_all(myOutside);
        std::filesystem::create_directories(myOutside + "/folder");
        std::ofstream(myOutside + "/file") << "1 = 1\n";
        std::ofstream(myOutside + "/folder/file") << "x";
        // Images are found by their titles in the texture folders, which a script may point out of
        // the roots: there they are refused, never read.
        std::ofstream(myOutside + "/file.png") << "x";
        std::ofstream(myOutside + "/folder.png") << "x";
        Config::SetValue<std::string>("texture_path", myOutside);
        myWatch.Add(myOutside);
        myWatch.Add(myOutside + "/folder");
    }
    void TearDown() override
    {
        // What the debug functions called by the sweep left behind.
        for (const Machine& machine : Machines())
            VM::SetDebugged(false, machine.myVM);
        DebugLibrary::ourBreakpoints.clear();
        DebugLibrary::ourStepInto = DebugLibrary::ourStepOver = DebugLibrary::ourStepOut = false;
        DebugLibrary::RemoveHook();
        SprockInjection::ourRoleChanged = false;
        myWorldAgent.Reset();
        myGovernorAgent.Reset();
        std::filesystem::remove_all(myOutside);
        GovernorTest::TearDown();
        std::filesystem::remove_all(myUserData);
    }

    struct Machine
    {
        const char* myName;
        GCPtr<VM> myVM;
        bool myWorld;
    };
    std::vector<Machine> Machines()
    {
        Run("x = 1");
        return {{"boot", GCPtr<VM>(myDriver), false},
                {"governor agent", GCPtr<VM>(myGovernorAgent), false},
                {"world agent", GCPtr<VM>(myWorldAgent), true}};
    }

    // The native functions in a machine's globals and namespace tables, by their script names.
    static std::vector<std::string> NativeFunctions(const GCPtr<VM>& vm)
    {
        std::vector<std::string> names;
        auto collect = [&](const std::string& prefix, const TObject& table, int depth, auto& self) -> void
        {
            CoreForEachEntry(table,
                             [&](const TObject& key, const TObject& value)
                             {
                                 if (ttype(&key) != LUA_TSTRING)
                                     return true;
                                 std::string name = prefix + std::string(svalue(&key), tsvalue(&key)->len);
                                 if (ttype(&value) == LUA_TFUNCTION && CoreParameterCount(value) < 0)
                                     names.push_back(name);
                                 else if (ttype(&value) == LUA_TTABLE && depth < 2 && name != "InitVars")
                                     self(name + ".", value, depth + 1, self);
                                 return true;
                             });
        };
        collect("", vm->GetGlobals(), 0, collect);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the call in the machine; the script error's first line, "" when it ran, or the
    // engine's report of another failure.
    std::string Call(const Machine& machine, const std::string& call)
    {
        myTraces.Clear();
        bool ran = machine.myWorld ? RunInWorld(machine, call) : machine.myVM->ExecuteString(call);
        if (ran)
            return "";
        for (const Testing::TraceRecorder::Line& line : myTraces.myLines)
        {
            for (const char* head : {"Sprock agent error\n", "Sprock script error\n"})
            {
                std::size_t at = line.myText.find(head);
                if (at == std::string::npos)
                    continue;
                std::string rest = line.myText.substr(at + std::strlen(head));
                return rest.substr(0, rest.find('\n'));
            }
        }
        return "(failed) " + myTraces.On("error");
    }

    bool RunInWorld(const Machine& machine, const std::string& call)
    {
        Run("World.OpenAccess(w)");
        bool ran = machine.myVM->ExecuteString(call);
        Run("World.CloseAccess()");
        return ran;
    }

    static std::string CallText(const std::string& function, const std::vector<std::string>& arguments)
    {
        std::string text = function + "(";
        for (std::size_t i = 0; i < arguments.size(); i++)
            text += (i ? ", " : "") + arguments[i];
        return text + ")";
    }

    // Arguments that the function accepts as far as their kinds go, every string one being the
    // path; found from the function's own argument errors.
    std::vector<std::string> FindArguments(const Machine& machine, const std::string& function,
                                           const std::string& path)
    {
        std::vector<std::string> arguments(1, path);
        std::vector<int> tried(kMaxArguments + 1, -1);
        for (int attempt = 0; attempt < kMaxAttempts; attempt++)
        {
            std::string error = Call(machine, CallText(function, arguments));
            int expected = 0;
            int position = 0;
            if (std::sscanf(error.c_str(), "Invalid number of arguments, %d", &expected) == 1 &&
                expected <= kMaxArguments)
            {
                // "a, b, expected": the largest count is the one with every argument.
                std::size_t comma = error.find(", expected");
                if (comma != std::string::npos)
                    expected = std::atoi(error.c_str() + error.rfind(' ', error.rfind(',', comma - 1)) + 1);
                if (static_cast<int>(arguments.size()) == expected)
                    return arguments;
                arguments.resize(expected, path);
                continue;
            }
            if (std::sscanf(error.c_str(), "Invalid argument %d.", &position) == 1 && position >= 1 &&
                position <= kMaxArguments)
            {
                if (position > static_cast<int>(arguments.size()))
                    arguments.resize(position, path);
                int next = ++tried[position];
                if (next >= kCandidateCount)
                    return arguments;
                arguments[position - 1] = kCandidates[next];
                continue;
            }
            return arguments;
        }
        return arguments;
    }

    static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

    GCPtr<Agent> myWorldAgent;
    GCPtr<Agent> myGovernorAgent;
    std::string myOutside;
    std::string myUserData;
    std::string myRelativeOutside;
    Watch myWatch;
};

// Where a function finds the machine that has it: the world agent for the world components.
const char* kWorldOnly[] = {"Genome.", "Karma.", "Terrain.", "Visual."};

// The path check's text for a path that holds the one given (a function may put a folder in
// front of what the script wrote, as a class folder or HOME).
bool IsRefusal(const std::string& error, const std::string& path)
{
    for (const char* kind : {"source", "destination"})
    {
        std::string start = std::string("Invalid ") + kind + " ";
        std::string outside = std::string(": Must be in a subdir of allowed ") + kind + " paths.";
        std::string moving = ": Directory repostitioning not permitted.";
        std::size_t at = error.find(start);
        if (at == std::string::npos || error.find(path, at) == std::string::npos)
            continue;
        if (error.ends_with(outside) || error.ends_with(moving))
            return true;
    }
    return false;
}

TEST_F(ScriptPathTest, NoFunctionReachesAPathOutsideTheRootsAndTheListOfPathFunctionsIsComplete)
{
    std::set<std::string> refusing;
    std::set<std::string> registered;
    for (const Machine& machine : Machines())
    {
        for (const std::string& function : NativeFunctions(machine.myVM))
        {
            if (kNotCalled.count(function))
                continue;
            registered.insert(function);
            // Names that exist as written (a check that looks a missing name up without regard to
            // case lists its folder, which is no reach of the path itself), absolute and relative;
            // the relative one leads out of a class folder as well.
            for (const std::string& path : {myOutside + "/file", myOutside + "/folder", myRelativeOutside})
            {
                std::vector<std::string> arguments = FindArguments(machine, function, Quoted(path));
                myWatch.Touched();
                std::size_t active = VM::ourActiveStack.size();
                std::string error = Call(machine, CallText(function, arguments));
                EXPECT_EQ(VM::ourActiveStack.size(), active)
                    << machine.myName << ": " << CallText(function, arguments)
                    << " left the running VMs changed";
                EXPECT_FALSE(myWatch.Touched())
                    << machine.myName << ": " << CallText(function, arguments) << " reached " << path << "\n"
                    << error;
                bool traced = false;
                for (const Testing::TraceRecorder::Line& line : myTraces.myLines)
                {
                    std::string text = line.myText;
                    while (!text.empty() && text.back() == '\n')
                        text.pop_back();
                    traced = traced || (text.rfind("Sound: ", 0) == 0 && IsRefusal(text, path));
                }
                if (IsRefusal(error, path) || traced)
                    refusing.insert(function);
            }
        }
    }
    std::vector<std::string> unlisted;
    std::set_difference(refusing.begin(), refusing.end(), kPathFunctions.begin(), kPathFunctions.end(),
                        std::back_inserter(unlisted));
    std::vector<std::string> notRefusing;
    std::set_difference(kPathFunctions.begin(), kPathFunctions.end(), refusing.begin(), refusing.end(),
                        std::back_inserter(notRefusing));
    EXPECT_EQ(unlisted, std::vector<std::string>())
        << "functions that check a path are missing from the list";
    EXPECT_EQ(notRefusing, std::vector<std::string>()) << "listed functions that do not refuse";
    for (const std::string& function : kPathFunctions)
        EXPECT_TRUE(registered.count(function)) << function << " is registered nowhere";
}
// The path cases through every path-taking function, each written from where that function
// starts: the current folder (the program's), the calling agent's class folder, or HOME.
TEST_F(ScriptPathTest, EveryPathFunctionRefusesEveryWayOut)
{
    std::string home;
    FileSystem::GetPathAlias("HOME", home);
    std::string data = myUserData;
    std::ofstream(data + "/other-programs-data") << "x";
    for (const std::string& folder : {home, Path("Agents/World/Test"), Path("Agents/Governor/Test")})
    {
        std::filesystem::create_directory_symlink(myOutside, folder + "/out");
        std::filesystem::create_symlink(Path("yt.eoo"), folder + "/key");
        std::filesystem::create_hard_link(Path("yt.eoo"), folder + "/keytwin");
        std::filesystem::create_directory_symlink(data, folder + "/data");
    }
    struct Case
    {
        const char* myName;
        std::string myFromRoot;   // absolute, or from the current folder
        std::string myFromFolder; // from the class folder or HOME
        bool myWritersOnly;
    };
    const Case cases[] = {
        {"outside every root", myOutside + "/file", "out/file", false},
        {"..", home + "/../x", "../x", false},
        {"a link that leads out", home + "/out/file", "out/file", false},
        {"the key file", "yt.eoo", "key", false},
        {"a hard link to the key file", home + "/keytwin", "keytwin", false},
        {"the user data folder that HOME once was", data + "/other-programs-data", "data/other-programs-data",
         false},
        {"HOME itself", home, "", true},
    };
    std::map<std::string, const Machine*> machines;
    std::vector<Machine> all = Machines();
    for (const Machine& machine : all)
    {
        for (const std::string& function : NativeFunctions(machine.myVM))
        {
            bool worldOnly = std::any_of(std::begin(kWorldOnly), std::end(kWorldOnly),
                                         [&](const char* prefix) { return function.rfind(prefix, 0) == 0; });
            if (kPathFunctions.count(function) && !machines.count(function) &&
                (machine.myWorld || !worldOnly))
                machines[function] = &machine;
        }
    }
    for (const std::string& function : kPathFunctions)
    {
        ASSERT_TRUE(machines.count(function)) << function;
        const Machine& machine = *machines[function];
        std::vector<std::string> arguments = FindArguments(machine, function, Quoted(myOutside + "/file"));
        if (kImageNames.count(function))
            continue;
        for (const Case& test : cases)
        {
            if ((test.myWritersOnly && !kWriters.count(function)) ||
                (kWithExtension.count(function) &&
                 std::string(test.myName).find("key file") != std::string::npos))
                continue;
            bool fromFolder = kFromClassFolder.count(function) || kFromHome.count(function);
            std::string path = fromFolder ? test.myFromFolder : test.myFromRoot;
            std::vector<std::string> withCase = arguments;
            for (std::string& argument : withCase)
            {
                if (argument.front() == '\'')
                    argument = Quoted(path);
            }
            SCOPED_TRACE(machine.myName + std::string(": ") + CallText(function, withCase) + " (" +
                         test.myName + ")");
            myWatch.Touched();
            std::string error = Call(machine, CallText(function, withCase));
            bool traced = myTraces.Has("Sound: Invalid source ");
            EXPECT_TRUE(IsRefusal(error, path) || (traced && function.rfind("Sound.", 0) == 0)) << error;
            EXPECT_FALSE(myWatch.Touched());
        }
    }
}

// The physics shape functions name a file that the loader completes with ".ipf": what is checked
// is the file that the loader opens, not the name without its extension.
TEST_F(ScriptPathTest, AShapeIsCheckedAsTheFileThatItsNameCompletesTo)
{
    std::filesystem::create_symlink(myOutside + "/file", Path("Agents/World/Test") + "/shape.ipf");
    std::vector<Machine> all = Machines();
    const Machine& world = all.back();
    for (const char* function : {"Karma.CreateBody", "Karma.CreateGeometry", "Karma.CreatePolysoup"})
    {
        std::vector<std::string> arguments = FindArguments(world, function, Quoted(myOutside + "/file"));
        for (std::string& argument : arguments)
        {
            if (argument.front() == '\'')
                argument = Quoted("shape");
        }
        SCOPED_TRACE(CallText(function, arguments));
        myWatch.Touched();
        std::string error = Call(world, CallText(function, arguments));
        EXPECT_TRUE(IsRefusal(error, "shape.ipf")) << error;
        EXPECT_FALSE(myWatch.Touched());
    }
}
} // namespace
