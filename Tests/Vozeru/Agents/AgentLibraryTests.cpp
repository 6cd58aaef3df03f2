// The Agent library's queries: agents by class, classifier and property, the filters, the Agent
// value type, the running agent and its sender, properties, traces and creation and destruction.
#include "AgentTestSupport.h"

#include "Core/VM/AddressText.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"

namespace
{
// Each test starts with three classes and five agents held in driver globals: cat1, bird, cat2 and
// animal are alive, and ghost is already destroyed. Many expected strings depend on the order of
// creation and on the properties given here, so a change in SetUp shifts results throughout the
// tests.
class AgentLibraryTest : public AgentTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it empties the shared probe log and prepares the configuration
        // that the manager and the classes are made under.
        AgentTest::SetUp();
        myManager = NewManager();
        GCPtr<ScriptHandlerBase> log(new NamedComponent("Log"));
        // The component is registered before Cat is defined, because Cat embeds it by name.
        myManager->RegisterComponent(log);
        ASSERT_TRUE(Define(myManager,
                           "#Animal specializes Agent\n"
                           "function MessageFrom() return Agent.From() end\n"
                           "function MessageMe() return Agent.Me() end\n"
                           "function MessageWhere() return Agent.GetPath() end\n"
                           "function MessageArm(other) Agent.SetTimer('Ask', other, 'ask', 1, 1) end\n"
                           "function TimerAsk() from = Agent.From() end\n"
                           "function MessageDie() Agent.Destroy() Probe.Log('still running') end\n"
                           "function MessageHold(agent) held = agent end\n"
                           "function Heard(message) heard = message end\n"));
        ASSERT_TRUE(Define(myManager, "#Cat specializes Animal embeds Log\n"));
        ASSERT_TRUE(Define(myManager, "#Bird specializes Animal\n"));
        // Names gives each agent's class followed by a space and adds "2" for cat2, since the
        // class alone cannot tell the cats apart: {cat1, cat2} becomes "Cat Cat2 ". The ghost
        // global keeps its value after the destruction, which gives the tests a dead agent to pass
        // around.
        ASSERT_TRUE(Run("cat1 = Agent.Create('Cat')\n"
                        "bird = Agent.Create('Bird')\n"
                        "cat2 = Agent.Create('Cat')\n"
                        "animal = Agent.Create('Animal')\n"
                        "ghost = Agent.Create('Bird') Agent.Destroy(ghost)\n"
                        "function Names(t)\n"
                        "  local s = ''\n"
                        "  for i = 1, getn(t) do\n"
                        "    s = s .. Agent.GetClass(t[i]) .. (Equals(t[i], cat2) and '2' or '') .. ' '\n"
                        "  end\n"
                        "  return s\n"
                        "end\n"))
            << myTraces.Errors();
        ASSERT_TRUE(In("cat1", "Agent.AddProperties('black', 'small')"));
        ASSERT_TRUE(In("cat2", "Agent.AddProperties('small')"));
        // A collection is accepted as well as plain strings. The properties are now black and
        // small for cat1, small for cat2, black for animal and none for bird.
        ASSERT_TRUE(In("animal", "Agent.AddProperties(Attributes.New('black'))"));
    }

    // Runs the text in the agent held by the driver's global.
    bool In(const char* agent, const std::string& text) { return DriverAgent(agent)->ExecuteString(text); }

    // Stores the value in the driver's global r and reads it back as text, so a true answer
    // appears as "1" and a false one as "false". A script error returns the recorded error traces
    // instead, which puts the cause into the failed comparison. Each call overwrites r.
    std::string Eval(const std::string& expression)
    {
        if (!Run("r = " + expression))
            return "error: " + myTraces.Errors();
        return DriverGlobal("r");
    }

    // TearDown deletes the manager before this member goes away, so it must not be used after
    // that.
    GCPtr<AgentManager> myManager;
};

TEST_F(AgentLibraryTest, AgentsAreFoundByClassClassifierAndProperty)
{
    // The order is by class name, then by creation within a class: animal was created last and
    // still comes first.
    EXPECT_EQ(Eval("Names(Agent.GetAgents())"), "Animal Bird Cat Cat2 ");
    EXPECT_EQ(Eval("Names(Agent.GetAgentsOfClass('Cat'))"), "Cat Cat2 ");
    EXPECT_EQ(Eval("Names(Agent.GetAgentsOfClass('Animal'))"), "Animal ") << "no subclasses";
    EXPECT_EQ(Eval("getn(Agent.GetAgentsOfClass('Nobody'))"), "0");
    EXPECT_EQ(Eval("Names(Agent.GetClassified(cat2))"), "Cat Cat2 ");
    // The classifiers are the class itself, its ancestors and one "_COMPONENT_" name for each
    // embedded component, printed in sorted order.
    EXPECT_EQ(Eval("tostring(Agent.GetClassifiers(cat1))"), "attr [ Agent Animal Cat _COMPONENT_Log ]");
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ black small ]");

    struct FilterCase
    {
        const char* myFilter;
        // Pasted between the brackets of Attributes.New, so the quotes belong to the text and an
        // empty string makes an empty collection.
        const char* myNames;
        const char* myResult;
    };
    // The plain filters want exactly the named set, Superset wants all of the names and allows
    // more, Subset allows nothing beyond the names, and Intersect wants at least one of them. With
    // 'small', the plain property filter keeps only cat2, because cat1 is also black; Superset
    // keeps both cats; Subset keeps bird, which has no properties at all, and cat2.
    const FilterCase kFilters[] = {
        {"FilterClassified", "'Agent', 'Animal', 'Bird'", "Bird "},
        {"FilterClassifiedSuperset", "'Animal'", "Cat Bird Cat2 Animal "},
        {"FilterClassifiedSuperset", "'_COMPONENT_Log'", "Cat Cat2 "},
        {"FilterClassifiedSubset", "'Agent', 'Animal', 'Bird'", "Bird Animal "},
        {"FilterClassifiedIntersect", "'Bird', 'Cat'", "Cat Bird Cat2 "},
        {"FilterProperty", "'small'", "Cat2 "},
        {"FilterProperty", "", "Bird "},
        {"FilterPropertySuperset", "'small'", "Cat Cat2 "},
        {"FilterPropertySubset", "'small'", "Bird Cat2 "},
        {"FilterPropertyIntersect", "'black'", "Cat Bird Animal "},
    };
    for (const FilterCase& filter : kFilters)
    {
        // The 5 and the 'x' among the agents are skipped without an error, and the results keep
        // the order of this list: cat1, bird, cat2, animal.
        std::string call = std::string("Names(Agent.") + filter.myFilter +
                           "({cat1, 5, bird, 'x', cat2, animal}, Attributes.New(" + filter.myNames + ")))";
        EXPECT_EQ(Eval(call), filter.myResult) << call;
    }
}

TEST_F(AgentLibraryTest, FiltersAndQueriesRefuseWhatTheyCannotUse)
{
    struct Refusal
    {
        const char* myCall;
        const char* myReport;
    };
    // A value of the wrong type is reported by its position, as in "Invalid argument 1.", while a
    // null or destroyed agent passes as an agent and is then refused as "Invalid agent.". The
    // filters skip a 5 in their list but fail on a dead agent there, since they have to look
    // inside it.
    const Refusal kRefusals[] = {
        {"Agent.FilterProperty({cat1, ghost}, Attributes.New())", "Bad GCPtr dereference"},
        {"Agent.FilterProperty(cat1, Attributes.New())", "Invalid argument 1."},
        {"Agent.FilterProperty({cat1}, 'small')", "Invalid argument 2."},
        {"Agent.FilterProperty({cat1})", "Invalid number of arguments, 2 expected, 1 got."},
        {"Agent.GetClass(ghost)", "Invalid agent."},
        {"Agent.GetClassifiers(Agent.Null())", "Invalid agent."},
        {"Agent.GetProperties(5)", "Invalid argument 1."},
        {"Agent.GetClassified(ghost)", "Invalid agent."},
        {"Agent.GetAgentsOfClass(5)", "Invalid argument 1."},
        {"Agent.GetAgents(1)", "Invalid number of arguments, 0 expected, 1 got."},
        {"Agent.StopMonitoringVariable(ghost, 'x')", "Agent is invalid."},
        {"Agent.TypeCheck(5)", "Argument did not type check and validate."},
        {"Agent.TypeCheck(5, 'wanted an agent')", "Argument did not type check: wanted an agent"},
        {"Agent.TypeCheck(5, 2)", "Argument did not type check and validate."},
        {"Agent.TypeCheck(5, {})", "Invalid argument 2."},
        {"Agent.Destroy(ghost)", "Invalid agent."},
        {"Agent.Create(5)", "Invalid argument 1."},
        {"Agent.SendMessage('x')", "Invalid number of arguments, 2 or more expected, 1 got."},
        {"Agent.SendMessage(5, cat1)", "Invalid argument 1."},
        {"Agent.SendMessage('x', 'cat')", "Invalid argument 2."},
        {"Agent.PostMessage('x', cat1, '1')", "Invalid argument 3."},
    };
    for (const Refusal& refusal : kRefusals)
    {
        // Many entries share the same report, so without the clearing an earlier refusal could
        // satisfy the check for a later one.
        myTraces.Clear();
        EXPECT_FALSE(Run(refusal.myCall)) << refusal.myCall;
        EXPECT_TRUE(myTraces.Has(refusal.myReport)) << refusal.myCall << "\n" << myTraces.Errors();
    }
}

// What the engine refuses inside the library (a destroyed or null agent where a live one is
// needed, a composed name past its room) is a script error: the script's own handler hears it and
// `call` with "x" returns nil, so the script goes on.
TEST_F(AgentLibraryTest, EngineRefusalsAreErrorsThatCallCatches)
{
    // The dead agent has to be sent over because cat1 has globals of its own: MessageHold stores
    // it there as held for the timer cases. The driver needs its own Heard, while cat1 has the one
    // from Animal.
    ASSERT_TRUE(Run("Agent.SendMessage('Hold', cat1, ghost) function Heard(message) heard = message end"))
        << myTraces.Errors();
    // The room is for the composed name, prefix included. A message runs the function "Message"
    // plus its name, so 57 letters make 7 + 57 = 64, and a timer runs "Timer" plus its name, so 59
    // letters make 5 + 59 = 64. Both are refused.
    const std::string tooLong = "Length() < MaxLength) failed";
    struct Case
    {
        const char* myAgent; // empty: the driver, which is no agent
        const char* myFunction;
        std::string myArguments;
        std::string myMessage;
    };
    const Case kCases[] = {
        {"", "SendMessage", "'" + std::string(57, 'n') + "', cat1", tooLong},
        {"", "PostMessage", "'" + std::string(57, 'n') + "', cat1, 1", tooLong},
        {"", "CallStatic", "'" + std::string(58, 'n') + "', 'Cat'", tooLong},
        {"", "FilterProperty", "{cat1, ghost}, Attributes.New()", "Bad GCPtr dereference"},
        {"", "FilterClassifiedIntersect", "{ghost}, Attributes.New('Cat')", "Bad GCPtr dereference"},
        {"cat1", "SetTimer", "'Ask', held, 't', 1", "Bad GCPtr dereference"},
        {"cat1", "SetTimer", "'Ask', Agent.Null(), 't'", "Bad GCPtr dereference"},
        {"cat1", "SetTimer", "'" + std::string(59, 'n') + "', Agent.Me(), 't', 1", tooLong},
        {"cat1", "StopTimer", "held, 't'", "Bad GCPtr dereference"},
        {"cat1", "StopTimer", "Agent.Null(), 't'", "Bad GCPtr dereference"},
    };
    for (const Case& test : kCases)
    {
        // heard is cleared first, so that a message from the previous case cannot pass for this
        // one.
        std::string text = std::string("heard = nil r = call(Agent.") + test.myFunction + ", {" +
                           test.myArguments + "}, 'x', Heard) after = 'went on'";
        SCOPED_TRACE(text);
        // The timer functions run inside cat1, the others in the driver. Both branches are turned
        // into GCPtr<VM> because the two pointers have different types.
        GCPtr<VM> vm = *test.myAgent ? GCPtr<VM>(DriverAgent(test.myAgent)) : GCPtr<VM>(Driver());
        myTraces.Clear();
        EXPECT_TRUE(vm->ExecuteString(text)) << myTraces.Errors();
        EXPECT_EQ(Global(vm, "r"), "nil");
        EXPECT_EQ(Global(vm, "after"), "went on");
        EXPECT_NE(Global(vm, "heard").find(test.myMessage), std::string::npos) << Global(vm, "heard");
        EXPECT_EQ(myTraces.Errors(), "") << "the handler took the report";
    }
    // The refused calls neither destroyed a cat nor added one.
    EXPECT_EQ(Eval("getn(Agent.GetAgentsOfClass('Cat'))"), "2");
}

TEST_F(AgentLibraryTest, AgentValuesTellLiveFromDead)
{
    // TypeCheck asks only whether the value is of the agent type, so a null or destroyed agent
    // passes. IsValid is the test for a living one.
    EXPECT_EQ(Eval("Agent.TypeCheck(Agent.Null())"), "1");
    EXPECT_EQ(Eval("Agent.TypeCheck(ghost)"), "1");
    // The second argument decides what a failed check does: 1 returns false, 0 ends the script
    // quietly, and a text or another number raises an error.
    EXPECT_EQ(Eval("Agent.TypeCheck(5, 1)"), "false");
    ASSERT_TRUE(Run("r = 'before' Agent.TypeCheck(5, 0) r = 'after'")) << "the bail is not reported";
    // The chunk stopped at the check, so the second assignment never ran even though the run
    // counts as a success.
    EXPECT_EQ(DriverGlobal("r"), "before");
    EXPECT_EQ(myTraces.Errors(), "");
    // IsValid answers false for any of these, where GetProperties raises an error for a 5.
    for (const char* value : {"5", "'cat'", "Agent.Null()", "ghost", "{}"})
        EXPECT_EQ(Eval(std::string("Agent.IsValid(") + value + ")"), "false") << value;
    EXPECT_EQ(Eval("Agent.IsValid(cat1)"), "1");
    EXPECT_EQ(Eval("tostring(Agent.Null())"), "agent null 0");
    // Once its agent is destroyed, a value prints exactly like the null agent.
    EXPECT_EQ(Eval("tostring(ghost)"), "agent null 0");
    EXPECT_EQ(Eval("tostring(cat1)"), Agent::GetDescription(DriverAgent("cat1").Get()));
    // A size of -1 changes nothing and returns the present size, as the third call shows: it still
    // gives the 200 set by the second. The fraction of 200.9 is dropped.
    EXPECT_EQ(Eval("Agent.SetPoolSize(-1)"), "128");
    EXPECT_EQ(Eval("Agent.SetPoolSize(200.9)"), "200");
    EXPECT_EQ(Eval("Agent.SetPoolSize(-1)"), "200");
    // The agent returned by the message equals the one in the driver's global, so the comparison
    // is by agent and not by the value that carries it.
    EXPECT_EQ(Eval("Equals(cat1, Agent.SendMessage('Me', cat1))"), "1");
    EXPECT_EQ(Eval("Equals(cat1, cat2)"), "false");
}

TEST_F(AgentLibraryTest, PropertiesChangeOnlyThroughTheAgent)
{
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ black small ]");
    ASSERT_TRUE(Run("p = Agent.GetProperties(cat1) Attributes.Add(p, 'extra')"));
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ black small ]") << "a copy";
    ASSERT_TRUE(In("cat1", "Agent.AddProperties('tall', Attributes.New('fast', 'loud'))"));
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ black fast loud small tall ]");
    // Removing a property that the agent does not have is no error.
    ASSERT_TRUE(In("cat1", "Agent.RemoveProperties(Attributes.New('fast', 'black'), 'nothing')"));
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ loud small tall ]");
    // The arguments are applied one by one, so the call is not all or nothing: 'early' stays
    // added, the 5 stops the call, and 'late' is never reached.
    EXPECT_FALSE(In("cat1", "Agent.AddProperties('early', 5, 'late')"));
    EXPECT_TRUE(myTraces.Has("Invalid argument 2."));
    EXPECT_EQ(Eval("tostring(Agent.GetProperties(cat1))"), "attr [ early loud small tall ]");
    EXPECT_FALSE(In("cat1", "Agent.AddProperties()"));
    EXPECT_TRUE(myTraces.Has("Invalid number of arguments, 1 or more expected, 0 got."));
}

TEST_F(AgentLibraryTest, TheRunningAgentAndItsSender)
{
    EXPECT_EQ(Eval("Equals(Agent.SendMessage('Me', cat1), cat1)"), "1");
    EXPECT_EQ(Eval("Agent.IsValid(Agent.SendMessage('From', cat1))"), "false") << "the driver is no agent";
    // cat1 sets the timer on bird, so TimerAsk runs in bird and leaves its answer in bird's own
    // global.
    ASSERT_TRUE(Run("Agent.SendMessage('Arm', cat1, bird)"));
    // The timer was set with a delay of 1, so advancing the manager by 1.0 makes it due.
    myManager->Update(1.0);
    EXPECT_EQ(Global(GCPtr<VM>(DriverAgent("bird")), "from"),
              Agent::GetDescription(DriverAgent("cat1").Get()))
        << "in a timer, the agent that set it";
    GCPtr<Agent> cat2 = DriverAgent("cat2");
    // Run from inside cat2, not from the driver, so that the message has an agent as its sender.
    ASSERT_TRUE(cat2->ExecuteString("r = Agent.SendMessage('Me', Agent.GetAgentsOfClass('Animal')[1])"));
    ASSERT_TRUE(cat2->ExecuteString("s = Agent.SendMessage('From', Agent.GetAgentsOfClass('Animal')[1])"));
    EXPECT_EQ(Global(GCPtr<VM>(cat2), "s"), Agent::GetDescription(cat2.Get()));
    EXPECT_EQ(Eval("Agent.SendMessage('Where', cat1)"), "") << "made from script text";
}

TEST_F(AgentLibraryTest, AgentTracesGoOnTheAgentsChannels)
{
    ASSERT_TRUE(In("cat1", "Agent.Trace('quiet %', 1)"));
    ASSERT_TRUE(In("cat1", "Agent.Trace()"));
    // Both calls above succeed although tracing is off; only the output is missing.
    EXPECT_FALSE(myTraces.Has("quiet")) << "agent_trace is off";
    EXPECT_EQ(myTraces.Errors(), "");
    Config::SetValue<bool>("agent_trace", true);
    ASSERT_TRUE(In("cat1", "Agent.Trace('loud %', 1)"));
    // A collection in front of the format adds its channels for this one trace, and the agent's
    // own channels still receive the line.
    ASSERT_TRUE(In("cat1", "Agent.Trace(Attributes.New('ai'), 'tagged %', 'x')"));
    std::string description = Agent::GetDescription(DriverAgent("cat1").Get());
    std::vector<std::string> own = myTraces.On(description);
    // The quiet trace from before the setting was turned on is not among these.
    ASSERT_EQ(own.size(), 2u);
    // A number put in for % is written with six decimals.
    EXPECT_EQ(own[0], "loud 1.000000\n");
    EXPECT_EQ(own[1], "tagged x\n");
    EXPECT_EQ(myTraces.On("ai"), std::vector<std::string>{"tagged x\n"});
    // The agent's classifiers serve as channels too, its class and its embedded component among
    // them.
    EXPECT_EQ(myTraces.On("Cat").size(), 2u);
    EXPECT_EQ(myTraces.On("_COMPONENT_Log").size(), 2u);
    EXPECT_FALSE(In("cat1", "Agent.Trace(5)"));
    EXPECT_TRUE(myTraces.Has("Invalid argument 1."));
}

TEST_F(AgentLibraryTest, CreationAndDestructionTraceTheMessenger)
{
    char driver[16];
    std::snprintf(driver, sizeof(driver), "%x", LowAddress(Driver().Get()));
    // The line was recorded during SetUp; it is still there because this test does not clear the
    // recorder.
    EXPECT_TRUE(myTraces.Has(std::string("Messenger: ") + driver + " has created agent of class: Cat.\n"));
    // An unknown class gives back an invalid agent and a trace, not a script error, so the script
    // reaches the next statement.
    ASSERT_TRUE(Run("nobody = Agent.Create('Nobody') valid = Agent.IsValid(nobody)"));
    EXPECT_EQ(DriverGlobal("valid"), "false");
    EXPECT_TRUE(
        myTraces.Has(std::string("Messenger: ") + driver + " failed to create agent of class: Nobody.\n"));
    EXPECT_TRUE(myTraces.Has("Failed find agent class of type Nobody."));

    // The pointer and the expected line are made before the destruction, because the line contains
    // the agent's address.
    GCPtr<Agent> bird = DriverAgent("bird");
    char line[128];
    std::snprintf(line, sizeof(line), "Messenger: %s is destroying agent %x of class: Bird.\n", driver,
                  LowAddress(bird.Get()));
    ASSERT_TRUE(Run("Agent.Destroy(bird)"));
    EXPECT_TRUE(myTraces.Has(line));
    // Holding a GCPtr does not keep the agent alive: it turns invalid when the agent is destroyed.
    EXPECT_FALSE(bird.IsValid());

    GCPtr<Agent> cat1 = DriverAgent("cat1");
    // MessageDie destroys its own agent and then logs. The log entry shows that the running
    // function still finishes, while the agent is invalid by the time the driver looks.
    ASSERT_TRUE(Run("Agent.SendMessage('Die', cat1) valid = Agent.IsValid(cat1)"));
    EXPECT_EQ(DriverGlobal("valid"), "false");
    EXPECT_FALSE(cat1.IsValid());
    EXPECT_EQ(ProbeHandler::ourLog, std::vector<std::string>{"still running"});
    EXPECT_EQ(myTraces.Count("is destroying agent"), 2)
        << "the ghost and the bird; an agent destroying itself traces nothing";
}

TEST(StripPathAndExtension, KeepsTheBareName)
{
    // Only a backslash counts as a folder separator, so "a/b/Cat.sax" keeps its folders. Only the
    // last dot starts the extension, so "Cat.old.sax" becomes "Cat.old".
    const std::pair<const char*, const char*> kCases[] = {
        {"C:\\agents\\Cat.sax", "Cat"},
        {"Cat.sax", "Cat"},
        {"a/b/Cat.sax", "a/b/Cat"},
        {"dir\\Cat", "Cat"},
        {"Cat.old.sax", "Cat.old"},
        {"Cat", "Cat"},
        {"", ""},
    };
    for (const auto& [path, name] : kCases)
    {
        // The function changes the string it is given, hence the copy.
        std::string text = path;
        StripPathAndExtension(text);
        EXPECT_EQ(text, name) << path;
    }
}
} // namespace
