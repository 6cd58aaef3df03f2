// The "Log" component: Log.Filter's checks, which trace lines reach the agent under each match
// mode, and the sink surviving handlers that trace, replace their filter or delete agents.
#include "Vozeru/Components/ContainerAgentTest.h"

#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/LogComponent.h"
#include "Vozeru/Components/LogPart.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/AttributeCollectionHandler.h"

#include <initializer_list>
#include <thread>

namespace
{
// One component serves all tests, and SetUp registers it with each new manager. The handle below
// is built from this reference, so the two must stay in this order.
LogComponent& ourLog = *new LogComponent;
const GCPtr<ScriptHandlerBase> ourLogHandle(&ourLog);

// Each received line is logged as "<agent>: <text>|<channels>".
const char kLogger[] = "#Logger specializes Agent embeds Log\n"
                       "Name = 'logger'\n"
                       "function SystemLog(text, channels)\n"
                       "  Probe.Log(Name .. ': ' .. text .. '|' .. Attributes.DumpString(channels))\n"
                       "end\n";
const char kDeaf[] = "#Deaf specializes Agent embeds Log\n"
                     "function SystemLog(text) Probe.Log('deaf: ' .. text) end\n";
// Traces a line of its own on the channels it listens to, for every line it receives.
const char kEcho[] = "#Echo specializes Agent embeds Log\n"
                     "function SystemLog(text, channels)\n"
                     "  Probe.Log('echo: ' .. text)\n"
                     "  Trace(Attributes.New('engine'), 'again')\n"
                     "end\n";
// Switches to another filter inside its handler.
const char kSwitch[] = "#Switch specializes Agent embeds Log\n"
                       "function SystemLog(text, channels)\n"
                       "  Probe.Log('switch: ' .. text)\n"
                       "  Log.Filter(Attributes.New('other'), 2)\n"
                       "end\n";

// An empty list gives an empty collection, which the tests use for a line without channels.
AttributeCollection Channels(std::initializer_list<const char*> names)
{
    AttributeCollection channels;
    for (const char* name : names)
        channels += name;
    return channels;
}

class LogComponentTest : public ContainerAgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        myManager = ContainerAgentManager::Create();
        // The libraries and the component go in before the classes are defined, because the class
        // texts use Probe, Attributes and Log.
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
        myManager->RegisterComponent(ourLogHandle);
        AgentManager::ourCurrentManager = myManager;
        for (const char* text : {kLogger, kDeaf, kEcho, kSwitch})
            ASSERT_TRUE(Define(myManager, text)) << text;
        myAgent = Make("Logger");
        // The probe log is static and may still hold lines from an earlier test.
        ProbeHandler::ourLog.clear();
    }

    void TearDown() override
    {
        // The agent is let go before its manager, and the base class cleans up last.
        myAgent.Reset();
        myManager.Reset();
        AgentTest::TearDown();
    }

    // Fetches the agent's part by the component's slot, so that a test can read the filter mode in
    // force; callers check the handle before they use it.
    GCPtr<LogPart> Part(const GCPtr<ContainerAgent>& agent) const
    {
        GCPtr<LogPart> part;
        agent->myContainer.GetPart(LogComponent::ourPartId, part);
        return part;
    }

    GCPtr<ContainerAgent> myAgent;
};

TEST_F(LogComponentTest, EachModeForwardsTheLinesItMatches)
{
    struct Case
    {
        const char* myFilter; // Attributes.New arguments
        int myMode;
        std::initializer_list<const char*> myChannels;
        bool myForwarded;
    };
    // Mode 1 wants the same set of channels in whatever order, mode 2 at least one in common, mode
    // 3 all of the filter's channels with extra ones allowed, and mode 4 none of them. An empty
    // filter in mode 2 lets every line through, while a filter on 'error' in mode 2 refuses a line
    // without channels.
    const Case cases[] = {
        {"", 1, {}, true},
        {"", 1, {"engine", "debug"}, false},
        {"", 2, {"engine", "debug"}, true},
        {"", 3, {"engine", "debug"}, true},
        {"", 4, {"engine", "debug"}, true},
        {"'error'", 2, {"engine", "error"}, true},
        {"'error'", 2, {"engine", "debug"}, false},
        {"'error'", 2, {}, false},
        {"'error'", 1, {"engine", "error"}, false},
        {"'engine', 'error'", 1, {"error", "engine"}, true},
        {"'engine', 'error'", 3, {"engine", "error", "extra"}, true},
        {"'engine', 'error'", 3, {"engine"}, false},
        {"'engine'", 4, {"engine", "release"}, false},
        {"'engine'", 4, {"sprock"}, true},
        {"'engine'", 4, {}, true},
    };
    for (const Case& each : cases)
    {
        std::string script = "Log.Filter(Attributes.New(" + std::string(each.myFilter) + "), " +
                             std::to_string(each.myMode) + ")";
        Run(myAgent, script);
        // Cleared after the filter is set, so that the count covers only the line traced next.
        ProbeHandler::ourLog.clear();
        Trace(Channels(each.myChannels), "line");
        EXPECT_EQ(ProbeHandler::ourLog.size(), each.myForwarded ? 1u : 0u) << script;
    }
}

TEST_F(LogComponentTest, HandlerReceivesTheTextThenACopyOfTheChannels)
{
    Run(myAgent, "Log.Filter(Attributes.New('engine'), 3)");
    // The handler gets the finished text, "2 lines", and not the format. The line carries the
    // channels engine and release, so the mode 3 filter on engine matches.
    TraceRelease("%d lines", 2);
    ASSERT_EQ(ProbeHandler::ourLog.size(), 1u);
    EXPECT_EQ(ProbeHandler::ourLog[0], "logger: 2 lines|[ engine release ]");
}

TEST_F(LogComponentTest, FilterChecksItsArgumentsAndKeepsTheOldFilterOnError)
{
    // The global a stays set for the scripts below. Mode 3 is the starting point because no
    // failing call asks for it, so a changed mode would show.
    Run(myAgent, "a = Attributes.New('engine') Log.Filter(a, 3)");
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // A mode of 0.5 is below the range, and -1e300 has to be refused although no integer can hold
    // it. The string '2' is not converted to a number.
    const Case cases[] = {
        {"Log.Filter(a, 0)", "Match filter type not in range 1 to 4"},
        {"Log.Filter(a, 5)", "Match filter type not in range 1 to 4"},
        {"Log.Filter(a, 0.5)", "Match filter type not in range 1 to 4"},
        {"Log.Filter(a, -1e300)", "Match filter type not in range 1 to 4"},
        {"Log.Filter(2, a)", "Invalid argument 1."},
        {"Log.Filter(a, '2')", "Invalid argument 2."},
        {"Log.Filter(a, nil)", "Invalid argument 2."},
        {"Log.Filter(a)", "Invalid number of arguments, 2 expected, 1 got."},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(ErrorOf(myAgent, each.myScript), each.myError) << each.myScript;
        ASSERT_TRUE(Part(myAgent).IsValid());
        EXPECT_EQ(Part(myAgent)->GetMode(), 3) << each.myScript;
    }
    // The fraction is dropped, so 4.9 counts as mode 4 and is still in range.
    Run(myAgent, "Log.Filter(a, 4.9)");
    EXPECT_EQ(Part(myAgent)->GetMode(), 4);
}

TEST_F(LogComponentTest, SecondFilterReplacesTheFirst)
{
    std::size_t sinks = TraceInterface::GetSinks().size();
    Run(myAgent, "Log.Filter(Attributes.New('engine'), 2)");
    Run(myAgent, "Log.Filter(Attributes.New('game'), 2)");
    // Two calls add one sink, not two; otherwise the line on both channels would arrive twice.
    EXPECT_EQ(TraceInterface::GetSinks().size(), sinks + 1);
    Trace(Channels({"engine"}), "old");
    Trace(Channels({"engine", "game"}), "both");
    Trace(Channels({"game"}), "new");
    EXPECT_EQ(ProbeHandler::ourLog,
              (std::vector<std::string>{"logger: both|[ engine game ]", "logger: new|[ game ]"}));
}

TEST_F(LogComponentTest, HandlerOfAnotherParameterCountReceivesNothing)
{
    GCPtr<ContainerAgent> deaf = Make("Deaf");
    // An empty filter in mode 2 matches every line, so the handler's single parameter is the only
    // reason for the silence.
    Run(deaf, "Log.Filter(Attributes.New(), 2)");
    Trace(Channels({"engine"}), "line");
    EXPECT_TRUE(ProbeHandler::ourLog.empty());
    deaf.DeleteObject();
}

TEST_F(LogComponentTest, WhatAHandlerTracesIsNotFedBackToIt)
{
    GCPtr<ContainerAgent> echo = Make("Echo");
    // The echo traces on engine, the channel it filters for, so without a guard its handler would
    // set itself off again without end. The logger listens on sprock, which the script's Trace
    // adds to the line, and therefore sees only the echo's line and not "first".
    Run(echo, "Log.Filter(Attributes.New('engine'), 2)");
    Run(myAgent, "Log.Filter(Attributes.New('sprock'), 2)");
    Trace(Channels({"engine"}), "first");
    // The echo's own line reaches the other agent, not the echo again.
    EXPECT_EQ(ProbeHandler::ourLog,
              (std::vector<std::string>{"echo: first", "logger: again\n|[ engine sprock ]"}));
    ProbeHandler::ourLog.clear();
    // A second line shows that the guard ends with the delivery: the echo answers again and the
    // logger hears it, which makes two entries.
    Trace(Channels({"engine"}), "second");
    EXPECT_EQ(ProbeHandler::ourLog.size(), 2u);
    echo.DeleteObject();
}

TEST_F(LogComponentTest, HandlerMayReplaceItsFilterWhileALineIsDelivered)
{
    GCPtr<ContainerAgent> switcher = Make("Switch");
    Run(switcher, "Log.Filter(Attributes.New('engine'), 2)");
    Run(myAgent, "Log.Filter(Attributes.New('engine'), 2)");
    // Counted after both filters are set, so an equal number after the trace means that the
    // handler's new sink took the place of the old one.
    std::size_t sinks = TraceInterface::GetSinks().size();
    Trace(Channels({"engine"}), "one");
    EXPECT_EQ(TraceInterface::GetSinks().size(), sinks);
    // Both agents had the first line, whichever sink came first.
    ASSERT_EQ(ProbeHandler::ourLog.size(), 2u);
    ProbeHandler::ourLog.clear();
    // By now the switcher listens on other alone, so "two" reaches only the logger and "three"
    // only the switcher.
    Trace(Channels({"engine"}), "two");
    Trace(Channels({"other"}), "three");
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"logger: two|[ engine ]", "switch: three"}));
    switcher.DeleteObject();
}

TEST_F(LogComponentTest, DeletedAgentsAndOtherThreadsReceiveNothing)
{
    // Counted before either agent has a filter, so one more than this after the deletion is the
    // sink of the remaining agent.
    std::size_t sinks = TraceInterface::GetSinks().size();
    GCPtr<ContainerAgent> other = Make("Logger");
    Run(other, "Log.Filter(Attributes.New(), 2)");
    Run(myAgent, "Log.Filter(Attributes.New(), 2)");
    // Both filters match every line, so only the thread it comes from can keep this one out. The
    // join makes sure that the trace is over before the log is read.
    std::thread worker([] { Trace(Channels({"engine"}), "from a worker"); });
    worker.join();
    EXPECT_TRUE(ProbeHandler::ourLog.empty());

    other.DeleteObject();
    EXPECT_EQ(TraceInterface::GetSinks().size(), sinks + 1);
    Trace(Channels({"engine"}), "line");
    EXPECT_EQ(ProbeHandler::ourLog, std::vector<std::string>{"logger: line|[ engine ]"});
}
} // namespace
