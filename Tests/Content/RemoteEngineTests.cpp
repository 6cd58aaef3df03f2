// The built program talking to the outside as a user meets it, each run in a copy of the
// program's folder with the test's scripts (Tests/Content/Remote) enciphered into it: two engines
// on loopback, one broadcasting a world whose boxes move and one showing them; an engine whose
// remote monitor accepts and never reads; a script server, of a class made at run time in an open
// world, fed by a real client.
#include "ProgramRun.h"
#include "Support/ContentTree.h"
#include "Support/StudioDoor.h"

#include "Platform/Net/Net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A copy of the built program's folder, the test's scripts and classes enciphered into it (a boot
// script may be given lines to run first), and a user's folders of its own. The program runs
// offscreen, its output going to a log; a run still going at the end is ended.
class StagedEngine
{
public:
    StagedEngine(const std::string& label, const std::map<std::string, std::string>& firstLines = {})
        : myTree(label)
    {
        const fs::path program = fs::path(WENDAX_ENGINE_PROGRAM).parent_path();
        fs::copy(program, myTree.GetFolder() / "Engine", fs::copy_options::recursive);
        const fs::path content = WENDAX_REMOTE_CONTENT;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(content))
        {
            if (!entry.is_regular_file())
                continue;
            std::string relative = fs::relative(entry.path(), content).string();
            auto first = firstLines.find(entry.path().filename().string());
            std::string text = (first == firstLines.end() ? "" : first->second + "\n") +
                               Testing::ReadWholeFile(entry.path());
            myTree.WriteEnciphered("Engine/" + relative, text, WENDAX_PUBLIC_KEY_FILE);
        }
        fs::create_directories(Home());
    }
    ~StagedEngine()
    {
        if (myProcess > 0)
        {
            kill(myProcess, SIGKILL);
            waitpid(myProcess, nullptr, 0);
        }
        // What a failed run leaves stays for a look.
        if (!::testing::Test::HasFailure())
        {
            std::error_code ignored;
            fs::remove_all(myTree.GetFolder(), ignored);
        }
    }

    fs::path Home() const { return myTree.GetFolder() / "home"; }
    // The engine's HOME: its own folder in the user's data folder.
    fs::path EngineHome() const { return Home() / "data" / "Tarvolin" / "Home"; }
    // The studio token and the IDE server's port that the engine wrote at its start.
    Testing::StudioDoor Door() const
    {
        return Testing::ReadStudioDoor(Home() / "data" / "Tarvolin" / "injection.token");
    }
    std::string Log() const { return Testing::ReadWholeFile(myTree.GetFolder() / "engine.log"); }

    void Start(const std::vector<std::string>& arguments)
    {
        const std::string program = (myTree.GetFolder() / "Engine" / "WendaxEngine").string();
        const std::string log = (myTree.GetFolder() / "engine.log").string();
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> settings = {"SDL_VIDEODRIVER=offscreen",
                                             "CI=1",
                                             "HOME=" + Home().string(),
                                             "XDG_DATA_HOME=" + (Home() / "data").string(),
                                             "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                             "PATH=/usr/bin:/bin"};
        // The thread build's settings of the run, its suppressions file among them, hold for the
        // engine too.
        if (const char* value = std::getenv("TSAN_OPTIONS"))
            settings.push_back(std::string("TSAN_OPTIONS=") + value);
        myProcess = Testing::SpawnWithOutput(program, words, settings, log);
        ASSERT_GT(myProcess, 0) << program;
    }

    // The exit code once the run has ended, -1 when it did not end in time.
    int WaitForEnd(int seconds)
    {
        auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until)
        {
            int status = 0;
            if (waitpid(myProcess, &status, WNOHANG) == myProcess)
            {
                myProcess = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // The first group of every match of the pattern in the log, once there are count of them.
    std::vector<std::string> WaitForLog(const std::regex& pattern, std::size_t count, int seconds = 60)
    {
        auto until = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::string> found;
        while (Clock::now() < until)
        {
            found.clear();
            std::string log = Log();
            for (std::sregex_iterator it(log.begin(), log.end(), pattern), end; it != end; ++it)
                found.push_back((*it)[1]);
            if (found.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return found;
    }

private:
    Testing::ContentTree myTree;
    pid_t myProcess = -1;
};

const std::regex kBoundPort(R"(Injection server bound to port (\d+))");

// Sends the token and a line to an injection server and waits for the line's prompt, as a user's
// client does.
std::string Inject(int port, const std::string& token, const std::string& line)
{
    Net::TcpStream stream;
    std::string error;
    const std::string admitted = "\nooo# ";
    std::string text = token + "\n" + line + "\n";
    if (!stream.Connect("127.0.0.1", port, error) || !stream.SendAll(text.data(), text.size(), error))
        return "not sent: " + error;
    std::string reply;
    char buffer[512];
    auto until = Clock::now() + std::chrono::seconds(30);
    while (reply.find("ooo# ", admitted.size()) == std::string::npos && Clock::now() < until)
    {
        int got = stream.Receive(buffer, sizeof(buffer), 100);
        if (got == 0)
            break;
        if (got > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    if (reply.rfind(admitted, 0) != 0)
        return "not admitted: " + reply;
    return reply.substr(admitted.size());
}

struct Placement
{
    std::array<float, 7> myValues;
    bool operator<(const Placement& other) const { return myValues < other.myValues; }
};

// The placements (position, rotation) of the visual log in the last frame of a recording.
std::vector<Placement> LastFramePlacements(const fs::path& file)
{
    std::string bytes = Testing::ReadWholeFile(file);
    std::size_t at = 12;
    std::size_t last = std::string::npos;
    while (at + 8 <= bytes.size())
    {
        std::int64_t end = 0;
        std::memcpy(&end, bytes.data() + at, 8);
        if (end <= static_cast<std::int64_t>(at) || end > static_cast<std::int64_t>(bytes.size()))
            break;
        last = at;
        at = static_cast<std::size_t>(end);
    }
    std::vector<Placement> placements;
    if (last == std::string::npos)
        return placements;
    // The end offset, "time", the time, the blueprints, then the log as a string.
    std::size_t read = last + 8 + 4 + 8;
    auto take = [&](void* out, std::size_t size)
    {
        if (read + size > bytes.size())
            throw std::runtime_error("recording ends early");
        std::memcpy(out, bytes.data() + read, size);
        read += size;
    };
    std::int32_t blueprints = 0;
    take(&blueprints, 4);
    for (std::int32_t i = 0; i < blueprints; ++i)
    {
        std::int32_t length = 0;
        take(&length, 4);
        read += static_cast<std::size_t>(length);
    }
    std::int32_t logLength = 0;
    std::uint32_t count = 0;
    take(&logLength, 4);
    take(&count, 4);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::int32_t id = 0;
        Placement placement;
        take(&id, 4);
        take(placement.myValues.data(), sizeof(placement.myValues));
        placements.push_back(placement);
    }
    std::sort(placements.begin(), placements.end());
    return placements;
}

TEST(RemoteEngineTest, ASecondEngineShowsTheBroadcastVisualsWhereTheSendersStand)
{
    StagedEngine sender("remote-sender");
    sender.Start({"-studio", "-init", "broadcaster"});
    // The injection server binds first, then the broadcast.
    std::vector<std::string> ports = sender.WaitForLog(kBoundPort, 2);
    ASSERT_EQ(ports.size(), 2u) << sender.Log();

    StagedEngine receiver("remote-watcher", {{"watcher.ssx", "broadcastPort = " + ports[1]}});
    receiver.Start({"-init", "watcher"});
    EXPECT_EQ(receiver.WaitForEnd(120), 0) << receiver.Log();
    std::smatch applied;
    std::string watched = receiver.Log();
    ASSERT_TRUE(std::regex_search(watched, applied, std::regex(R"(Watcher: (\d+) frames applied)")))
        << watched;
    EXPECT_GE(std::stoi(applied[1]), 10) << "several frames";
    EXPECT_NE(watched.find("Getting blueprint 2 of 3"), std::string::npos)
        << "the boxes came with their blueprints";

    ASSERT_EQ(sender.WaitForLog(std::regex("Recorder: (the still picture)"), 1).size(), 1u) << sender.Log();
    // A user stops the sender through its injection server.
    Testing::StudioDoor door = sender.Door();
    EXPECT_EQ(door.myPort, std::stoi(ports[0]));
    EXPECT_EQ(Inject(door.myPort, door.myToken, "System.ExitMainLoop()"), "\nooo# ");
    EXPECT_EQ(sender.WaitForEnd(60), 0) << sender.Log();
    EXPECT_NE(sender.Log().find("Broadcaster: ended"), std::string::npos);

    std::vector<Placement> sent = LastFramePlacements(sender.EngineHome() / "broadcaster.vis");
    std::vector<Placement> shown = LastFramePlacements(receiver.EngineHome() / "watcher.vis");
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(shown.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        for (std::size_t value = 0; value < 7; ++value)
            EXPECT_NEAR(shown[i].myValues[value], sent[i].myValues[value], 1e-5f)
                << "box " << i << ", value " << value;
    }
}

// A monitor that takes one connection on port 3003 of a loopback address and never reads; its
// receive buffer is kept small, so that the engine's side fills soon.
class DeafMonitor
{
public:
    DeafMonitor()
    {
        std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 20 && myAddress.empty(); ++attempt)
        {
            std::string address =
                "127.0." + std::to_string(random() % 200 + 20) + "." + std::to_string(random() % 200 + 20);
            int listener = socket(AF_INET, SOCK_STREAM, 0);
            int small = 4096;
            setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(3003);
            inet_pton(AF_INET, address.c_str(), &where.sin_addr);
            if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0 &&
                listen(listener, 1) == 0)
            {
                myListener = listener;
                myAddress = address;
            }
            else
                close(listener);
        }
        myAccepter = std::thread(
            [this]
            {
                int fd = myListener;
                fcntl(fd, F_SETFL, O_NONBLOCK);
                auto until = Clock::now() + std::chrono::seconds(60);
                while (myConnection < 0 && Clock::now() < until)
                {
                    myConnection = accept(fd, nullptr, nullptr);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
    }
    ~DeafMonitor()
    {
        myAccepter.join();
        if (myConnection >= 0)
            close(myConnection);
        if (myListener >= 0)
            close(myListener);
    }
    const std::string& Address() const { return myAddress; }
    bool WasConnected() const { return myConnection >= 0; }

private:
    int myListener = -1;
    std::atomic<int> myConnection{-1};
    std::string myAddress;
    std::thread myAccepter;
};

// What the metronome of a run told: its firings, the simulated and the real seconds.
struct MetronomeCount
{
    double myFirings = 0.0;
    double mySimulated = 0.0;
    double myReal = 0.0;
};

bool ReadMetronome(const std::string& log, MetronomeCount& count)
{
    std::smatch found;
    if (!std::regex_search(
            log, found, std::regex(R"(Metronome: (\d+) firings in ([0-9.]+) s simulated, ([0-9.]+) s real)")))
        return false;
    count = {std::stod(found[1]), std::stod(found[2]), std::stod(found[3])};
    return true;
}

TEST(RemoteEngineTest, AMonitorThatNeverReadsNeitherHoldsTheTimersNorGoesUntold)
{
    DeafMonitor monitor;
    ASSERT_FALSE(monitor.Address().empty()) << "no loopback address had port 3003 free";
    StagedEngine engine("remote-monitored",
                        {{"monitored.ssx", "monitorAddress = \"" + monitor.Address() + "\""}});
    // The same metronome without a monitor, beside it on the same machine: how far the simulated
    // time keeps up with the real time depends on how busy the machine is, so the monitored run
    // is measured against this one, not against a fixed rate.
    StagedEngine unmonitored("remote-unmonitored");
    engine.Start({"-init", "monitored"});
    unmonitored.Start({"-init", "metronome"});
    EXPECT_EQ(engine.WaitForEnd(120), 0);
    EXPECT_EQ(unmonitored.WaitForEnd(120), 0);
    EXPECT_TRUE(monitor.WasConnected());

    std::string log = engine.Log();
    MetronomeCount monitored;
    MetronomeCount alone;
    ASSERT_TRUE(ReadMetronome(log, monitored));
    ASSERT_TRUE(ReadMetronome(unmonitored.Log(), alone)) << unmonitored.Log();
    EXPECT_GE(monitored.myReal, 10.0);
    // Twenty a second of simulated time, and the simulated time kept up with the real time as well
    // as it did without the monitor: a tick held by the sends would leave it far behind.
    EXPECT_NEAR(monitored.myFirings / monitored.mySimulated, 20.0, 2.0);
    EXPECT_GE(monitored.mySimulated / monitored.myReal, 0.5 * alone.mySimulated / alone.myReal)
        << "the tick was held";
    EXPECT_NE(log.find("trace lines dropped, the monitor does not take them as fast as they come"),
              std::string::npos);
}

TEST(RemoteEngineTest, AScriptServerOfAClassMadeInAnOpenWorldHearsEachLineOnceInOrder)
{
    StagedEngine engine("remote-listening");
    engine.Start({"-init", "listening"});
    std::vector<std::string> ports = engine.WaitForLog(kBoundPort, 1);
    ASSERT_EQ(ports.size(), 1u) << engine.Log();
    {
        Net::TcpStream client;
        std::string error;
        ASSERT_TRUE(client.Connect("127.0.0.1", std::stoi(ports[0]), error)) << error;
        // Two lines in one packet, one cut over two, and the word that ends the run.
        const std::string first = "alpha\nbeta\r\ngam";
        const std::string second = "ma\nquit\n";
        ASSERT_TRUE(client.SendAll(first.data(), first.size(), error));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(client.SendAll(second.data(), second.size(), error));
        EXPECT_EQ(engine.WaitForEnd(60), 0) << engine.Log();
    }
    std::string log = engine.Log();
    EXPECT_NE(log.find("Listener class made: 1"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[ sprock \] Listener: 0 5 configured \d+ ear)")))
        << "World, Vector, Config, System and Segment answered, and the Visual component made the segment";
    std::vector<std::string> heard;
    std::regex line(R"(Listener heard \{([^}]*)\})");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        heard.push_back((*it)[1]);
    EXPECT_EQ(heard, (std::vector<std::string>{"alpha", "beta\r", "gamma", "quit"}));
    EXPECT_EQ(log.find("agent error"), std::string::npos) << log;
}
} // namespace
