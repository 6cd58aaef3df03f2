// Script injection sessions and the script debugger, driven by loopback clients as the external
// editor drives them: lines run as script in private VMs and their traces come back; a debugger
// session stops a script at a breakpoint, inspects it, steps and continues. Every client first
// sends the studio token; one that does not runs nothing.
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/Networking/StudioToken.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/PublicVM.h"
#include "Vozeru/Libraries/ConfigLibrary.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include "LoopbackPeer.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/ScriptGlobals.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include "Platform/Host/Process.h"

#include <csignal>
#include <sstream>
#include <thread>

namespace
{
using Testing::LoopbackPeer;
using Testing::PumpUntil;

const std::string kPrompt = "\nooo# ";

class InjectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PublicVM::Create(myBootVM);
        myBootVM->AddHandler(GCPtr<ScriptHandlerBase>(new DebugLibrary));
        myRunner = GCPtr<SprockInjection>(new SprockInjection(GCPtr<VM>(myBootVM)));
        myServer = std::make_unique<SockServerIDE>(myRunner.Get(), 0, true, myToken);
    }
    void TearDown() override
    {
        myServer.reset();
        myRunner.Reset();
        myBootVM.Reset();
        DebugLibrary::ourBreakpoints.clear();
        DebugLibrary::ourStepInto = DebugLibrary::ourStepOver = DebugLibrary::ourStepOut = false;
        DebugLibrary::RemoveHook();
        SprockInjection::ourInTick = SprockInjection::ourAtBreak = false;
        SprockInjection::ourDebuggerAttached = SprockInjection::ourRoleChanged = false;
    }
    std::function<void()> Update()
    {
        return [this] { myServer->Update(); };
    }
    bool Admit(LoopbackPeer& peer) { return peer.ConnectWithToken(myServer->GetPort(), myToken); }
    // Sends one line and returns its reply without the prompt.
    std::string Ask(LoopbackPeer& peer, const std::string& line)
    {
        EXPECT_TRUE(peer.Send(line + "\n"));
        std::string reply = peer.ReadUntil(kPrompt, Update());
        EXPECT_GE(reply.size(), kPrompt.size()) << "no reply to " << line;
        return reply.size() >= kPrompt.size() ? reply.substr(0, reply.size() - kPrompt.size()) : reply;
    }
    // A Debugger session: its lines run only while a script is stopped at a break, so the
    // editor's thread learns of the break from the reply alone, never from the engine's state.
    void WatchForBreaks(LoopbackPeer& watcher)
    {
        EXPECT_TRUE(Admit(watcher));
        EXPECT_EQ(Ask(watcher, "Debug.BecomeDebugger()"), "");
    }
    static void WaitForTheBreak(LoopbackPeer& watcher)
    {
        watcher.Send("\n");
        watcher.ReadUntil(kPrompt);
    }
    // Runs the text in the boot VM under a chunk name, as a script file would run; sessions
    // see its globals as InitVars.
    bool RunAsFile(const std::string& text, const char* chunkName)
    {
        VM::PushActive(GCPtr<VM>(myBootVM));
        int status = lua_dobuffer(VM::ourState, text.data(), text.size(), chunkName);
        VM::PopActive();
        return status == 0;
    }

    Testing::ScopedStore myStore;
    Testing::DialogRecorder myDialogs;
    std::string myToken = StudioToken::Make();
    GCPtr<PublicVM> myBootVM;
    GCPtr<SprockInjection> myRunner;
    std::unique_ptr<SockServerIDE> myServer;
};

TEST_F(InjectionTest, RunsLinesInAPrivateVMAndRepliesWithWhatTheyTraced)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Admit(peer));
    EXPECT_EQ(Ask(peer, "x = 41"), "");
    EXPECT_EQ(Ask(peer, "Trace(\"x is \" .. x + 1)"), "x is 42\n");
    EXPECT_EQ(Ask(peer, "Trace(type(InitVars))"), "table\n") << "the boot VM's globals are reachable";
    std::string error = Ask(peer, "error(\"boom\")");
    EXPECT_EQ(error.rfind("[ engine error ] ", 0), 0u) << error;
    EXPECT_NE(error.find("boom"), std::string::npos);
    EXPECT_EQ(error.back(), '\n');
    EXPECT_NE(error.substr(0, error.size() - 1).back(), '\n') << "exactly one line feed ends it";
    EXPECT_TRUE(myDialogs.Boxes().empty()) << "no error dialog while a line runs";

    LoopbackPeer other;
    ASSERT_TRUE(Admit(other));
    EXPECT_EQ(Ask(other, "Trace(tostring(x))"), "nil\n") << "each session has its own globals";
}

// A connection that does not begin with the token is no session: none of its lines runs, it is
// not taken for a debugger, and it is closed with the refusal; a client with the token runs the
// same line.
TEST_F(InjectionTest, ASessionWithoutTheTokenRunsNothing)
{
    for (const std::string& first : {std::string("InitVars.ran = 1"), myToken + "x", StudioToken::Make()})
    {
        LoopbackPeer intruder;
        ASSERT_TRUE(intruder.Connect(myServer->GetPort()));
        ASSERT_TRUE(intruder.Send(first + "\nInitVars.ran = 2\nDebug.BecomeDebugger()\n"));
        EXPECT_TRUE(intruder.IsClosedByPeer(Update()));
        EXPECT_EQ(intruder.ReadFor(0), SockServerIDE::kRefusal);
        EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(myBootVM), "ran"), "nil");
        EXPECT_FALSE(SprockInjection::ourDebuggerAttached) << "no debugger came in";
    }
    LoopbackPeer user;
    ASSERT_TRUE(Admit(user));
    EXPECT_EQ(Ask(user, "InitVars.ran = 3 Trace(\"ran\")"), "ran\n");
    EXPECT_TRUE(SprockInjection::ourDebuggerAttached) << "an admitted session is Both";
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(myBootVM), "ran"), "3");
}

// A line that would run for ever is stopped past the time limit, even when it catches errors or
// loops by recursion or inside a pattern match, and the session and the engine go on.
TEST_F(InjectionTest, AnEndlessLineIsStoppedAndTheNextOneRuns)
{
    struct Case
    {
        const char* myLine;
        double myLimit;
    };
    const Case cases[] = {
        {"while 1 do end", 0.2},
        {"x = 0 repeat x = x + 1 until nil == 1", 0.2},
        {"while 1 do call(function() while 1 do end end, {}, 'x', function(m) end) end", 0.2},
        {"function f() for i = 1, 1e9 do end return f() end f()", 0.2},
        {"function f(n) if n > 0 then f(n - 1) f(n - 1) end end f(40)", 0.2},
        // A match that would take days: the limit is what stops it.
        {"String.strfind(String.strrep('a', 20000), '.-.-b')", 0.02},
    };
    LoopbackPeer peer;
    ASSERT_TRUE(Admit(peer));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myLine);
        Config::SetValue<double>("injection_time_limit", test.myLimit);
        std::ostringstream stopped;
        stopped << "Injected script stopped: it ran past its limit of " << test.myLimit
                << " s (injection_time_limit).";
        std::string reply = Ask(peer, test.myLine);
        EXPECT_EQ(reply.rfind("[ engine error ] ", 0), 0u) << reply;
        EXPECT_NE(reply.find(stopped.str()), std::string::npos) << reply;
        EXPECT_EQ(Ask(peer, "Trace(\"next\")"), "next\n");
    }
    // A limit no run on a busy machine reaches: the line must end by itself.
    Config::SetValue<double>("injection_time_limit", 600.0);
    EXPECT_EQ(Ask(peer, "s = 0 for i = 1, 100000 do s = s + i end Trace(\"%\", s)"), "5000050000.000000\n")
        << "a line within its limit runs to its end";
}

// In the engine a session's lines run while the boot script waits in System.MainLoop, which
// services the server: an error of the line names the line, and the boot script's waiting line is
// no part of its report. Here the boot script's "MainLoop" is a function that services the server
// until the reply to the line has come.
std::function<void()> ourServiceOnce;

int ServiceTheServer(lua_State*)
{
    ourServiceOnce();
    return 0;
}

TEST_F(InjectionTest, AnErrorOfALineNamesTheLineNotTheScriptBelowIt)
{
    struct Case
    {
        const char* myLine;
        const char* myNamed;
    };
    const Case cases[] = {
        {"Trace('unclosed'", "at line 1 in injected line"},
        {"local missing = nil missing()", "\ninjected line, line 1"},
        {"error('raised')", "\ninjected line, line 1"},
        {"String.strrep()", "\ninjected line, line 1"},
    };
    LoopbackPeer peer;
    ASSERT_TRUE(Admit(peer));
    std::string reply;
    ourServiceOnce = [&] { reply = peer.ReadUntil(kPrompt, Update()); };
    VM::PushActive(GCPtr<VM>(myBootVM));
    lua_register(VM::ourState, "MainLoop", &ServiceTheServer);
    VM::PopActive();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myLine);
        ASSERT_TRUE(peer.Send(std::string(test.myLine) + "\n"));
        ASSERT_TRUE(RunAsFile("x = 1\nMainLoop()\n", "@Scripts/Boot/boot.ssx"));
        EXPECT_EQ(reply.rfind("[ engine error ] ", 0), 0u) << reply;
        EXPECT_NE(reply.find(test.myNamed), std::string::npos) << reply;
        EXPECT_EQ(reply.find("boot.ssx"), std::string::npos) << reply;
    }
    ourServiceOnce = nullptr;
}

// The limit is the engine's to set, not the line's.
TEST_F(InjectionTest, ALineCannotLiftItsTimeLimit)
{
    myBootVM->AddHandler(GCPtr<ScriptHandlerBase>(new ConfigLibrary));
    Config::SetValue<double>("injection_time_limit", 0.2);
    LoopbackPeer peer;
    ASSERT_TRUE(Admit(peer));
    std::string refused = Ask(peer, "Config.Set('injection_time_limit', 1000)");
    EXPECT_NE(refused.find("\"injection_time_limit\" is not set by scripts"), std::string::npos) << refused;
    std::string reply = Ask(peer, "while 1 do end");
    EXPECT_NE(reply.find("it ran past its limit of 0.2 s"), std::string::npos) << reply;
}

TEST_F(InjectionTest, RolesDecideWhenLinesRunAndWhetherADebuggerIsAttached)
{
    LoopbackPeer peer;
    ASSERT_TRUE(Admit(peer));
    EXPECT_EQ(Ask(peer, "Debug.BecomeIdler()"), "");
    EXPECT_FALSE(SprockInjection::ourDebuggerAttached);
    ASSERT_TRUE(peer.Send("Trace(\"idle\")\n"));
    EXPECT_EQ(peer.ReadFor(100, Update()), "") << "an Idler waits for the regular tick";
    SprockInjection::ourInTick = true;
    EXPECT_EQ(peer.ReadUntil(kPrompt, Update()), "idle\n" + kPrompt);
    EXPECT_EQ(Ask(peer, "Debug.BecomeDebugger()"), "");
    EXPECT_TRUE(SprockInjection::ourDebuggerAttached);
    ASSERT_TRUE(peer.Send("Trace(\"stopped\")\n"));
    EXPECT_EQ(peer.ReadFor(100, Update()), "") << "a Debugger waits for a break";
    SprockInjection::ourAtBreak = true;
    EXPECT_EQ(peer.ReadUntil(kPrompt, Update()), "stopped\n" + kPrompt);
    peer.Close();
    EXPECT_TRUE(PumpUntil(Update(), [] { return !SprockInjection::ourDebuggerAttached; }));
}

TEST_F(InjectionTest, DebuggerStopsAtABreakpointStepsAndContinues)
{
    LoopbackPeer debugger;
    ASSERT_TRUE(Admit(debugger));
    EXPECT_EQ(Ask(debugger, "Debug.SetBreak(\"\", \"x/prog.lua\", 2) Debug.BecomeDebugger()"), "");
    ASSERT_TRUE(SprockInjection::ourDebuggerAttached);

    // The editor's side: each line waits for the reply to the one before, and lines sent while
    // the script runs are answered when it stops.
    std::vector<std::string> replies;
    std::thread editor(
        [&]
        {
            auto ask = [&](const std::string& line)
            {
                debugger.Send(line + "\n");
                replies.push_back(debugger.ReadUntil(kPrompt));
            };
            ask("Trace(\"x=\" .. InitVars.x .. \" list=\" .. Debug.GetBreakList(\"x/prog.lua\"))");
            ask("Debug.SetBreakStepInto() Debug.Continue()");
            ask("Trace(\"x=\" .. InitVars.x .. \" y=\" .. tostring(InitVars.y))");
            ask("Debug.ClearBreak(\"\", \"x/prog.lua\", 2) Debug.Continue()");
        });
    EXPECT_TRUE(RunAsFile(R"(x = 1
x = x + 1
y = x * 10
z = y + 1
)",
                          "@x/prog.lua"));
    editor.join();
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0], "x=1 list=2 \n" + kPrompt) << "stopped before line 2 ran";
    EXPECT_EQ(replies[2], "x=2 y=nil\n" + kPrompt) << "the step stopped before line 3";
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(myBootVM), "z"), "21");
    EXPECT_FALSE(SprockInjection::ourAtBreak);
    EXPECT_TRUE(DebugLibrary::ourBreakpoints.empty());
}

TEST_F(InjectionTest, ProberLinesNeverStopAndTheirTracesReachTheStoppedLine)
{
    LoopbackPeer watcher;
    WatchForBreaks(watcher);
    LoopbackPeer prober;
    ASSERT_TRUE(Admit(prober));
    // A breakpoint without a file stops every chunk that is not a script file at its line 1.
    EXPECT_EQ(Ask(prober, "Debug.SetBreak(\"\", \"\", 1) Debug.BecomeProber()"), "");
    EXPECT_EQ(Ask(prober, "Trace(\"free\")"), "free\n");
    LoopbackPeer both;
    ASSERT_TRUE(Admit(both));
    ASSERT_TRUE(both.Send("Trace(\"held\")\n"));
    std::string inside;
    std::thread editor(
        [&]
        {
            WaitForTheBreak(watcher);
            prober.Send("Trace(\"inside\")\n");
            inside = prober.ReadUntil(kPrompt);
            prober.Send("Debug.Continue()\n");
            prober.ReadUntil(kPrompt);
        });
    std::string held = both.ReadUntil(kPrompt, Update());
    editor.join();
    EXPECT_EQ(inside, "inside\n" + kPrompt);
    EXPECT_EQ(held, "inside\nheld\n" + kPrompt) << "the stopped line's reply holds what ran inside it";
}

TEST_F(InjectionTest, ClosingTheLastDebuggingSessionResumesAStoppedScript)
{
    LoopbackPeer both;
    ASSERT_TRUE(Admit(both));
    EXPECT_EQ(Ask(both, "Debug.SetBreak(\"\", \"x/loop.lua\", 2)"), "");
    LoopbackPeer watcher;
    WatchForBreaks(watcher);
    std::thread closer(
        [&]
        {
            WaitForTheBreak(watcher);
            watcher.Close();
            both.Close();
        });
    EXPECT_TRUE(RunAsFile("function f() local a = 1\n return a + 1\nend\nr = f()\n", "@x/loop.lua"));
    closer.join();
    EXPECT_EQ(Testing::GlobalText(GCPtr<VM>(myBootVM), "r"), "2");
    EXPECT_FALSE(SprockInjection::ourDebuggerAttached);
    EXPECT_FALSE(SprockInjection::ourAtBreak);
}

TEST_F(InjectionTest, StepOverAndOutCompareTheStackDepth)
{
    LoopbackPeer debugger;
    ASSERT_TRUE(Admit(debugger));
    EXPECT_EQ(Ask(debugger, "Debug.SetBreak(\"\", \"x/depth.lua\", 2) Debug.BecomeDebugger()"), "");
    std::vector<std::string> replies;
    std::thread editor(
        [&]
        {
            auto ask = [&](const std::string& line)
            {
                debugger.Send(line + "\n");
                replies.push_back(debugger.ReadUntil(kPrompt));
            };
            ask("Trace(\"in g \" .. tostring(InitVars.seen))");
            ask("Debug.ClearBreak(\"\", \"x/depth.lua\", 2) Debug.SetBreakStepOut() Debug.Continue()");
            ask("Trace(\"out \" .. tostring(InitVars.seen) .. \" \" .. tostring(InitVars.after))");
            ask("Debug.Continue()");
        });
    EXPECT_TRUE(RunAsFile(R"(function g()
 seen = 1
 seen = 2
end
g()
after = 3
)",
                          "@x/depth.lua"));
    editor.join();
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0], "in g nil\n" + kPrompt);
    EXPECT_EQ(replies[2], "out 2 nil\n" + kPrompt) << "stepping out stops after the function returned";
}

TEST(DebugLibraryTest, SourceFileOfAChunkName)
{
    struct Case
    {
        const char* mySource;
        const char* myFile;
    };
    const Case cases[] = {{"@Scripts/a.lua", "Scripts/a.lua"},
                          {"@Scripts\\sub\\a.lua", "Scripts/sub/a.lua"},
                          {"@a.lua", ""},
                          {"x = 1", ""},
                          {"", ""}};
    for (const Case& test : cases)
        EXPECT_EQ(DebugLibrary::SourceFileOf(test.mySource), test.myFile) << test.mySource;
}

// The external editor, as the debugger starts and watches it: a stand-in program of the test.
class ScriptEditorTest : public InjectionTest
{
protected:
    void TearDown() override
    {
        if (DebugLibrary::ourEditorProcess > 0)
            kill(DebugLibrary::ourEditorProcess, SIGTERM);
        DebugLibrary::IsEditorRunning();
        DebugLibrary::ourEditorProcess = 0;
        InjectionTest::TearDown();
    }
    void UseEditor(const std::string& command) { Config::SetValue<std::string>("script_editor", command); }
    std::string FakeEditor() const { return std::string(WENDAX_FAKE_EDITOR); }
    // Where the editor reads the token and the port, as a real one reads the engine's token file.
    std::string TokenFile()
    {
        myTokenFolder.WritePlain("injection.token",
                                 myToken + "\n" + std::to_string(myServer->GetPort()) + "\n");
        return myTokenFolder.Path("injection.token");
    }

    Testing::ContentTree myTokenFolder{"editor-token"};
};

TEST_F(ScriptEditorTest, IsLaunchedWithItsArgumentsConnectsAndIsWatchedUntilItEnds)
{
    EXPECT_FALSE(DebugLibrary::IsEditorRunning());
    UseEditor("\"" + FakeEditor() + "\" " + TokenFile());
    int editor = DebugLibrary::LaunchEditor();
    ASSERT_GT(editor, 0);
    EXPECT_TRUE(DebugLibrary::IsEditorRunning());
    EXPECT_TRUE(DebugLibrary::ConnectEditor(Testing::kPatienceMilliseconds / 1000.0));
    EXPECT_TRUE(SprockInjection::ourDebuggerAttached) << "the editor's session is a debugger";

    kill(editor, SIGTERM);
    EXPECT_TRUE(PumpUntil(nullptr, [] { return !DebugLibrary::IsEditorRunning(); }));
    EXPECT_TRUE(PumpUntil(Update(), [] { return !SprockInjection::ourDebuggerAttached; }));
}

TEST_F(ScriptEditorTest, AnEditorTheUserStartedCountsAsRunning)
{
    UseEditor(FakeEditor() + " 1");
    std::string error;
    int started = Host::StartProgram(FakeEditor(), {TokenFile()}, error);
    ASSERT_GT(started, 0) << error;
    EXPECT_TRUE(PumpUntil(nullptr, [] { return DebugLibrary::IsEditorRunning(); }));
    kill(started, SIGTERM);
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return !Host::IsProgramRunning(started); }));
    EXPECT_FALSE(DebugLibrary::IsEditorRunning());
}

TEST_F(ScriptEditorTest, EditorsThatCannotStartOrConnectSaySo)
{
    struct Case
    {
        std::string myCommand;
        const char* myError;
    };
    const Case cases[] = {
        {"", "Error launching SciTE debugger:\nthe setting script_editor names no program"},
        {"/nothing/here/editor", "Error launching SciTE debugger:\nNo such file or directory"},
        {FakeEditor() + " exit 3", "Error waiting for launch of SciTE debugger"},
    };
    for (const Case& test : cases)
    {
        UseEditor(test.myCommand);
        // Watched until it ends, however long a busy machine takes to start it: the editor that
        // exits is seen to exit, never outlasts a start window.
        EXPECT_EQ(Testing::MessageOf([] { DebugLibrary::LaunchEditor(Testing::kPatienceMilliseconds); }),
                  test.myError)
            << test.myCommand;
        EXPECT_EQ(DebugLibrary::ourEditorProcess, 0);
    }

    EXPECT_EQ(Testing::MessageOf([] { DebugLibrary::ConnectEditor(0.05); }),
              "Timeout while waiting for SciTE debugger to connect to engine");
    // An editor that ends without connecting is not waited for until the time-out.
    UseEditor(FakeEditor() + " linger 2000");
    DebugLibrary::LaunchEditor();
    EXPECT_EQ(Testing::MessageOf([] { DebugLibrary::ConnectEditor(); }),
              "The script editor ended before it connected to the engine.");
    myServer.reset();
    EXPECT_EQ(Testing::MessageOf([] { DebugLibrary::ConnectEditor(); }),
              "Connecting the script editor needs the IDE server of studio mode.");
}
} // namespace
