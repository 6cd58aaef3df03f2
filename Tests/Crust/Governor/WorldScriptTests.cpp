// The "World" library and script type of the governor's scripts, as a script sees them.
#include "Governor/GovernorTestSupport.h"

#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Vozeru/Agents/AgentManager.h"

namespace
{
// One table row: a script and a piece of the error text it must raise. The tests search for
// myError inside a longer text, so a row may give only the start of a message, such as "Invalid
// number of arguments".
struct ErrorCase
{
    const char* myScript;
    const char* myError;
};

// Joins the governor helpers with a table row as the parameter, so that each row runs as a test of
// its own on a fresh fixture and no world made by one script is left for the next.
class WorldErrorTest : public GovernorTest, public ::testing::WithParamInterface<ErrorCase>
{
};

// Rows cover three kinds of failure: a world value that is empty or already destroyed, wrong
// arguments, and no open world. Arguments count from 1, so the "2" in CreateProfile("mine", 1,
// "2", 3) is argument 3, and a number in quotes is refused where a number is wanted. CreateProfile
// with three arguments complains of the count although no world is open either, so that check
// comes first.
const ErrorCase kErrors[] = {
    {"World.OpenAccess(World.GetActive())", "World is invalid."},
    {"w = World.Create() World.Destroy(w) World.Destroy(w)", "World is invalid."},
    {"w = World.Create() World.Destroy(w) World.Pause(w)", "World is invalid."},
    {"w = World.Create() World.Destroy(w) World.IsOpen(w)", "World is invalid."},
    {"World.Create(\"3\")", "Invalid argument 1."},
    {"World.Create(1, 2)", "Invalid number of arguments"},
    {"World.IsValid(5)", "Invalid argument 1."},
    {"World.IsValid()", "Invalid number of arguments, 1 expected, 0 got."},
    {"World.GetActive(1)", "Invalid number of arguments, 0 expected, 1 got."},
    {"World.SimTime()", "World.SimTime: no world is open."},
    {"World.CreateProfile(\"mine\", 1, 2)", "Invalid number of arguments, 4 expected, 3 got."},
    {"World.CreateProfile(1, 1, 2, 3)", "Invalid argument 1."},
    {"World.CreateProfile(\"mine\", 1, \"2\", 3)", "Invalid argument 3."},
    {"World.StartProfile(0)", "World.StartProfile: no world is open."},
    {"w = World.Create() World.OpenAccess(w) World.StartProfile(\"6\")", "Invalid argument 1."},
    {"w = World.Create() World.OpenAccess(w) World.StartProfile(99)", "Invalid profile section 99."},
    {"World.UpdateRemoteVisual(\"soon\")", "Invalid argument 1."},
    {"World.EraseRemoteVisuals()", "World.EraseRemoteVisuals: no world is open."},
    {"Agent.DestroyClass(5)", "Invalid argument 1."},
    {"Agent.DestroyClass()", "Invalid number of arguments"},
    {"Agent.SetGovernorAgentPoolSize(\"1\")", "Invalid argument 1."},
    {"Agent.SetWorldAgentPoolSize(1, 2)", "Invalid number of arguments, 1 expected, 2 got."},
};

// Here the error is left uncaught: Run must report failure, and the message must appear in the
// traces.
TEST_P(WorldErrorTest, RaisesItsScriptError)
{
    Start();
    // Cleared after Start, so that a message traced while the governor came up cannot satisfy the
    // search below.
    myTraces.Clear();
    EXPECT_FALSE(Run(GetParam().myScript));
    EXPECT_TRUE(myTraces.Has(GetParam().myError)) << myTraces.On("error");
}

// Turns each row into a test. Both suites may use the prefix World because the fixture's name is
// also part of the full test name.
INSTANTIATE_TEST_SUITE_P(World, WorldErrorTest, ::testing::ValuesIn(kErrors));

// Failures that once ended the whole script past its call(): each is an error the script catches,
// and the report names the script's line.
class CaughtErrorTest : public GovernorTest, public ::testing::WithParamInterface<ErrorCase>
{
};

// These scripts run from the boot script with no world open. CreateProfile has all four arguments
// here, so it gets past the argument checks and fails on the missing world instead. The 16 bytes
// reported by DecryptScript are the length of 'never enciphered': 5 + 1 + 10 characters.
const ErrorCase kCaught[] = {
    {"World.EraseRemoteVisuals()", "World.EraseRemoteVisuals: no world is open."},
    {"World.SimTime()", "World.SimTime: no world is open."},
    {"World.GetFlags()", "World.GetFlags: no world is open."},
    {"World.CreateProfile('mine', 1, 0, 0)", "World.CreateProfile: no world is open."},
    {"World.StartProfile(0)", "World.StartProfile: no world is open."},
    {"World.StopProfile(0)", "World.StopProfile: no world is open."},
    // The streams are a governor agent's; the boot script has none.
    {"World.WriteVisual()",
     "World.WriteVisual: visual streams belong to an agent, and this script runs in none."},
    {"World.OpenVisualOutput(System.GetLabeledPath('HOME') .. '/x.rec')",
     "World.OpenVisualOutput: visual streams belong to an agent"},
    {"Config.Get('x', nil)", "Type not yet supported by Config.Get"},
    {"Config.Get('x', {})", "Type not yet supported by Config.Get"},
    {"Bin.DecryptScript(Bin.New() + 'never enciphered')", "Enciphered data of 16 bytes"},
    {"Segment.GetIds()", "Bad GCPtr dereference"},
    {"Segment.GetId('body')", "Bad GCPtr dereference"},
    {"Segment.Exists(1)", "Bad GCPtr dereference"},
    {"Segment.AddAttribute(1, 'a')", "Bad GCPtr dereference"},
};

// Runs the failing script under call() with a handler that keeps the message, then checks that the
// statement after the call still ran.
TEST_P(CaughtErrorTest, IsCaughtByCall)
{
    Start();
    myTraces.Clear();
    // The row goes into the body of Try on a line of its own. The handler stores its message in
    // the global caught, and after is set only if the error did not end the whole script.
    ASSERT_TRUE(Run(std::string("function Try()\n  ") + GetParam().myScript +
                    "\nend\n"
                    "result = call(Try, {}, 'x', function(message) caught = message end)\n"
                    "after = 1"))
        << myTraces.On("error");
    // These three belong together: the script went on, the failed call gave nil, and the handler
    // received the expected text.
    EXPECT_EQ(Global("after"), "1");
    EXPECT_EQ(Global("result"), "nil");
    EXPECT_NE(Global("caught").find(GetParam().myError), std::string::npos) << Global("caught");
    EXPECT_EQ(Global("caught").find("Code/"), std::string::npos) << "names the engine's source file";
}

INSTANTIATE_TEST_SUITE_P(World, CaughtErrorTest, ::testing::ValuesIn(kCaught));

// With no world active, GetActive still returns a world object and not nil. IsValid accepts it and
// answers false, while OpenAccess raises "World is invalid." for the same value.
TEST_F(GovernorTest, AnEmptyWorldValueIsInvalidAndShowsAddressZero)
{
    Start();
    ASSERT_TRUE(Run("none = World.GetActive() valid = World.IsValid(none) text = tostring(none)"
                    " kind = type(none)"));
    EXPECT_EQ(Global("valid"), "false");
    EXPECT_EQ(Global("text"), "world 0");
    EXPECT_EQ(Global("kind"), "class GCPtr<class World>");
}

// Follows two worlds from creation to the destruction of one, checking the governor's list and the
// current context on the way.
TEST_F(GovernorTest, WorldsAreMadeListedAndDestroyed)
{
    Governor& governor = Start();
    ASSERT_TRUE(Run("a = World.Create() b = World.Create(0) flagsA = World.GetFlags == nil"
                    " validA = World.IsValid(a)"));
    ASSERT_EQ(governor.GetWorlds().size(), 2u);
    // The list keeps the order of creation: index 0 is a, made without an argument, and index 1 is
    // b, whose explicit 0 must be kept and not replaced by the default.
    EXPECT_EQ(governor.GetWorlds()[0]->GetFlags(), 3u) << "the normal creation flags";
    EXPECT_EQ(governor.GetWorlds()[1]->GetFlags(), 0u);
    // In these checks a yes from the script reads as "1" and a no as "false".
    EXPECT_EQ(Global("validA"), "1");
    EXPECT_FALSE(World::GetActive().IsValid()) << "no world is left open";
    // Creating a world must hand the context back: both the configuration and the script manager
    // point to the governor again, or later script calls would act on the new world.
    EXPECT_EQ(Config::ourCurrentInterface, &governor);
    EXPECT_EQ(VM::ourSystemManager, &governor);
    // The destroyed world leaves the list at once, without a step in between, and the script's
    // value a remains usable as an argument to IsValid.
    ASSERT_TRUE(Run("World.Destroy(a) validA = World.IsValid(a) validB = World.IsValid(b)"));
    EXPECT_EQ(Global("validA"), "false");
    EXPECT_EQ(Global("validB"), "1");
    EXPECT_EQ(governor.GetWorlds().size(), 1u);
}

// Destroying one world leaves the caller where it was: in the governor's context after
// World.CloseAccess (though the world opened last is still the active one), in the open world
// while one is open.
TEST_F(GovernorTest, DestroyingAWorldLeavesTheCallerInItsContext)
{
    // One class is written for the governor and one for worlds, so which of them can be created
    // tells in whose context the script stands after a Destroy.
    WriteGovernorClass("Keeper", "#Keeper specializes Agent\n");
    WriteWorldClass("Plain", "#Plain specializes Agent\n");
    Governor& governor = Start();
    // b was opened last and stays active after CloseAccess. Destroying a must therefore return to
    // the governor's context and not to the active world, or Keeper and the variable would end up
    // in b.
    ASSERT_TRUE(Run("a = World.Create() b = World.Create()\n"
                    "World.OpenAccess(b) World.CloseAccess() World.Destroy(a)\n"
                    "keeper = Agent.Create('Keeper') Config.Set('where', 'governor')"))
        << myTraces.On("error");
    EXPECT_TRUE(AgentGlobal("keeper").IsValid()) << myTraces.On("error");
    EXPECT_EQ(Config::ourCurrentInterface, &governor);
    EXPECT_EQ(VM::ourSystemManager, &governor);
    // The variable is found through the governor with its type in front of its value, so
    // Config.Set wrote to the governor's variables.
    EXPECT_EQ(Variable("where"), "string governor");

    // The opposite case: c is destroyed while b is open, and Plain, a world class, can be created
    // only if the script is still inside b.
    ASSERT_TRUE(Run("c = World.Create() World.OpenAccess(b) World.Destroy(c)\n"
                    "plain = Agent.Create('Plain') open = World.IsOpen(b) World.CloseAccess()"))
        << myTraces.On("error");
    EXPECT_TRUE(AgentGlobal("plain").IsValid()) << "still in b, which is open";
    EXPECT_EQ(Global("open"), "1");
}

// Traces which world counts as open through two OpenAccess calls, a CloseAccess and then a
// governor step.
TEST_F(GovernorTest, OpenAccessActsInTheWorldUntilTheNextStep)
{
    Governor& governor = Start();
    // Opening b replaces a as the open world. After CloseAccess, IsOpen(b) and SimTime still
    // answer for b, although the context checked below is the governor's again.
    ASSERT_TRUE(Run("a = World.Create() b = World.Create()\n"
                    "World.OpenAccess(a) openA = World.IsOpen(a) World.OpenAccess(b)\n"
                    "openA2 = World.IsOpen(a) openB = World.IsOpen(b)\n"
                    "same = Equals(World.GetActive(), b) identical = World.GetActive() == b\n"
                    "World.CloseAccess() stillB = World.IsOpen(b) time = World.SimTime()"));
    EXPECT_EQ(Global("openA"), "1");
    EXPECT_EQ(Global("openA2"), "false") << "opening does not nest";
    EXPECT_EQ(Global("openB"), "1");
    EXPECT_EQ(Global("same"), "1");
    // Comparing with == tells the two values apart even though they refer to one world; Equals is
    // the call that compares the worlds.
    EXPECT_EQ(Global("identical"), "false") << "two values of one world are two values";
    EXPECT_EQ(Global("stillB"), "1") << "closing leaves the active world until the next step";
    EXPECT_EQ(Global("time"), "0");
    EXPECT_EQ(Config::ourCurrentInterface, &governor);
    // Stepping the governor ends b's time as the active world, so the SimTime call that answered 0
    // above now raises an error.
    TickAt(0.0);
    TickAt(0.01);
    myTraces.Clear();
    EXPECT_TRUE(Run("open = World.IsOpen(b)"));
    EXPECT_EQ(Global("open"), "false");
    EXPECT_FALSE(Run("time = World.SimTime()"));
    EXPECT_TRUE(myTraces.Has("World.SimTime: no world is open."));
}

// The same class name is used inside and outside an open world, to show that Agent.Create looks in
// the manager of the current context.
TEST_F(GovernorTest, AnOpenWorldTakesTheAgentsAndTheVariables)
{
    WriteWorldClass("Plain",
                    "#Plain specializes Agent\nfunction MessageTime()\n return World.SimTime()\nend\n");
    Governor& governor = Start();
    ASSERT_TRUE(
        Run("w = World.Create() World.OpenAccess(w) plain = Agent.Create(\"Plain\") World.CloseAccess()\n"
            "outside = Agent.Create(\"Plain\")"));
    GCPtr<World> world = governor.GetWorlds().at(0);
    EXPECT_TRUE(AgentGlobal("plain").IsValid());
    EXPECT_FALSE(AgentGlobal("outside").IsValid()) << "Plain is a world class";
    // Counting the world's own agents shows that plain was created there and that the failed
    // second attempt added nothing.
    std::vector<GCPtr<Agent>> agents;
    world->GetAgentManager()->GetAgents(agents);
    EXPECT_EQ(agents.size(), 1u);
    // Steps at 0.0 and 0.01 bring the world's time to 0.01, a value that differs from the 0 of a
    // new world.
    TickAt(0.0);
    TickAt(0.01);
    // The boot script has no world open here, yet the handler can call SimTime, because a message
    // runs in the world of the agent that receives it.
    ASSERT_TRUE(Run("t = Agent.SendMessage(\"Time\", plain)"));
    EXPECT_EQ(Global("t"), "0.01") << "the agent reads its own world's time";
}

// Separates three places a class can live: the open world's manager, the governor's manager and
// the template shared through World::ourAgentClassTemplate.
TEST_F(GovernorTest, ClassesAreMadeAndRemovedInTheCurrentManager)
{
    Governor& governor = Start();
    // Broken has a syntax error, and CreateClassFromString answers false for it without raising an
    // error, so the script continues. DestroyClass runs after CloseAccess and so searches the
    // governor's manager, where Late does not exist.
    ASSERT_TRUE(Run("w = World.Create() World.OpenAccess(w)\n"
                    "made = Agent.CreateClassFromString(\"#Late specializes Agent\\nx = 1\\n\")\n"
                    "broken = Agent.CreateClassFromString(\"#Broken specializes Agent\\nx = = 1\\n\")\n"
                    "World.CloseAccess()\n"
                    "gone = Agent.DestroyClass(\"Late\") missing = Agent.DestroyClass(\"Nothing\")"));
    EXPECT_EQ(Global("made"), "1");
    EXPECT_EQ(Global("broken"), "false");
    EXPECT_EQ(Global("gone"), "false") << "Late is a class of the open world only";
    EXPECT_EQ(Global("missing"), "false");
    // The failed DestroyClass left Late in its world. It never reached the template, so the world
    // created next does not have it either.
    EXPECT_TRUE(governor.GetWorlds()[0]->GetAgentManager()->GetClass("Late").IsValid());
    EXPECT_FALSE(World::ourAgentClassTemplate->GetClass("Late").IsValid());
    ASSERT_TRUE(Run("later = World.Create()"));
    EXPECT_FALSE(governor.GetWorlds()[1]->GetAgentManager()->GetClass("Late").IsValid());

    // No world is open for this call; the false second argument sends the class to the template.
    ASSERT_TRUE(
        Run("template = Agent.CreateClassFromString(\"#Shared specializes Agent\\nx = 1\\n\", false)"));
    EXPECT_EQ(Global("template"), "1");
    EXPECT_TRUE(World::ourAgentClassTemplate->GetClass("Shared").IsValid()) << "a false second argument";
}

// Builds a class from a string inside an open world and uses its libraries and embedded components
// in Initialize.
TEST_F(GovernorTest, AClassMadeInAnOpenWorldHasTheWorldsLibrariesAndComponents)
{
    Start();
    // Each library and component answers a call; a missing one fails the class's script.
    const std::string script =
        "w = World.Create() World.OpenAccess(w)\n"
        "made = Agent.CreateClassFromString([[#Late specializes Agent embeds Socket, Input\n"
        "function Initialize()\n"
        "  time = World.SimTime()\n"
        "  length = Vector.GetLength(Vector.New(3, 4, 0))\n"
        "  Config.Set(\"late_key\", 7) key = Config.Get(\"late_key\", 0)\n"
        "  build = System.BuildNumber()\n"
        "  segments = Segment.GetIds()\n"
        "  Socket.CreateClient(1) connected = Socket.IsConnected()\n"
        "  down = Input.IsKeyDown(1)\n"
        "end\n]])\n"
        "late = Agent.Create(\"Late\")\n"
        "World.CloseAccess()";
    myTraces.Clear();
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(Global("made"), "1");
    GCPtr<Agent> late = AgentGlobal("late");
    ASSERT_TRUE(late.IsValid()) << myTraces.On("error");
    // An error inside Initialize need not make Run fail, so the error traces are checked
    // separately.
    EXPECT_EQ(myTraces.On("error"), "");
    EXPECT_EQ(AgentVariable(late, "time"), "0");
    // The vector (3, 4, 0) has length sqrt(9 + 16) = 5.
    EXPECT_EQ(AgentVariable(late, "length"), "5");
    EXPECT_EQ(AgentVariable(late, "key"), "7");
    EXPECT_NE(AgentVariable(late, "build"), "nil");
    EXPECT_EQ(AgentVariable(late, "segments"), "table");
    EXPECT_EQ(AgentVariable(late, "connected"), "false");
    // down is assigned by the last statement of Initialize, so its value also shows that the
    // function ran to its end.
    EXPECT_EQ(AgentVariable(late, "down"), "false");
}

// A caller with no socket client of its own has had nothing arrive: the answer is false and the
// script goes on, from the boot script as from a governor agent without Socket or with a server.
TEST_F(GovernorTest, RemoteVisualsAnswerFalseToEveryCallerWithoutAClient)
{
    WriteGovernorClass("Plain", "#Plain specializes Agent\n"
                                "function Initialize() got = World.UpdateRemoteVisual(0.5) after = 1 end\n");
    // Serving asks twice: before it has any socket, and again once it has created a server.
    // Neither makes it a client, so both answers must be false.
    WriteGovernorClass("Serving", "#Serving specializes Agent embeds Socket\n"
                                  "function Initialize()\n"
                                  "  before = World.UpdateRemoteVisual(0)\n"
                                  "  Socket.CreateServer(0) got = World.UpdateRemoteVisual(0) after = 1\n"
                                  "end\n");
    Start();
    myTraces.Clear();
    ASSERT_TRUE(Run("got = World.UpdateRemoteVisual(0) after = 1\n"
                    "plain = Agent.Create(\"Plain\") serving = Agent.Create(\"Serving\")"))
        << myTraces.On("error");
    EXPECT_EQ(Global("got"), "false");
    EXPECT_EQ(Global("after"), "1");
    // after is set behind the call in each Initialize, so it is "1" only if the call returned and
    // did not raise an error.
    for (const char* name : {"plain", "serving"})
    {
        SCOPED_TRACE(name);
        GCPtr<Agent> agent = AgentGlobal(name);
        ASSERT_TRUE(agent.IsValid()) << myTraces.On("error");
        EXPECT_EQ(AgentVariable(agent, "got"), "false");
        EXPECT_EQ(AgentVariable(agent, "after"), "1");
    }
    EXPECT_EQ(AgentVariable(AgentGlobal("serving"), "before"), "false");
    EXPECT_EQ(myTraces.On("error"), "");
}

// Reading a camera's picture presents a frame, whose synchronisation visits every world: the
// handler that asked goes on in its own world, and so does the script that opened it.
TEST_F(GovernorTest, ACamerasPictureLeavesTheCallersWorldActive)
{
    // MessageLook takes the picture first and only then asks for the visual count and the time.
    // Both later answers depend on the viewer's world still being current after the frame.
    WriteWorldClass("Viewer",
                    "#Viewer specializes Agent embeds Camera, Visual\n"
                    "function Initialize()\n"
                    "  Camera.Create(0, 0, 64, 48)\n"
                    "  Visual.Create('box', 1, Vector.New(0, 0, 4), Quatn.New(), Vector.New(1, 1, 1), 0)\n"
                    "end\n"
                    "function MessageLook()\n"
                    "  local image = Camera.GetImageAsString()\n"
                    "  size = String.strlen(image)\n"
                    "  count = Visual.GetVisualCount()\n"
                    "  time = World.SimTime()\n"
                    "  return 1\n"
                    "end\n");
    Governor& governor = Start();
    myTraces.Clear();
    // The message is sent while b is open, and the script then asks for b again. This checks the
    // return to the caller's world at two levels, in the handler and in the script around it.
    ASSERT_TRUE(Run("a = World.Create() b = World.Create()\n"
                    "World.OpenAccess(b) viewer = Agent.Create('Viewer')\n"
                    "looked = Agent.SendMessage('Look', viewer)\n"
                    "open = World.IsOpen(b) afterwards = World.SimTime()\n"
                    "World.CloseAccess() stillOpen = World.IsOpen(b)"))
        << myTraces.On("error");
    GCPtr<Agent> viewer = AgentGlobal("viewer");
    ASSERT_TRUE(viewer.IsValid()) << myTraces.On("error");
    EXPECT_EQ(Global("looked"), "1") << myTraces.On("error");
    // For the 64 by 48 camera this is 16 + 18432 = 18448, so a picture of the full size came back.
    EXPECT_EQ(AgentVariable(viewer, "size"), std::to_string(16 + 64 * 48 * 6));
    EXPECT_EQ(AgentVariable(viewer, "count"), "1");
    EXPECT_EQ(AgentVariable(viewer, "time"), "0");
    EXPECT_EQ(Global("open"), "1");
    EXPECT_EQ(Global("afterwards"), "0");
    EXPECT_EQ(Global("stillOpen"), "1") << "closing leaves the world active until the next step";
    EXPECT_EQ(Config::ourCurrentInterface, &governor);
    EXPECT_EQ(myTraces.On("error"), "");
}

// The calls return the size they took. Truncation gives 5 for 5.9 and 0 for 0.9, where rounding
// would give 6 and 1.
TEST_F(GovernorTest, PoolSizesAreReservedAndTruncated)
{
    Start();
    ASSERT_TRUE(Run("g = Agent.SetGovernorAgentPoolSize(5.9) w = Agent.SetWorldAgentPoolSize(0.9)"));
    EXPECT_EQ(Global("g"), "5");
    EXPECT_EQ(Global("w"), "0");
}

// Covers profile sections that a script adds to the open world, next to those that exist from the
// start.
TEST_F(GovernorTest, ScriptsTimeSectionsOfTheirOwnInTheOpenWorld)
{
    Governor& governor = Start();
    // The new section gets index 6, after the existing 0 to 5. Starting section 0 raises no error
    // but has no effect, unlike index 99, which is refused as invalid.
    ASSERT_TRUE(
        Run("w = World.Create() World.OpenAccess(w) first = World.CreateProfile(\"mine\", 1, 0.5, 0)\n"
            "World.StartProfile(first) World.StopProfile(first) World.StartProfile(0)\n"
            "fps = World.GetFPS() frames = World.GetTotalFrames()"));
    EXPECT_EQ(Global("first"), "6");
    World& world = *governor.GetWorlds()[0];
    EXPECT_EQ(world.GetProfile().GetSectionName(6), "mine");
    // Start and stop follow each other directly, so the measured time may be zero; only a negative
    // value would be wrong.
    EXPECT_GE(world.GetProfile().GetTime(6), 0.0);
    EXPECT_EQ(world.GetProfile().myStartTimes[0], 0.0) << "engine sections are not for scripts";
    EXPECT_EQ(Global("fps"), "0");
    // The script's total is the governor's count of rendered frames, so it is compared with that
    // count and not with a fixed number.
    EXPECT_EQ(Global("frames"), std::to_string(governor.GetFramesRendered()));
}
} // namespace
