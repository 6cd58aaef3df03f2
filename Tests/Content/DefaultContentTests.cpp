// The built program, run as a user runs it, on the content the build put beside it.
#include "Support/ContentTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace
{
// How often the text occurs in the output.
int Occurrences(const std::string& output, const std::string& text)
{
    int count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + text.size()))
        count++;
    return count;
}

struct EngineRun
{
    int myExitCode = -1;
    std::string myOutput;
};

class DefaultContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myTree = std::make_unique<Testing::ContentTree>(
            std::string("content-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Runs the program from the test's own folder (not the program's), with the user's folders
    // inside it and no display unless a wrapper gives one; with a program given, that one.
    EngineRun RunEngine(const std::string& arguments, const std::string& wrapper = "",
                        const std::string& program = WENDAX_ENGINE_PROGRAM)
    {
        std::string folder = myTree->GetFolder().string();
        // Without a wrapper no display may be reached; a wrapper's display must reach the program.
        std::string display =
            wrapper.empty() ? "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen " : "";
        std::string command = "cd '" + folder + "' && " + wrapper + " env " + display + "CI=1 HOME='" +
                              folder + "' XDG_DATA_HOME='" + folder + "/data' XDG_CONFIG_HOME='" + folder +
                              "/config' '" + program + "' " + arguments + " 2>&1";
        EngineRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            run.myOutput.append(buffer, count);
        int status = pclose(pipe);
        run.myExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The summary the director traces at the end, checked for sense: three creatures grown from
    // the content's genomes that stand on the ground and whose brains move them.
    static void ExpectSummary(const EngineRun& run)
    {
        static const std::regex ourSummary(
            R"(\[ sprock \] Default content summary: ([0-9.]+) s simulated; 3 creatures)"
            R"(; creature 1 \(quadruped.xml\) moved ([0-9.]+) m, stands ([0-9.]+) m high)"
            R"(; creature 2 \(quadruped.xml\) moved ([0-9.]+) m, stands ([0-9.]+) m high)"
            R"(; creature 3 \(crawler.xml\) moved ([0-9.]+) m, stands ([0-9.]+) m high; (\d+) checks by the director)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.myOutput, found, ourSummary)) << run.myOutput;
        EXPECT_GE(std::stod(found[1]), 2.99);
        EXPECT_LE(std::stod(found[1]), 4.0) << "a few seconds, then the end";
        for (int creature : {0, 1, 2})
        {
            double moved = std::stod(found[2 + 2 * creature]);
            double height = std::stod(found[3 + 2 * creature]);
            EXPECT_GT(moved, 0.01) << "creature " << creature + 1 << " moves";
            EXPECT_LT(moved, 5.0) << "creature " << creature + 1;
            EXPECT_GT(height, 0.1) << "creature " << creature + 1 << " stays above the ground";
            EXPECT_LT(height, 1.5) << "creature " << creature + 1 << " stands on it";
        }
        EXPECT_NE(run.myOutput.find("[ sprock ] Wendax Engine: the default content has ended"),
                  std::string::npos);
        EXPECT_EQ(run.myOutput.find("error ]"), std::string::npos) << run.myOutput;
        EXPECT_EQ(run.myOutput.find("Bad GCPtr dereference"), std::string::npos) << run.myOutput;
        // The splash, the overlay's bars and its font are all found.
        EXPECT_EQ(run.myOutput.find("not loaded"), std::string::npos) << run.myOutput;
    }

    // The error log of the last run: in the engine's HOME folder under the user's data folder.
    std::string ReadLog() const
    {
        std::ifstream in(myTree->GetFolder() / "data" / "Tarvolin" / "Home" / "WendaxErrorLog.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<Testing::ContentTree> myTree;
};

TEST_F(DefaultContentTest, RunsToItsEndWithoutADisplay)
{
    EngineRun run = RunEngine("");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    ExpectSummary(run);
}

TEST_F(DefaultContentTest, RunsToItsEndUnderXvfb)
{
    if (std::string(WENDAX_XVFB_RUN).empty())
        GTEST_SKIP() << "xvfb-run is not installed";
    EngineRun run = RunEngine("", std::string(WENDAX_XVFB_RUN) + " -a");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    ExpectSummary(run);
}

TEST_F(DefaultContentTest, RunsToItsEndOnTheDirect3D9RendererOffscreenAndUnderXvfb)
{
    const std::filesystem::path settings = myTree->GetFolder() / "data" / "Tarvolin";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "video.cfg") << "\"use_dx9\" = 1\n\"windowed\" = 1\n";
    EngineRun offscreen = RunEngine("");
    EXPECT_EQ(offscreen.myExitCode, 0) << offscreen.myOutput;
    EXPECT_NE(offscreen.myOutput.find("Drawing through the Direct3D 9 renderer (900x700, offscreen)"),
              std::string::npos)
        << offscreen.myOutput;
    ExpectSummary(offscreen);
    if (std::string(WENDAX_XVFB_RUN).empty())
        GTEST_SKIP() << "xvfb-run is not installed";
    EngineRun window = RunEngine("", std::string(WENDAX_XVFB_RUN) + " -a");
    EXPECT_EQ(window.myExitCode, 0) << window.myOutput;
    // (A display that xvfb-run could not start while other tests take theirs leaves the run
    // offscreen; the renderer is the same.)
    EXPECT_NE(window.myOutput.find("Drawing through the Direct3D 9 renderer (900x700"), std::string::npos)
        << window.myOutput;
    ExpectSummary(window);
}

TEST_F(DefaultContentTest, AMissingBootScriptFailsTheStartUpWithItsTexts)
{
    EngineRun run = RunEngine("-init nothing");
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    EXPECT_NE(run.myOutput.find("VM::Error executing file Boot/nothing, file does not exist."),
              std::string::npos)
        << run.myOutput;
    // Where the file should be, by its whole path, and the folder that was looked in.
    static const std::regex ourLooked(
        R"(\nLooked for (/[^ ]*)/Scripts/Boot/nothing\.ssx in the folder (/[^ ]*)/Scripts/Boot\n)");
    std::smatch looked;
    ASSERT_TRUE(std::regex_search(run.myOutput, looked, ourLooked)) << run.myOutput;
    EXPECT_EQ(looked[1], looked[2]);
    // The start-up's failure once, without the dialog's caption.
    EXPECT_EQ(Occurrences(run.myOutput, "Application could not be initialised"), 1) << run.myOutput;
    EXPECT_EQ(run.myOutput.find("[Error]"), std::string::npos) << run.myOutput;
}

TEST_F(DefaultContentTest, VersionNamesTheBuildTextAndTheBuildsDayAndCommit)
{
    EngineRun run = RunEngine("--version");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    static const std::regex ourVersion(
        R"(^Wendax Engine, Build: 158, Date: Fri Apr  7 13:13:20 GMTDT 2006\n)"
        R"(Built on (20[0-9][0-9]-[01][0-9]-[0-3][0-9]) from commit ([0-9a-f]{7,}|unknown)[^\n]*\n$)");
    EXPECT_TRUE(std::regex_search(run.myOutput, ourVersion)) << run.myOutput;
}

TEST_F(DefaultContentTest, HelpPrintsTheOptionsAndStartsNothing)
{
    for (const char* help : {"-h", "-help", "--help"})
    {
        EngineRun run = RunEngine(help);
        EXPECT_EQ(run.myExitCode, 0) << help << "\n" << run.myOutput;
        EXPECT_EQ(run.myOutput.find("usage: WendaxEngine [options]"), 0u) << run.myOutput;
        EXPECT_NE(run.myOutput.find("-luastack N"), std::string::npos) << run.myOutput;
        EXPECT_EQ(run.myOutput.find("[ engine"), std::string::npos) << run.myOutput;
    }
}

TEST_F(DefaultContentTest, UnknownOptionsAreReportedAndTheRunGoesOn)
{
    EngineRun run = RunEngine("-bogus stray");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(
        run.myOutput.find("[ engine release ] Unknown option -bogus ignored; WendaxEngine --help lists"),
        std::string::npos)
        << run.myOutput;
    EXPECT_NE(run.myOutput.find("Argument \"stray\" ignored"), std::string::npos) << run.myOutput;
    ExpectSummary(run);
}

// A folder of its own with a copy of the program and the build's key, for content laid out by
// the test; returns the program's path.
std::string MakeProgramFolder(const Testing::ContentTree& tree, const std::string& name)
{
    std::filesystem::path folder = tree.GetFolder() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(WENDAX_ENGINE_PROGRAM, folder / "WendaxEngine");
    std::filesystem::copy_file(WENDAX_KEY_FILE, folder / "yt.eoo");
    return (folder / "WendaxEngine").string();
}

// Laid out by hand, as a user might before reading how content is run: a boot script that was
// never enciphered.
TEST_F(DefaultContentTest, APlainScriptSaysHowToEncipherItOnce)
{
    std::string program = MakeProgramFolder(*myTree, "mine");
    myTree->WritePlain("mine/Scripts/Boot/default.ssx", "Trace('hello')\n");

    EngineRun run = RunEngine("", "", program);
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    EXPECT_EQ(Occurrences(run.myOutput, "/Scripts/Boot/default.ssx' is not enciphered"), 1)
        << "each error reaches standard error once\n"
        << run.myOutput;
    EXPECT_NE(run.myOutput.find("Scripts/run-content.sh FOLDER"), std::string::npos) << run.myOutput;
    EXPECT_NE(run.myOutput.find("wendax-keytool encipher --key"), std::string::npos) << run.myOutput;
    // The error's block is the trace line, without the dialog's caption; the error log holds it once.
    EXPECT_NE(run.myOutput.find("\n[ engine error ] VM: "), std::string::npos) << run.myOutput;
    EXPECT_EQ(run.myOutput.find(" Error]\n"), std::string::npos) << run.myOutput;
    std::string log = ReadLog();
    EXPECT_EQ(Occurrences(log, "/Scripts/Boot/default.ssx' is not enciphered"), 1) << log;
}

TEST_F(DefaultContentTest, AnAgentsScriptErrorReachesStandardErrorOnce)
{
    std::string program = MakeProgramFolder(*myTree, "broken");
    myTree->WriteEnciphered("broken/Agents/Governor/Broken/Broken.sax",
                            "#Broken specializes Agent\nfunction Initialize() local x = nil .. 'x' end\n",
                            WENDAX_PUBLIC_KEY_FILE);
    myTree->WriteEnciphered("broken/Scripts/Boot/default.ssx",
                            "broken = Agent.Create('Broken')\n"
                            "if Agent.IsValid(broken) then Trace('made') else Trace('not made') end\n",
                            WENDAX_PUBLIC_KEY_FILE);

    EngineRun run = RunEngine("", "", program);
    EXPECT_EQ(run.myExitCode, 1) << "errors nobody could answer fail the run\n" << run.myOutput;
    EXPECT_EQ(Occurrences(run.myOutput, "Sprock agent error\n"), 1) << run.myOutput;
    EXPECT_EQ(run.myOutput.find("Receiving agent: "), std::string::npos) << run.myOutput;
    EXPECT_EQ(Occurrences(run.myOutput, "Receiving class: Broken\n"), 1) << run.myOutput;
    EXPECT_EQ(Occurrences(run.myOutput, "Failed to call Initialize script on agent of type Broken\n"), 1)
        << run.myOutput;
    EXPECT_NE(run.myOutput.find("[ sprock ] not made"), std::string::npos) << run.myOutput;
}

// A timer whose handler fails at every firing: one report in full, the repeats counted.
TEST_F(DefaultContentTest, AnErrorAtEveryFiringIsReportedOnceAndCounted)
{
    std::string program = MakeProgramFolder(*myTree, "repeating");
    myTree->WriteEnciphered(
        "repeating/Agents/Governor/Ticks/Ticker.sax",
        "#Ticker specializes Agent\n"
        "firings = 0\n"
        "function Initialize() Agent.SetTimer('Tick', Agent.Me(), 't', 0.001, 0) end\n"
        "function TimerTick()\n"
        "  firings = firings + 1\n"
        "  if firings == 25 then Trace('ending after ' .. firings) System.ExitMainLoop() return end\n"
        "  local x = nil .. 'x'\n"
        "end\n",
        WENDAX_PUBLIC_KEY_FILE);
    myTree->WriteEnciphered("repeating/Scripts/Boot/default.ssx",
                            "ticker = Agent.Create('Ticker')\nSystem.MainLoop()\n", WENDAX_PUBLIC_KEY_FILE);

    EngineRun run = RunEngine("", "", program);
    EXPECT_EQ(run.myExitCode, 1) << run.myOutput;
    EXPECT_NE(run.myOutput.find("[ sprock ] ending after 25"), std::string::npos) << run.myOutput;
    EXPECT_EQ(Occurrences(run.myOutput, "Sprock agent error\n"), 1) << run.myOutput;
    EXPECT_NE(run.myOutput.find("Ticker.sax, line 7"), std::string::npos) << run.myOutput;
    // At least the 24 firings before the end was asked for; the timer may fire on until the
    // main loop has ended.
    static const std::regex ourSummary(
        R"re(The error "Sprock agent error: attempt to concat a nil value \([^)]*Ticker\.sax, line 7\)" )re"
        R"re(was reported (\d+) times in all; only its first report was shown\.)re");
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(run.myOutput, summary, ourSummary)) << run.myOutput;
    EXPECT_GE(std::stoi(summary[1]), 24);
    EXPECT_EQ(Occurrences(run.myOutput, "was reported"), 1) << run.myOutput;
    std::string log = ReadLog();
    EXPECT_EQ(Occurrences(log, "Sprock agent error\n"), 1) << log;
    EXPECT_NE(log.find(summary[0].str()), std::string::npos) << log;
}

TEST_F(DefaultContentTest, StudioModeStartsItsServers)
{
    EngineRun run = RunEngine("-studio");
    EXPECT_EQ(run.myExitCode, 0) << run.myOutput;
    EXPECT_NE(run.myOutput.find("Injection server bound to port"), std::string::npos) << run.myOutput;
}
} // namespace
