// The governor's start-up: options, path variables and roots, video settings, handler lists,
// the boot script and its failures.
#include "Governor/GovernorTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Exception.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/VM/ScriptLoader.h"
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/StartUpEngine.h"
#include "Support/TestSupport.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace
{
// A reference parameter carries the result, and the string starts out empty, so an alias for which
// the call stores nothing comes back as "" and fails the comparison with a real path.
std::string Alias(const char* name)
{
    std::string value;
    FileSystem::GetPathAlias(name, value);
    return value;
}

// The match is on the whole string: a path with a trailing slash does not equal the same path
// without one, and a parent folder in the list does not count for its subfolders.
bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Joins the names in list order with single spaces, so that one string comparison checks which
// handlers are in the list, that none is doubled, and their order.
std::string Names(const World::HandlerList& list)
{
    std::string names;
    for (const GCPtr<ScriptHandlerBase>& handler : list)
        names += (names.empty() ? "" : " ") + handler->GetName();
    return names;
}

// The expected value is written as the fixture's Variable() spells it: the type, a space and the
// value, as in "bool true", or "absent" for a variable that is not set.
struct OptionCase
{
    const char* myCommandLine;
    const char* myVariable;
    const char* myValue;
};

// Joins the governor fixture to the table rows. Each row becomes a test of its own with a new
// fixture object, so a failing row does not stop the ones after it.
class OptionTest : public GovernorTest, public ::testing::WithParamInterface<OptionCase>
{
};

// The rows without an option show that the variables stay absent rather than being set to false.
// An option that sets several variables, such as -monitor, has one row for each of them, and -safe
// is tried on both sides of -init because the order must not matter.
const OptionCase kOptions[] = {
    {"-init test", "safe_mode", "absent"},
    {"-init test", "studio_mode", "absent"},
    {"-init test", "monitor_socket", "absent"},
    {"-init test -safe", "safe_mode", "bool true"},
    {"-safe -init test", "safe_mode", "bool true"},
    {"-init test -monitor", "monitor_socket", "bool true"},
    {"-init test -monitor", "agent_monitor", "bool true"},
    {"-init test -monitor", "agent_trace", "bool true"},
    {"-init test -debug", "sprock_trace", "absent"},
    {"-init test", "script_extension", "string .ssx"},
    // A word that only begins with an option still counts as the option.
    {"-init test -safety", "safe_mode", "bool true"},
};

TEST_P(OptionTest, SetsItsVariables)
{
    // The options are read during start-up, so the variable can be looked up as soon as Start
    // returns.
    Start(GetParam().myCommandLine);
    EXPECT_EQ(Variable(GetParam().myVariable), GetParam().myValue);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::ValuesIn(kOptions));

TEST(CommandLineTest, FindsOptionsAndTheirValues)
{
    EXPECT_TRUE(HasOption("-a -init name", "-init"));
    // Options are told apart by case.
    EXPECT_FALSE(HasOption("-a -INIT name", "-init"));
    EXPECT_EQ(GetOptionWord("-init boot -x", "-init"), "boot");
    // An option at the end of the line has no word after it, and the result is an empty string,
    // not an error.
    EXPECT_EQ(GetOptionWord("-init", "-init"), "");
    EXPECT_EQ(GetOptionWord("-luastack 8192", "-luastack"), "8192");
    // Unlike the plain word above, a value may be quoted to hold spaces, and the quotes are taken
    // off. Without a closing quote the value runs to the end of the line, as the "unended" check
    // below shows.
    EXPECT_EQ(GetOptionValue("-videocfg \"my video.cfg\" -safe", "-videocfg"), "my video.cfg");
    EXPECT_EQ(GetOptionValue("-videocfg plain.cfg -safe", "-videocfg"), "plain.cfg");
    EXPECT_EQ(GetOptionValue("-videocfg \"unended", "-videocfg"), "unended");
    // The first argument, the program's name, is left out of the joined line. Arguments that hold
    // a space or are empty get quotes, so splitting the line again gives the same words; without
    // them the empty argument would vanish.
    const char* arguments[] = {"WendaxEngine", "-videocfg", "my video.cfg", "", "-safe"};
    EXPECT_EQ(JoinCommandLine(5, arguments), "-videocfg \"my video.cfg\" \"\" -safe");
}

// Help must match a whole word, while the ordinary options also match by their beginning: "-hx"
// and "-helpful" are no requests, though "-safety" counts as -safe. A quoted "--help me" is one
// word with a space in it, so it does not match either.
TEST(CommandLineTest, HelpIsAWordOfItsOwn)
{
    for (const char* line : {"-h", "-help", "--help", "-safe --help", "-init x -h"})
        EXPECT_TRUE(IsHelpRequest(line)) << line;
    for (const char* line : {"", "-hx", "-init help", "-helpful", "\"--help me\""})
        EXPECT_FALSE(IsHelpRequest(line)) << line;
    // The search text starts with two spaces, the indent of the option list, so an option that is
    // merely mentioned inside a sentence of the usage text does not satisfy the check.
    std::string usage = GetUsageText();
    for (const char* option :
         {"-init", "-videocfg", "-splash", "-luastack", "-safe", "-studio", "-debug", "-monitor"})
        EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
}

TEST(CommandLineTest, VersionIsAWordOfItsOwnAndNumbersMustBeNumbers)
{
    for (const char* line : {"--version", "-version", "-safe --version"})
        EXPECT_TRUE(IsVersionRequest(line)) << line;
    for (const char* line : {"", "--versions", "-init version"})
        EXPECT_FALSE(IsVersionRequest(line)) << line;
    EXPECT_NE(std::string(GetUsageText()).find("  --version"), std::string::npos);

    const struct
    {
        // The command line under test, and the beginning of the message expected for it; an empty
        // message means that the line is accepted.
        const char* myLine;
        const char* myError;
    } numbers[] = {
        {"", ""},
        {"-luastack 8192", ""},
        {"-luastack -5 -safe", ""},
        {"-luastack +2048", ""},
        {"-luastack abc",
         "-luastack takes a whole number, not \"abc\"; WendaxEngine --help lists the options"},
        {"-luastack 12k", "-luastack takes a whole number, not \"12k\""},
        {"-luastack 1.5", "-luastack takes a whole number, not \"1.5\""},
        {"-luastack", "-luastack takes a whole number, and none follows it"},
        {"-safe -luastack -", "-luastack takes a whole number, not \"-\""},
    };
    // The sign belongs to the number: "-5" and "+2048" pass, and "-5" is not taken for another
    // option. A lone "-" has no digits and is refused, as are trailing letters and fractions. A
    // line without -luastack has nothing to check.
    for (const auto& test : numbers)
    {
        std::string found = FindBadNumberOption(test.myLine);
        if (*test.myError == '\0')
        {
            EXPECT_EQ(found, "") << test.myLine;
        }
        else
        {
            // rfind with position 0 can match at the start alone, so this is a prefix test. The
            // row for "abc" spells out the closing hint about --help; the other rows leave it off.
            EXPECT_EQ(found.rfind(test.myError, 0), 0u) << test.myLine << ": " << found;
        }
    }
}

// The unknown words are expected in the order in which they stand on the line, since whole vectors
// are compared.
struct UnknownWordsCase
{
    const char* myLine;
    std::vector<std::string> myUnknown;
};

// Values of the options that take one are no unknown words, whatever they look like; a word that
// holds an option's text is that option, as the options are found.
const UnknownWordsCase kUnknownWords[] = {
    {"", {}},
    {"-init boot -safe -studio -monitor -debug", {}},
    {"-bogus", {"-bogus"}},
    {"-init -bogus", {}},
    {"-luastack 8192 stray -x", {"stray", "-x"}},
    {"-videocfg \"my video.cfg\" -splash s.bmp -y", {"-y"}},
    {"-debugger -safemode", {}},
    {"-init", {}},
};

TEST(CommandLineTest, FindsTheWordsItDoesNotKnow)
{
    // In "-luastack 8192 stray -x" the number is consumed as the option's value, which leaves
    // "stray" and "-x". In "-init -bogus" the second word is the value of -init, so nothing is
    // left to report.
    for (const UnknownWordsCase& test : kUnknownWords)
        EXPECT_EQ(FindUnknownWords(test.myLine), test.myUnknown) << test.myLine;
}

// A command line and the stack size that VM::ourStackSize must hold once the governor has started.
struct StackCase
{
    const char* myCommandLine;
    int myStackSize;
};

// The same pairing of fixture and table as for the options, here for stack sizes.
class StackSizeTest : public GovernorTest, public ::testing::WithParamInterface<StackCase>
{
};

// Without the option the size becomes 4096. A request for 500 and a word that is no number both
// end at 1024, the value the test starts from. The last row has more digits than a 64-bit integer
// can hold, so it covers a number that overflows while it is read, not just one that is too large.
const StackCase kStacks[] = {
    {"-init test", 4096},
    {"-init test -luastack 8192", 8192},
    {"-init test -luastack 500", 1024},
    {"-init test -luastack lots", 1024},
    // A stack is made and cleared whole at start: the number asked is bounded, however large.
    {"-init test -luastack 2000000000", kMaxScriptStackSize},
    {"-init test -luastack 99999999999999999999", kMaxScriptStackSize},
};

TEST_P(StackSizeTest, AsksTheScriptStateForItsStack)
{
    // ASSERT ends the test here, before the static size below is changed for a state that is
    // already open.
    ASSERT_EQ(VM::ourState, nullptr) << "the state of an earlier test is still open";
    // The size is static and could hold a value from an earlier test. Starting from 1024 proves
    // that the 4096 of the first row was set by this start-up.
    VM::ourStackSize = 1024;
    Start(GetParam().myCommandLine);
    EXPECT_EQ(VM::ourStackSize, GetParam().myStackSize);
}

INSTANTIATE_TEST_SUITE_P(Stacks, StackSizeTest, ::testing::ValuesIn(kStacks));

TEST_F(GovernorTest, TheGovernorIsTheContextWhenNoWorldIs)
{
    Governor& governor = Start();
    EXPECT_EQ(VM::ourSystemManager, &governor);
    // Activate returns the system manager it replaces, and null when the governor was current
    // already. The later call, made while the foreign world is current, returns that world.
    EXPECT_EQ(governor.Activate(), nullptr) << "current already";
    EXPECT_EQ(VM::ourSystemManager, &governor);
    EXPECT_EQ(governor.GetVariable("never set"), nullptr);
    // Setting a name again replaces both value and type: the double 1.0 gives way to a string.
    governor.SetVariable("twice", VariantMap::NonVariant<double>(1.0));
    governor.SetVariable("twice", VariantMap::NonVariant<std::string>("second"));
    EXPECT_EQ(Variable("twice"), "string second");

    // Created directly, not through the governor, so the world is missing from the governor's
    // list. DestroyWorld must refuse it and leave it alive.
    GCPtr<World> foreign = World::Create(0);
    EXPECT_FALSE(governor.DestroyWorld(foreign)) << "not one of the governor's";
    EXPECT_TRUE(foreign.IsValid());
    EXPECT_EQ(governor.Activate(), foreign.Get()) << "the new world was named the system manager";
    // The governor refused to destroy this world, so the test deletes it itself, after the
    // Activate call above has made the governor current again and the world is no longer the
    // system manager.
    foreign.DeleteObject();
    GCPtr<World> listed = governor.CreateWorld(0);
    // The world has to be the active one here: the check below is about what becomes current when
    // the active world goes.
    listed->ActivateWorld();
    EXPECT_TRUE(governor.DestroyWorld(listed));
    EXPECT_EQ(Config::ourCurrentInterface, &governor)
        << "destroying the active world makes the governor current";
    EXPECT_TRUE(governor.GetWorlds().empty());
}

TEST_F(GovernorTest, DefinesThePathVariablesFromTheProgramFolder)
{
    Start();
    // The root has no slash at its end, while the folder aliases below it do. Code that joins a
    // file name to ROOT has to add the slash itself.
    std::string root = myTree->GetFolder().string();
    EXPECT_EQ(Alias("ROOT"), root);
    EXPECT_EQ(Alias("ALLAGENTS"), root + "/Agents/");
    EXPECT_EQ(Alias("GENOMES"), root + "/Agents/World/Evo/");
    EXPECT_EQ(Alias("GOVERNORAGENTS"), root + "/Agents/Governor/");
    EXPECT_EQ(Alias("WORLDAGENTS"), root + "/Agents/World/");
    EXPECT_EQ(Alias("SCRIPTS"), root + "/Scripts/");
    EXPECT_EQ(Alias("BOOT"), root + "/Scripts/Boot/");
    // The same folder as GENOMES, but this alias ends in a backslash. The two strings differ in
    // that last character and must not be compared as equal.
    EXPECT_EQ(Alias("EVO"), root + "/Agents/World/Evo\\");
    EXPECT_EQ(Alias("HOME"), Path("User/AppData/Tarvolin/Home"))
        << "the engine's own folder, not all users' data";
    EXPECT_EQ(Alias("EXPORT"), Path("User/Desktop"));
    // The desktop is not made by a start that writes nothing there, only by the first write.
    EXPECT_FALSE(FileSystem::Exists(Path("User/Desktop")));
    // The check has a side effect that the next line relies on: it makes the missing folder above
    // the file it is asked about.
    std::string error;
    EXPECT_TRUE(FileSystem::CheckWritePath(Path("User/Desktop/saved.txt"), error)) << error;
    EXPECT_TRUE(FileSystem::IsDirectory(Path("User/Desktop")));
    EXPECT_EQ(Alias("MYDOCUMENTS"), Path("User")) << "without a documents folder the home folder serves";
    EXPECT_EQ(Alias("AGENTS"), root + "/Agents/World/") << "the world classes load last";

    // The program folder may be read but not written in a normal start. Studio mode adds the write
    // path, which a later test checks.
    EXPECT_TRUE(Contains(FileSystem::GetValidReadPaths(), root));
    EXPECT_FALSE(Contains(FileSystem::GetValidWritePaths(), root)) << "outside studio mode";
    // The user's two folders are on both lists, as saving needs them writable and loading needs
    // them readable.
    for (const std::string& folder : {Path("User/AppData/Tarvolin/Home"), Path("User/Desktop")})
    {
        EXPECT_TRUE(Contains(FileSystem::GetValidReadPaths(), folder)) << folder;
        EXPECT_TRUE(Contains(FileSystem::GetValidWritePaths(), folder)) << folder;
    }
}

TEST_F(GovernorTest, UserFoldersThatCannotBeMadeFallBackToHomeInTheProgramFolder)
{
    // A file where the folders would go: neither can be made.
    myTree->WritePlain("Blocker", "x");
    // The paths lead through a regular file, so making a folder there fails whatever rights the
    // user running the tests has. The last argument 1 overwrites a value that is already set.
    setenv("XDG_DATA_HOME", Path("Blocker/AppData").c_str(), 1);
    setenv("HOME", Path("Blocker").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("Blocker/Config").c_str(), 1);
    Start();
    // Both aliases fall back to the same folder, so exports land beside the home data. The error
    // log follows them there.
    std::string fallback = myTree->GetFolder().string() + "/Home";
    EXPECT_EQ(Alias("HOME"), fallback);
    EXPECT_EQ(Alias("EXPORT"), fallback);
    EXPECT_TRUE(FileSystem::IsDirectory(fallback)) << "made when missing";
    EXPECT_EQ(ErrorLog::GetPath(), fallback + "/WendaxErrorLog.txt");
}

TEST_F(GovernorTest, AHomeFolderThatCannotBeMadeEndsTheStartUp)
{
    myTree->WritePlain("Blocker", "x");
    // This file takes the name of the fallback folder, so the second attempt fails like the first
    // and no place is left to try.
    myTree->WritePlain("Home", "a file where the fallback folder would go");
    setenv("XDG_DATA_HOME", Path("Blocker/AppData").c_str(), 1);
    // The command line is set by hand and Instance() called inside MessageOf, because the text of
    // the exception is what is tested. Instance() builds the governor on its first call.
    Governor::ourCommandLine = "-init test";
    std::string message = Testing::MessageOf([] { Governor::Instance(); });
    EXPECT_EQ(message,
              "Couldn't find or make home data directory\nTried: " + myTree->GetFolder().string() + "/Home");
    // A failure this early leaves the instance pointer set, whereas a boot script that fails
    // clears it, as the test of the missing boot script shows.
    EXPECT_NE(Governor::ourInstance, nullptr) << "a governor half made by a failure stays";
}

// myFile holds the text of the settings file, not its name. Null means that no file is written and
// the defaults apply.
struct VideoCase
{
    const char* myFile;
    const char* myVariable;
    const char* myValue;
};

// Runs one start-up for each row, so a row sees the settings of its own file alone.
class VideoSettingsTest : public GovernorTest, public ::testing::WithParamInterface<VideoCase>
{
};

// The file's names and numbers are not those of the variables: "windowed" 1 turns into exclusive
// false, "bit_depth" 1 into 32, and "v_sync" 2 counts as true.
const char kVideoFile[] =
    "\"windowed\" = 1\n\"resolution_x\" = 1024\n\"resolution_y\" = 768\n\"bit_depth\" = 1\n"
    "\"use_dx9\" = 1\n\"v_sync\" = 2\n\"shadow_quality\" = 1\n\"quality\" = 1\n";

// Holds the five network settings, each with a value that differs from having no variable, so that
// the rows below can tell that the file was read.
const char kOpeningFile[] = "\"network_servers_open\" = 1\n\"injection_secure\" = 0\n"
                            "\"injection_listen_port\" = 4040\n\"injection_time_limit\" = 30\n"
                            "\"injection_token_time_limit\" = 20\n";

// Types count as well as values: stencil_shadows is a bool without a file and a double with one.
// Numbers out of range are treated in two ways: a port of 1e9 is cut to 65535, the largest a port
// can be, while a time limit of 0 or -1 is dropped and leaves the variable absent.
const VideoCase kVideoCases[] = {
    {nullptr, "exclusive", "bool true"},
    {nullptr, "resolution_x", "double 800"},
    {nullptr, "resolution_y", "double 600"},
    {nullptr, "bit_depth", "int 16"},
    {nullptr, "use_dx9", "bool false"},
    {nullptr, "v_sync", "bool false"},
    {nullptr, "stencil_shadows", "bool false"},
    {nullptr, "mesh_resolution", "double 2"},
    {kVideoFile, "exclusive", "bool false"},
    {kVideoFile, "resolution_x", "double 1024"},
    {kVideoFile, "resolution_y", "double 768"},
    {kVideoFile, "bit_depth", "int 32"},
    {kVideoFile, "use_dx9", "bool true"},
    {kVideoFile, "v_sync", "bool true"},
    {kVideoFile, "stencil_shadows", "double 1"},
    {kVideoFile, "mesh_resolution", "double 3"},
    // The settings that scripts may not set come from this file when it names them.
    {nullptr, "network_servers_open", "absent"},
    {kOpeningFile, "network_servers_open", "bool true"},
    {kOpeningFile, "injection_secure", "bool false"},
    {kOpeningFile, "injection_listen_port", "int 4040"},
    {"\"injection_listen_port\" = 1e9\n", "injection_listen_port", "int 65535"},
    {kOpeningFile, "injection_time_limit", "double 30"},
    {"\"injection_time_limit\" = -1\n", "injection_time_limit", "absent"},
    {kOpeningFile, "injection_token_time_limit", "double 20"},
    {"\"injection_token_time_limit\" = 0\n", "injection_token_time_limit", "absent"},
};

TEST_P(VideoSettingsTest, BecomeConfigurationVariables)
{
    // The file has to be in place before Start, which reads it.
    if (GetParam().myFile)
        WriteVideoSettings("video.cfg", GetParam().myFile);
    Start();
    EXPECT_EQ(Variable(GetParam().myVariable), GetParam().myValue);
}

INSTANTIATE_TEST_SUITE_P(Video, VideoSettingsTest, ::testing::ValuesIn(kVideoCases));

TEST_F(GovernorTest, VideoSettingsFileIsTheNamedOneOnlyWhenItCanBeRead)
{
    // Two files with different widths exist side by side, so the 640 at the end shows that the
    // named one was read and not the default.
    WriteVideoSettings("my video.cfg", "\"resolution_x\" = 640\n");
    WriteVideoSettings("video.cfg", "\"resolution_x\" = 1280\n");
    EXPECT_EQ(ChooseVideoSettingsFile("-videocfg \"my video.cfg\""), "my video.cfg");
    // No such file exists, so the choice falls back to video.cfg instead of failing.
    EXPECT_EQ(ChooseVideoSettingsFile("-videocfg elsewhere.cfg"), "video.cfg");
    EXPECT_EQ(ChooseVideoSettingsFile("-safe"), "video.cfg");
    Start("-init test -videocfg \"my video.cfg\"");
    EXPECT_EQ(Variable("resolution_x"), "double 640");
}

TEST_F(GovernorTest, StartUpMakesTheWindowAndFillsTheHandlerListsInOrder)
{
    Start();
    EXPECT_TRUE(SingleFrame::HasWindow());
    EXPECT_TRUE(SingleFrame::IsPreCreated());
    // The governor is the window's idle handler, which is how the window's message loop gets to it
    // when there is nothing else to do.
    EXPECT_EQ(SingleFrame::GetIdleHandler(), &Governor::Instance());
    EXPECT_EQ(SystemLibrary::ourBuildString,
              "Wendax Engine, Build: 158, Date: Fri Apr  7 13:13:20 GMTDT 2006");
    EXPECT_EQ(SystemLibrary::ourBuildNumber, 158);
    // The lists are compared as joined text, so adding, dropping or moving a handler means
    // changing the expected string here. The governor and the worlds have separate lists: Bin and
    // Debug are the governor's alone, Agent and World are in the worlds' list.
    EXPECT_EQ(Names(Governor::ourLibraries),
              "Vector Quatn Matrix Spot Attributes Bin Config Segment Debug System");
    EXPECT_EQ(Names(Governor::ourComponents), "Socket Input Camera GUI XML Visual Sound UI Log");
    EXPECT_EQ(Names(World::ourLibraries),
              "Agent Vector Quatn Matrix Spot Attributes Config Segment System World");
    EXPECT_EQ(Names(World::ourComponents),
              "Socket Input Camera GUI Visual Sound Karma Neural Genome Terrain");
    EXPECT_TRUE(myTraces.Has("Memory management reservation for entire system: "));
}

TEST_F(GovernorTest, TheBootScriptRunsWithTheGovernorsLibraries)
{
    // The second argument is the text of the boot script. Naming a function without calling it is
    // enough here: type() gives "function" when the library has registered it and "nil" when not.
    Start("-init test", "booted = 1\n"
                        "mainLoop = type(System.MainLoop)\n"
                        "exitLoop = type(System.ExitMainLoop)\n"
                        "abort = type(System.BrutalAbort)\n"
                        "zap = type(Agent.Zap)\n"
                        "pools = type(Agent.SetGovernorAgentPoolSize)\n"
                        "world = type(World.Create)\n");
    EXPECT_EQ(Governor::ourInstance, &Governor::Instance());
    ASSERT_TRUE(Run("x = 1"));
    // The boot machine is gone; the driver has the same libraries.
    ASSERT_TRUE(Run("mainLoop = type(System.MainLoop) zap = type(Agent.Zap) world = type(World.Create)"));
    EXPECT_EQ(Global("mainLoop"), "function");
    EXPECT_EQ(Global("zap"), "function");
    EXPECT_EQ(Global("world"), "function");
}

TEST_F(GovernorTest, AnotherBootScriptRunsByItsName)
{
    // The script traces a line of its own, as a start without errors would not prove which boot
    // script ran.
    WriteBoot("other", "Trace(\"the other boot script ran\")");
    Start("-init other");
    EXPECT_TRUE(myTraces.Has("the other boot script ran"));
}

TEST_F(GovernorTest, AMissingBootScriptFailsTheStartUp)
{
    Governor::ourCommandLine = "-init nothing";
    // The exception carries a general message; the reason, with the script's name, goes to the
    // trace. Both are checked, since the trace is where a user finds the cause.
    EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "Application could not be initialised");
    EXPECT_EQ(Governor::ourInstance, nullptr);
    EXPECT_TRUE(myTraces.Has("VM::Error executing file Boot/nothing, file does not exist."));
    // The failed governor must not stay behind as the owner of worlds or as the current
    // configuration, or later code would follow a pointer to an object that is gone.
    EXPECT_EQ(World::GetOwner(), nullptr);
    EXPECT_EQ(Config::ourCurrentInterface, nullptr);
}

TEST_F(GovernorTest, ABootScriptWithAnErrorFailsTheStartUp)
{
    // The script parses well and fails when it runs, because nil cannot be added to. This differs
    // from the missing file above, where nothing runs at all.
    WriteBoot("broken", "x = nil + 1");
    Governor::ourCommandLine = "-init broken";
    EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "Application could not be initialised");
}

// A native function's failure that ends the boot script (here: the simulated time with no world
// open) is reported with the boot script's file and line, not the engine's source file.
TEST_F(GovernorTest, AnEngineFailureInTheBootScriptNamesItsLine)
{
    // The failing call stands on the second line, so a report that always named the first line
    // would not pass.
    WriteBoot("failing", "x = 1\nt = World.SimTime()");
    Governor::ourCommandLine = "-init failing";
    EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "Application could not be initialised");
    EXPECT_TRUE(
        myTraces.Has("World.SimTime: no world is open.\n" + Path("Scripts/Boot/failing.ssx") + ", line 2"))
        << myTraces.On("error");
}

// A boot script with no statement would end the program at once without a word: the start-up
// fails and says which file is empty. One statement after comments is a boot script.
TEST_F(GovernorTest, AnEmptyBootScriptFailsTheStartUpAndIsNamed)
{
    // No text at all, white space with both kinds of line end, and comments alone: three ways to
    // have no statement.
    for (const char* text : {"", "\n \t\r\n", "-- nothing yet\n   -- still nothing"})
    {
        SCOPED_TRACE(testing::PrintToString(text));
        // Traces are cleared in each round, so the count of 1 below belongs to this round alone.
        myTraces.Clear();
        WriteBoot("empty", text);
        // Each round writes new text under the same name, so the loader is reset to start afresh
        // with it.
        ResetScriptLoaderForTesting();
        Governor::ourCommandLine = "-init empty";
        EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "Application could not be initialised");
        EXPECT_EQ(myTraces.Count("Boot script " + Path("Scripts/Boot/empty.ssx") + " is empty"), 1)
            << myTraces.On("error");
    }
    WriteBoot("empty", "-- a comment first\nbooted = 1");
    ResetScriptLoaderForTesting();
    Governor::ourCommandLine = "-init empty";
    EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "(no exception)");
}

TEST_F(GovernorTest, StudioModeStartsTheServersAndGrantsTheStudioRoots)
{
    Governor::ourCommandLine = "-init test -studio";
    // MessageOf gives "(no exception)" when the call returns normally, so a failed start would
    // show its message here.
    EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "(no exception)");
    EXPECT_TRUE(myTraces.Has("Injection server bound to port"));
    EXPECT_EQ(Variable("studio_mode"), "bool true");
    std::string root = myTree->GetFolder().string();
    EXPECT_TRUE(Contains(FileSystem::GetValidWritePaths(), root));
    // The current folder is on the list as well, written as "." and not as a full path.
    EXPECT_TRUE(Contains(FileSystem::GetValidWritePaths(), "."));
    EXPECT_FALSE(Contains(FileSystem::GetValidWritePaths(), "C:/")) << "drives name nothing here";
}

// At each studio start a new token, with the port the IDE server bound, replaces the old one
// where only the user can read it, whatever the umask; a link planted at its place is replaced,
// not followed.
TEST_F(GovernorTest, StudioModeWritesAFreshTokenThatOnlyTheUserMayRead)
{
    const std::filesystem::path token = Path("User/AppData/Tarvolin/injection.token");
    // The test makes the folder before the first start, since the link can only be planted in a
    // folder that exists.
    std::filesystem::create_directories(token.parent_path());
    myTree->WritePlain("victim.txt", "kept");
    std::filesystem::create_symlink(Path("victim.txt"), token);
    // A umask of 0 removes no permission bits, so the 0600 found below must come from the way the
    // file is made. The call returns the old mask, which is put back at the end because it holds
    // for the whole process.
    mode_t umaskBefore = umask(0);
    std::vector<std::string> tokens;
    // The first start meets the planted link, the second the token file that the first one left.
    // Both must end with a new regular file.
    for (int start = 0; start < 2; start++)
    {
        Governor::ourCommandLine = "-init test -studio";
        EXPECT_EQ(Testing::MessageOf([] { Governor::Instance(); }), "(no exception)");
        // is_symlink looks at the entry itself. The stat call below follows links, so without this
        // check it could be reading the mode of the link's target.
        EXPECT_FALSE(std::filesystem::is_symlink(token));
        struct stat info = {};
        ASSERT_EQ(stat(token.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream file(token);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::smatch lines;
        // The whole text must match: 64 lower-case hex digits, a line end, the port and another
        // line end. The matches point into text, which therefore has to stay alive while they are
        // used.
        EXPECT_TRUE(std::regex_match(text, lines, std::regex("([0-9a-f]{64})\n([0-9]+)\n"))) << text;
        ASSERT_NE(SockServerIDE::Instance(), nullptr);
        EXPECT_EQ(lines[2].str(), std::to_string(SockServerIDE::Instance()->GetPort()));
        tokens.push_back(lines[1].str());
        EXPECT_FALSE(myTraces.Has(tokens.back())) << "nothing secret is traced";
        EXPECT_TRUE(myTraces.Has("Studio token written to " + token.string()));
        // Without this the next Instance() call would return the governor that is already running,
        // and no second token would be written.
        Governor::DestroyInstance();
    }
    umask(umaskBefore);
    EXPECT_NE(tokens[0], tokens[1]);
    // Writing through the link would have replaced the text of this file.
    std::ifstream victim(Path("victim.txt"));
    std::string kept;
    std::getline(victim, kept);
    EXPECT_EQ(kept, "kept");
    // The prefix ends in a dot, so the token file itself does not match, but a temporary file
    // named after it would.
    for (const auto& entry : std::filesystem::directory_iterator(token.parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("injection.token.", 0), std::string::npos)
            << "no temporary file is left";
}

TEST_F(GovernorTest, TheBootScriptHasTheGovernorsLibraries)
{
    Start();
    ASSERT_TRUE(Run("v = tostring(Vector.New(1, 2, 3))"));
    ASSERT_TRUE(Run("b = Bin.ToString(Bin.New() + 'bytes')"));
    // A number set by a script arrives in the governor's variables as a double.
    ASSERT_TRUE(Run("Config.Set('from_script', 2.5)"));
    EXPECT_EQ(Variable("from_script"), "double 2.5");
    ASSERT_TRUE(Run("heap = System.GetCustomHeapSize()")) << "the governor's System library";
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // Each call is meant to fail with the library's own message. That shows the library is there,
    // since a call to a missing one would end in a different error.
    const Case cases[] = {
        {"s = Segment.GetName(1)", "Bad GCPtr dereference"},
        {"System.Zip(\"/a\", \"b\")", "Invalid source /a: Must be in a subdir of allowed source paths."},
        {"Debug.TestBoolean()", "Invalid number of arguments, 1 expected, 0 got."},
    };
    for (const Case& each : cases)
    {
        // Cleared for each case, so that a message from an earlier script cannot satisfy the
        // check.
        myTraces.Clear();
        EXPECT_FALSE(Run(each.myScript)) << each.myScript;
        EXPECT_TRUE(myTraces.Has(each.myError)) << each.myScript << "\n" << myTraces.On("error");
    }
}

TEST_F(GovernorTest, AWorldAgentHearsItsComponentsErrorsAndTheGovernorsWindowStillAnswers)
{
    // The method calls Karma.CreateHinge with one argument where five are needed, which gives an
    // error that comes from a component of the world.
    WriteWorldClass("Faller", "#Faller specializes Agent embeds Karma\n"
                              "function MessageFall()\n"
                              "    Karma.CreateHinge(\"hinge\")\n"
                              "end\n");
    WriteGovernorClass("Window", "#Window specializes Agent embeds UI\n"
                                 "function MessageTitle(text)\n"
                                 "    UI.SingleFrame.SetTitle(text)\n"
                                 "end\n");
    Start();
    // Between OpenAccess and CloseAccess new agents go into the world w, so Faller is a world
    // agent. Window is created after the access is closed and belongs to the governor.
    ASSERT_TRUE(
        Run("w = World.Create() World.OpenAccess(w) faller = Agent.Create(\"Faller\") World.CloseAccess()\n"
            "window = Agent.Create(\"Window\")"));
    myTraces.Clear();
    // Run still succeeds: the component's error is traced and does not end the script that sent
    // the message.
    ASSERT_TRUE(Run("Agent.SendMessage(\"Fall\", faller)"));
    EXPECT_TRUE(myTraces.Has("Invalid number of arguments, 5 expected, 1 got.")) << myTraces.On("error");
    ASSERT_TRUE(Run("Agent.SendMessage(\"Title\", window, \"A title\")"));
    EXPECT_EQ(ErrorDialog::ourTitle, "A title");
}
} // namespace
