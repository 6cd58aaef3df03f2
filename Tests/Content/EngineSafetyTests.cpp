// The built program on content of the test's own: SIGTERM and SIGINT end it within a second
// whatever it is doing (a script that loops for ever, output that nobody reads, a real error
// dialog under Xvfb), and a boot script reads the content folder and writes HOME while a path
// outside every root is refused.
#include "OwnContent.h"
#include "Platform/Net/Net.h"
#include "Support/AddressSanitizer.h"
#include "Support/StudioDoor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Testing::OwnContent;

// The end waits on no stream and its grace is a fraction of a second, so it comes well within a
// second on a quiet machine; a loaded one can hold a process back for seconds more. After the
// program's exit call the system still unmaps its memory (under ThreadSanitizer a shadow many
// times its size too) and frees its files' blocks before the test can reap it, which a busy disk
// slows. The check is for an end that never comes, or comes only when a stream or the grace lets
// it, not a timing.
constexpr double kLongPastAnyEnd = 15.0;

struct SignalCase
{
    const char* myName;
    const char* myBoot;
    int mySignal;
};

const SignalCase kSignalCases[] = {
    {"Loop", "Trace('ready') while 1 do end", SIGTERM},
    {"CaughtLoop",
     "Trace('ready') while 1 do call(function() while 1 do end end, {}, 'x', function(m) end) end", SIGINT},
    {"MainLoop", "Trace('ready') System.MainLoop()", SIGTERM},
    // Each stopped call is reported by the default handler, and the loop starts another.
    {"ReportedLoop", "Trace('ready') while 1 do call(function() while 1 do end end, {}, 'x') end", SIGTERM},
};

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// Every thread, the libraries' included, blocks both signals: the watcher takes them by a wait,
// and a thread that let one through would be interrupted with it at any point.
void ExpectOnlyTheWatcherTakesTheSignals(const OwnContent& content)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        std::vector<std::string> open = content.ThreadsOpenTo(signal);
        ASSERT_EQ(open.size(), 1u) << strsignal(signal) << ": " << ::testing::PrintToString(open);
        EXPECT_EQ(open[0].substr(0, open[0].find(" (")), "signal watcher");
    }
}

class SignalTest : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(SignalTest, EndsTheEngine)
{
    OwnContent content(std::string("signal-") + GetParam().myName);
    content.WriteBootScript("test", GetParam().myBoot);
    content.Start("test");
    ASSERT_TRUE(content.WaitForOutput("[ sprock ] ready")) << content.Output();
    ExpectOnlyTheWatcherTakesTheSignals(content);
    double took = content.SignalAndWait(GetParam().mySignal);
    ASSERT_GE(took, 0.0) << "still running\n" << content.Output();
    EXPECT_LT(took, kLongPastAnyEnd) << content.Output();
    EXPECT_EQ(content.GetExitCode(), 128 + GetParam().mySignal)
        << "the shell's code for an end by that signal";
    EXPECT_EQ(content.Output().find("Application could not be initialised"), std::string::npos)
        << "an asked-for end is no failed start";
    // However many scripts the end stops, it is told once, and as no script's error.
    EXPECT_EQ(CountOf(content.Output(), "The engine is stopping."), 1u) << content.Output();
    EXPECT_EQ(content.Output().find("script error"), std::string::npos) << content.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.myName); });

// Output that nobody reads: the trace fills the pipe and the main thread waits in a write to it,
// holding the stream. The end may not wait on that stream.
TEST(FullPipeSignalTest, EndsTheEngineWhoseOutputNobodyReads)
{
    OwnContent content("signal-full-pipe");
    content.WriteBootScript("test", "Trace('ready') while 1 do Trace(String.strrep('x', 200)) end");
    content.StartIntoPipe("test");
    ASSERT_TRUE(content.ReadPipeUntil("[ sprock ] ready"));
    ASSERT_TRUE(content.WaitForFullPipe()) << "the program ended before it filled its output";
    double took = content.SignalAndWait(SIGTERM);
    ASSERT_GE(took, 0.0) << "still running with its output unread";
    EXPECT_LT(took, kLongPastAnyEnd);
    EXPECT_EQ(content.GetExitCode(), 128 + SIGTERM);
}

// An X server of the test's own, on a display number it chose itself.
class Xvfb
{
public:
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {"Xvfb", "-displayfd",   fd,          "-screen",
                                          "0",    "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        bool started = posix_spawnp(&myServer, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The number ends with a line feed; a read may bring less than all of it.
        std::string number;
        char c = 0;
        while (started && number.size() < 16)
        {
            ssize_t got = read(fds[0], &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty() && c == '\n')
            myDisplay = ":" + number;
    }
    ~Xvfb()
    {
        if (myServer > 0)
        {
            kill(myServer, SIGTERM);
            waitpid(myServer, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& GetDisplay() const { return myDisplay; }

    // Whether a window whose name holds the text is on the screen.
    bool ShowsWindow(const std::string& name) const { return !WindowId(name).empty(); }

    // The id of the first window whose name holds the text ("0x600002"), or "".
    std::string WindowId(const std::string& name) const
    {
        std::string command = "xwininfo -root -tree -display " + myDisplay + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "";
        std::string tree;
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            tree.append(buffer, count);
        pclose(pipe);
        std::size_t at = tree.find(name);
        if (at == std::string::npos)
            return "";
        std::size_t line = tree.rfind('\n', at) + 1;
        std::size_t id = tree.find("0x", line);
        return tree.substr(id, tree.find(' ', id) - id);
    }

private:
    pid_t myServer = -1;
    std::string myDisplay;
};

// Whether the program, started on a fresh X server, put its error dialog up. A machine whose X
// servers come and go beside it may leave one attempt without its window; another is made then.
bool ShowTheDialog(std::unique_ptr<Xvfb>& server, std::unique_ptr<OwnContent>& content, std::string& failures)
{
    for (int attempt = 0; attempt < 3; attempt++)
    {
        // The program of a failed attempt ends before its X server: one that loses its server
        // ends through the X library's own exit, which is not what this test looks at.
        content.reset();
        server = std::make_unique<Xvfb>();
        if (server->GetDisplay().empty())
            return false;
        content = std::make_unique<OwnContent>("signal-dialog-" + std::to_string(attempt));
        content->WriteBootScript("test", "Trace('ready') Error('A dialog that nobody answers')");
        // A window, not the whole screen: no mode change on a server that others share the machine with.
        content->WritePlain("data/Tarvolin/video.cfg", "\"windowed\" = 1\n");
        content->Start("test", {}, server->GetDisplay(), true);
        if (content->WaitForOutput("[ sprock ] ready"))
        {
            for (int i = 0; i < 500; i++)
            {
                if (server->ShowsWindow("Error"))
                    return true;
                usleep(20000);
            }
        }
        failures += content->Output() + "\n";
    }
    return false;
}

TEST(ErrorDialogSignalTest, EndsTheEngineWhileTheDialogIsOpen)
{
    if (Xvfb().GetDisplay().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<OwnContent> content;
    std::string failures;
    // The dialog's process, a child of the program, is left to this test when the program ends.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(ShowTheDialog(server, content, failures)) << "the error dialog never opened\n" << failures;
    ExpectOnlyTheWatcherTakesTheSignals(*content);
    const std::vector<pid_t> dialogs = content->Children();
    ASSERT_EQ(dialogs.size(), 1u) << "the dialog is shown from a process of its own";
    double took = content->SignalAndWait(SIGTERM);
    ASSERT_GE(took, 0.0) << "still running with its dialog open\n" << content->Output();
    EXPECT_LT(took, kLongPastAnyEnd) << content->Output();
    EXPECT_EQ(content->GetExitCode(), 128 + SIGTERM);

    // It ends with the program, ended by the system then, not by a close of its own later.
    int status = 0;
    pid_t ended = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLongPastAnyEnd);
    while ((ended = waitpid(dialogs[0], &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        usleep(2000);
    if (ended == 0)
    {
        kill(dialogs[0], SIGKILL);
        waitpid(dialogs[0], nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, dialogs[0]) << "the dialog's process outlived the program";
    EXPECT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
}

// The X server ends under a running program: with its window open, and with its error box open,
// which SDL shows from a child process of the program. The program ends through its own end, never
// through the X library's exit (which runs every exit handler while the program's threads still run,
// and in the box's child those of the parent's libraries, which join threads that the child does not
// have). The box's child leaves at once and the program gives the message as text instead.
struct DisplayLossCase
{
    const char* myName;
    const char* myBoot;
    const char* myWindow;    // a text in the name of the window to wait for
    const char* myLastWords; // what the output ends with; DISPLAY stands for the display's name
    int myExitCode;
};

const DisplayLossCase kDisplayLossCases[] = {
    {"Window", "Trace('ready') System.MainLoop()", "Wendax",
     "Window: the connection to the display DISPLAY was lost; the program ends\n", 1},
    // The box's text reaches nobody but the terminal: written there in its terminal form, and the
    // run ends as one whose errors nobody answered.
    {"ErrorBox", "Trace('ready') Error('A box whose display goes')", "Error",
     "\nError: A box whose display goes\n", 1},
};

class DisplayLossTest : public ::testing::TestWithParam<DisplayLossCase>
{
};

TEST_P(DisplayLossTest, EndsTheEngineThroughItsOwnEnd)
{
    auto server = std::make_unique<Xvfb>();
    if (server->GetDisplay().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string display = server->GetDisplay();
    OwnContent content(std::string("display-loss-") + GetParam().myName);
    content.WriteBootScript("test", GetParam().myBoot);
    content.WritePlain("data/Tarvolin/video.cfg", "\"windowed\" = 1\n");
    content.Start("test", {}, display, true);
    ASSERT_TRUE(content.WaitForOutput("[ sprock ] ready")) << content.Output();
    // The window shows once the program has drawn on the display. Each look waits a second for an
    // end, so a program that ended without it is not waited for; the count only guards against a hang.
    bool shown = false;
    for (int look = 0; look < 300 && !(shown = server->ShowsWindow(GetParam().myWindow)); look++)
        ASSERT_LT(content.WaitForEnd(1), 0.0) << "ended before its window showed\n" << content.Output();
    ASSERT_TRUE(shown) << content.Output();
    server.reset();
    ASSERT_GE(content.WaitForEnd(), 0.0) << "still running without its display\n" << content.Output();
    const std::string output = content.Output();
    EXPECT_EQ(output.find("X connection to"), std::string::npos) << "ended through the X library's exit\n"
                                                                 << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    std::string lastWords = GetParam().myLastWords;
    if (std::size_t at = lastWords.find("DISPLAY"); at != std::string::npos)
        lastWords.replace(at, 7, display);
    EXPECT_TRUE(output.ends_with(lastWords)) << output;
    EXPECT_EQ(content.GetExitCode(), GetParam().myExitCode) << output;
}

INSTANTIATE_TEST_SUITE_P(Losses, DisplayLossTest, ::testing::ValuesIn(kDisplayLossCases),
                         [](const auto& info) { return std::string(info.param.myName); });

// A boot script's Error call and a governor agent's timer that fails at every firing, in each way a
// run meets its errors: on a terminal, with CI set beside a display, and on an X server with no
// window manager, where each box is shown and then answered by Escape or lost before it could be
// answered (its process ended). Whatever the way, each error reaches standard error once: in the
// trace or as the box's text, beside the box or in its place. A run whose boxes nobody answered
// ends with 1.
enum class BoxFate
{
    NoBox,
    Answered,
    Lost,
};

struct ErrorOnceCase
{
    const char* myName;
    bool myDisplay;
    bool myDialogs;
    BoxFate myFate;
    int myExitCode;
};

const ErrorOnceCase kErrorOnceCases[] = {
    {"Terminal", false, true, BoxFate::NoBox, 1},
    {"CIBesideADisplay", true, false, BoxFate::NoBox, 1},
    {"BoxAnswered", true, true, BoxFate::Answered, 0},
    {"BoxLost", true, true, BoxFate::Lost, 1},
};

class ErrorOnceTest : public ::testing::TestWithParam<ErrorOnceCase>
{
};

TEST_P(ErrorOnceTest, ReachesStandardErrorOnce)
{
    const ErrorOnceCase& mode = GetParam();
    std::unique_ptr<Xvfb> server;
    if (mode.myDisplay)
    {
        server = std::make_unique<Xvfb>();
        if (server->GetDisplay().empty())
            GTEST_SKIP() << "Xvfb is not installed";
    }
    if (mode.myFate == BoxFate::Answered && std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    OwnContent content(std::string("error-once-") + mode.myName, true);
    content.WriteClass(
        "Agents/Governor/Ticks/Ticker.sax",
        "#Ticker specializes Agent\n"
        "firings = 0\n"
        "function Initialize() Agent.SetTimer('Tick', Agent.Me(), 't', 0.001, 0) end\n"
        "function TimerTick()\n"
        "  firings = firings + 1\n"
        "  if firings == 25 then Trace('ending after ' .. firings) System.ExitMainLoop() return end\n"
        "  local x = nil .. 'x'\n"
        "end\n");
    content.WriteBootScript("test", "Error('The boot script says so')\n"
                                    "ticker = Agent.Create('Ticker')\nSystem.MainLoop()\n");
    content.WritePlain("data/Tarvolin/video.cfg", "\"windowed\" = 1\n");
    content.Start("test", {}, server ? server->GetDisplay() : "", mode.myDialogs);

    const std::string kErrorLines[] = {"The boot script says so\n", "attempt to concat a nil value\n"};
    double ended = -1.0;
    if (mode.myFate != BoxFate::NoBox)
    {
        // Each box in turn, the boot script's and the agent's. A key that comes before a box
        // listens for keys is lost, so it is sent again while the box stays. The count of looks
        // only guards against a hang.
        int boxes = 0;
        for (int look = 0; look < 300 && ended < 0.0; look++)
        {
            std::string box = server->WindowId(" Error\"");
            if (!box.empty())
            {
                if (boxes == 0)
                {
                    EXPECT_EQ(CountOf(content.Output(), kErrorLines[0]), 1u) << "while the box is open\n"
                                                                             << content.Output();
                }
                boxes++;
                if (mode.myFate == BoxFate::Answered)
                {
                    std::string escape =
                        "DISPLAY=" + server->GetDisplay() + " xdotool key --window " + box + " Escape";
                    ASSERT_EQ(std::system(escape.c_str()), 0);
                }
                else
                    for (pid_t child : content.Children())
                        kill(child, SIGKILL);
            }
            ended = content.WaitForEnd(1);
        }
        EXPECT_GE(boxes, 2) << content.Output();
    }
    if (ended < 0.0)
        ended = content.WaitForEnd();
    ASSERT_GE(ended, 0.0) << "still running\n" << content.Output();
    const std::string output = content.Output();
    EXPECT_NE(output.find("[ sprock ] ending after 25"), std::string::npos) << output;
    for (const std::string& line : kErrorLines)
        EXPECT_EQ(CountOf(output, line), 1u) << line << output;
    EXPECT_EQ(CountOf(output, "was reported"), 1u) << "the repeats summed up once\n" << output;
    EXPECT_EQ(content.GetExitCode(), mode.myExitCode) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, ErrorOnceTest, ::testing::ValuesIn(kErrorOnceCases),
                         [](const auto& info) { return std::string(info.param.myName); });

// Sends the text on a new connection to the port and reads until the reply holds the marker or the
// engine closes the connection.
std::string Converse(int port, const std::string& text, const std::string& marker)
{
    Net::TcpStream stream;
    std::string error;
    if (!stream.Connect("127.0.0.1", port, error) || !stream.SendAll(text.data(), text.size(), error))
        return "not sent: " + error;
    std::string reply;
    char buffer[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reply.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until)
    {
        int got = stream.Receive(buffer, sizeof buffer, 100);
        if (got == 0)
            return reply + "<closed>";
        if (got > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    return reply;
}

// Studio mode as a local attacker and as the user meet it: a process that took the configured
// port first never hears the token, a client without the token is turned away and nothing it sent
// runs, scripts cannot read the token, and the user's client, which reads the token and the
// server's port from the token file, runs its lines.
TEST(StudioTest, OnlyAClientWithTheTokenRunsItsLines)
{
    Net::TcpListener squatter;
    std::string error;
    ASSERT_TRUE(squatter.Listen("127.0.0.1", 0, error)) << error;
    OwnContent content("studio");
    content.WritePlain("data/Tarvolin/video.cfg",
                       "\"injection_listen_port\" = " + std::to_string(squatter.GetPort()) + "\n");
    content.WriteBootScript("test", R"(
call(function() String.ReadFile(System.GetLabeledPath("HOME") .. "/../injection.token") end, {}, "x",
     function(m) Trace("token refused: %", m) end)
Trace('ready')
System.MainLoop()
Trace('ended')
)");
    content.Start("test", {"-studio"});
    ASSERT_TRUE(content.WaitForOutput("[ sprock ] ready")) << content.Output();
    std::smatch bound;
    std::string output = content.Output();
    ASSERT_TRUE(std::regex_search(output, bound, std::regex(R"(Injection server bound to port (\d+))")))
        << output;
    int port = std::stoi(bound[1]);
    EXPECT_GT(port, squatter.GetPort()) << "the configured port was taken";

    std::string tokenFile = Testing::ReadWholeFile(content.Path("data/Tarvolin/injection.token"));
    EXPECT_TRUE(std::regex_match(tokenFile, std::regex("[0-9a-f]{64}\n[0-9]+\n"))) << tokenFile;
    Testing::StudioDoor door = Testing::ReadStudioDoor(content.Path("data/Tarvolin/injection.token"));
    EXPECT_EQ(door.myPort, port) << "the file names the port the server bound";
    std::string token = door.myToken;
    ASSERT_EQ(token.size(), 64u) << tokenFile;
    struct stat info = {};
    ASSERT_EQ(stat(content.Path("data/Tarvolin/injection.token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string refusal = "Session refused: its first line must be the studio token, which the engine "
                                "writes at each studio start to Tarvolin/injection.token in the user's data "
                                "folder.\n<closed>";
    for (const std::string& first : {std::string("System.ExitMainLoop()"), std::string(64, '0'), token + " "})
        EXPECT_EQ(Converse(port, first + "\nSystem.ExitMainLoop()\n", "<never>"), refusal) << first;
    EXPECT_EQ(Converse(door.myPort, token + "\nTrace('admitted')\n", "admitted\n\nooo# "),
              "\nooo# admitted\n\nooo# ");
    // The token by another name in HOME is the token all the same.
    std::filesystem::create_hard_link(content.Path("data/Tarvolin/injection.token"),
                                      content.Home() + "/twin");
    std::string twin =
        Converse(port,
                 token + "\ncall(function() Trace(String.ReadFile(System.GetLabeledPath('HOME') .. "
                         "'/twin')) end, {}, 'x', function(m) Trace('twin: %', m) end)\n",
                 "\n\nooo# ");
    EXPECT_NE(twin.find("twin: Invalid source"), std::string::npos) << twin;
    EXPECT_EQ(twin.find(token), std::string::npos) << twin;
    // A line's error names the line, not the boot script's line that waits in the main loop.
    for (const char* line : {"Trace('unclosed'", "local missing = nil missing()"})
    {
        std::string reply = Converse(port, token + "\n" + line + "\n", "\n\nooo# ");
        EXPECT_NE(reply.find("injected line"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("test.ssx"), std::string::npos) << reply;
    }
    Net::TcpStream heard;
    EXPECT_FALSE(squatter.Accept(heard, 0)) << "no client of ours went to the configured port";
    EXPECT_EQ(content.Output().find("[ sprock ] ended"), std::string::npos) << "no refused line ran";

    EXPECT_EQ(Converse(port, token + "\nSystem.ExitMainLoop()\n", "<never>").substr(0, 12), "\nooo# \nooo# ");
    ASSERT_GE(content.WaitForEnd(), 0.0) << content.Output();
    EXPECT_EQ(content.GetExitCode(), 0);
    output = content.Output();
    EXPECT_NE(output.find("[ sprock ] ended"), std::string::npos) << output;
    EXPECT_NE(output.find("[ sprock ] token refused: Invalid source"), std::string::npos) << output;
    EXPECT_EQ(output.find(token), std::string::npos) << "the token is never traced";
}

// The roots in force while scripts run: the content folder is readable and HOME writable, and a
// path outside every root is refused with its text, the path in it exactly as written.
TEST(RootsTest, ABootScriptReadsItsContentAndWritesHome)
{
    OwnContent content("roots");
    content.WritePlain("Tables/table.txt", "1 = \"from the content folder\"\n");
    content.WriteBootScript("test", R"(
t = System.ReadTable("Tables/table.txt")
Trace("read: %", t[1])
System.WriteTable(System.GetLabeledPath("HOME") .. "/saved.txt", {"kept"})
Trace("home: %", System.GetLabeledPath("HOME"))
call(function() System.ReadTable("/etc/%HOME%/passwd") end, {}, "x", function(m) Trace("refused: %", m) end)
call(function() System.WriteTable("Tables/x.txt", {}) end, {}, "x", function(m) Trace("refused: %", m) end)
)");
    content.Start("test");
    ASSERT_GE(content.WaitForEnd(), 0.0) << content.Output();
    std::string output = content.Output();
    EXPECT_EQ(content.GetExitCode(), 0) << output;
    EXPECT_NE(output.find("[ sprock ] read: from the content folder\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[ sprock ] home: " + content.Home() + "\n"), std::string::npos) << output;
    std::ifstream saved(content.Home() + "/saved.txt");
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ(line, "1 = \"kept\"");
    EXPECT_NE(output.find("[ sprock ] refused: Invalid source /etc/%HOME%/passwd: "
                          "Must be in a subdir of allowed source paths.\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("[ sprock ] refused: Invalid destination Tables/x.txt: "
                          "Must be in a subdir of allowed destination paths.\n"),
              std::string::npos)
        << output;
}
} // namespace

namespace
{
// Memory that runs out ends the engine with one message that says so and names the script and
// line that ran, and with its own exit code: no uncaught exception, no abort, no report of a
// script error that nobody could act on.
TEST(MemoryLimitTest, RunningOutEndsTheEngineWithOneMessageNamingTheScript)
{
    // The address sanitizer reserves terabytes of shadow memory at start, which no limit on the
    // address space leaves room for.
    if (Testing::kAddressSanitizer)
        GTEST_SKIP() << "an engine built with the address sanitizer cannot start under a memory limit";
    OwnContent content("out-of-memory", true);
    content.WriteBootScript("test", "Trace('boot: growing')\n"
                                    "kept = {}\n"
                                    "i = 1\n"
                                    "while 1 do\n"
                                    "    kept[i] = String.strrep('x', 1000000) .. i\n"
                                    "    i = i + 1\n"
                                    "end\n");
    // The engine's libraries map far more than they use; the script fills the rest.
    content.StartWithMemoryLimit("test", rlim_t{2} << 30);
    ASSERT_GE(content.WaitForEnd(), 0.0) << content.Output();
    const std::string output = content.Output();
    EXPECT_EQ(content.GetExitCode(), 3) << output;
    EXPECT_NE(output.find("[ sprock ] boot: growing"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "ran out of memory"), 1u) << output;
    EXPECT_NE(output.find("Scripts/Boot/test.ssx, line "), std::string::npos) << output;
    for (const char* fault : {"bad_alloc", "terminate called", "Bailing", "Aborted"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}
} // namespace
