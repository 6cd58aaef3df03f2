// Loading a tree of enciphered class files: base-first order, inheritance names, and the
// reports of missing, cyclic and duplicate classes and bad headers.
#include "AgentTestSupport.h"

#include "Core/VM/ScriptLoader.h"
#include "Vozeru/Agents/AgentClass.h"

#include <cstdlib>

namespace
{
// Builds agent classes from files and from header texts, then checks which classes exist, which
// scripts ran and in what order, and which errors were traced. Most tests write class files or
// define classes through a manager, create agents by script, and read the results back from script
// globals. Class scripts report through Probe.Log into ProbeHandler::ourLog, which the tests share
// as a static, so they clear it before a step whose output must stand alone. Later tests cover
// destroying, reloading and copying classes, component registration, and the end of the process.
class ClassLoadingTest : public AgentTest
{
protected:
    // A three-level chain whose files list leaf first, so only the ordering puts the root first.
    void WriteChain()
    {
        // Leaf and Root both set "shared" and both define MessageHit, so the value left behind
        // tells which script ran last, and a message can be aimed at either version.
        WriteClass("tree/a/Leaf.sax", "#Leaf specializes Middle\n"
                                      "Probe.Log('script Leaf')\n"
                                      "function F() return 'L' end\n"
                                      "function MessageHit(x) return 'leaf ' .. x end\n"
                                      "shared = 'leaf'\n");
        // Middle has no MessageHit, which leaves a gap in the chain between Leaf's and Root's. Its
        // Initialize logs when an agent is created, not when the class is built, so the two kinds
        // of log line can be told apart.
        WriteClass("tree/b/Middle.sax", "#Middle specializes Root\n"
                                        "Probe.Log('script Middle')\n"
                                        "function F() return 'M' end\n"
                                        "function Initialize() Probe.Log('init Middle') end\n");
        // G is defined only here, so a Leaf agent that can call it must have inherited it through
        // two levels.
        WriteClass("tree/c/deeper/Root.sax", "#Root specializes Agent\n"
                                             "Probe.Log('script Root')\n"
                                             "function F() return 'R' end\n"
                                             "function G() return 'g' end\n"
                                             "function MessageHit(x) return 'root ' .. x end\n"
                                             "shared = 'root'\n");
    }
};

TEST_F(ClassLoadingTest, ChainLoadsBaseFirstWithInheritanceNames)
{
    WriteChain();
    GCPtr<AgentManager> manager = LoadTree("tree");
    ASSERT_EQ(manager->GetClasses().size(), 3u) << myTraces.Errors();
    // Each build runs the scripts of its whole chain, base first.
    std::vector<std::string> expected = {"script Root", "script Root",   "script Middle",
                                         "script Root", "script Middle", "script Leaf"};
    // The log has 1 + 2 + 3 = 6 lines, for Root, Middle and Leaf in turn. A build that reused its
    // parent's finished state would log only three.
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    EXPECT_EQ(myTraces.Errors(), "");

    const GCPtr<AgentClass>& leaf = manager->GetClass("Leaf");
    EXPECT_EQ(leaf->GetParent()->GetName(), "Middle");
    // The set holds the class itself, its ancestors and the built-in Agent, in alphabetical order
    // and not in order of descent.
    EXPECT_EQ(leaf->GetClassifiers().ToString(), "[ Agent Leaf Middle Root ]");
    EXPECT_EQ(leaf->GetDefinition().myDirectory, Path("tree") + "/a/");

    // 'Hit' finds the most derived handler, MessageHit of Leaf. The prefix in 'Root__Hit' picks
    // the version that Leaf overrode.
    ASSERT_TRUE(Run("leaf = Agent.Create('Leaf')\n"
                    "hit = Agent.SendMessage('Hit', leaf, 'x')\n"
                    "rootHit = Agent.SendMessage('Root__Hit', leaf, 'y')\n"));
    EXPECT_EQ(DriverGlobal("hit"), "leaf x");
    EXPECT_EQ(DriverGlobal("rootHit"), "root y");
    GCPtr<Agent> agent = DriverAgent("leaf");
    ASSERT_TRUE(agent.IsValid());
    // The plain name gives the agent's own version, the prefixed names give the overridden ones,
    // and G comes unchanged from Root: "L", "M", "R", "g".
    ASSERT_TRUE(agent->ExecuteString("r = F() .. Middle__F() .. Root__F() .. G()"));
    EXPECT_EQ(Global(GCPtr<VM>(agent), "r"), "LMRg");
    // Root's script sets 'root' first and Leaf's runs last, so base-first order is what makes the
    // derived value win.
    EXPECT_EQ(Global(GCPtr<VM>(agent), "shared"), "leaf");
    // Prefixed names are made for ancestors only; the class's own functions get none.
    EXPECT_EQ(Global(GCPtr<VM>(agent), "Leaf__F"), "nil");
}

TEST_F(ClassLoadingTest, LoadingReportsEveryBadTreeExactly)
{
    // Lies directly in the top folder, while the other files lie in subfolders, which are the ones
    // read.
    WriteClass("tree/Loose.sax", "#Loose specializes Agent\n");
    // Both Dup files are valid on their own. Their different log lines show which of them was
    // built.
    WriteClass("tree/one/Dup.sax", "#Dup specializes Agent\nProbe.Log('first Dup')\n");
    WriteClass("tree/two/Dup.sax", "#Dup specializes Agent\nProbe.Log('second Dup')\n");
    WriteClass("tree/one/Orphan.sax", "#Orphan specializes Nowhere\n");
    // Ping and Pong each wait for the other, so neither base is ever ready. The load must still
    // end, and it reports them along with classes whose base does not exist.
    WriteClass("tree/one/Ping.sax", "#Ping specializes Pong\n");
    WriteClass("tree/one/Pong.sax", "#Pong specializes Ping\n");
    // The name is read before the bad keyword stops the parse, so Bad passes the file name check
    // and fails later for want of a parent.
    WriteClass("tree/one/Bad.sax", "#Bad Specializes Agent\n");
    // Gives two reports: one for the lower-case name, and one because the stored "named" differs
    // from the file name "Named". Case.sax shows the same case-sensitive comparison with a header
    // that parses.
    WriteClass("tree/one/Named.sax", "#named specializes Agent\n");
    WriteClass("tree/one/Other.sax", "#Wrong specializes Agent\n");
    WriteClass("tree/one/Case.sax", "#CASE specializes Agent\n");
    WritePlain("tree/one/Garbled.sax", "not enciphered at all");
    WriteClass("tree/one/Half.sax", "#Half specializes Agent embeds Ghost\n");
    GCPtr<AgentManager> manager = LoadTree("tree");

    std::string folder = Path("tree") + "/one/";
    std::vector<std::string> expected = {
        "AgentManager: Bad token :Specializes. specializes expected.\nAgent file: " + folder + "Bad.sax",
        "Agent class name: Wrong does not match agent file name: Other.sax. Skipping agent class.",
        "Agent class name: CASE does not match agent file name: Case.sax. Skipping agent class.",
        "AgentManager: Invalid token: named. Must begin with a capital letter.\nAgent file: " + folder +
            "Named.sax",
        "Agent class name: named does not match agent file name: Named.sax. Skipping agent class.",
        // The bad header read no parent, so no base is ever found for it.
        "AgentManager: Base classes for the following agents could not be found: Bad, Orphan, Ping, Pong, .",
        "AgentManager::Agent class Dup already exists.",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(myTraces.Has(line)) << line << "\nall errors:\n" << myTraces.Errors();
    EXPECT_TRUE(myTraces.Has("No agent class definition.\nAgent file: " + folder + "Garbled.sax"));
    // No name was read from this file, so the report has two spaces in a row where the name would
    // stand.
    EXPECT_TRUE(myTraces.Has("Agent class name:  does not match agent file name: Garbled.sax."));
    // A header that failed after its parent was read still builds, with what it read.
    EXPECT_TRUE(myTraces.Has(
        "AgentManager: Bad token:Ghost. Component does not exist.\nAgent file: " + folder + "Half.sax"));
    ASSERT_TRUE(manager->GetClass("Half").IsValid());
    // The unknown component is reported but not stored, so Half is built without it.
    EXPECT_TRUE(manager->GetClass("Half")->GetDefinition().myComponents.empty());
    EXPECT_FALSE(manager->GetClass("Loose").IsValid()) << "files directly in AGENTS are not read";
    EXPECT_FALSE(manager->GetClass("Bad").IsValid());
    ASSERT_TRUE(manager->GetClass("Dup").IsValid());
    // The second Dup is refused before its script runs, so it leaves no line here.
    EXPECT_EQ(ProbeHandler::ourLog, std::vector<std::string>{"first Dup"});
    // Only Dup and Half remain of everything written above.
    EXPECT_EQ(manager->GetClasses().size(), 2u);
}

TEST_F(ClassLoadingTest, NoAgentsFolderLoadsNothingQuietly)
{
    // LoadClasses runs once before the folder is set to "missing" and once after; neither run may
    // add a class or trace an error.
    GCPtr<AgentManager> manager = NewManager();
    manager->LoadClasses(true);
    SetAgentsFolder("missing");
    manager->LoadClasses(true);
    EXPECT_TRUE(manager->GetClasses().empty());
    EXPECT_EQ(myTraces.Errors(), "");
}

// One class text that must be refused. The name becomes the suffix of the test's name, so it has
// to be unique in the table and made of characters that GoogleTest accepts there.
struct CreationCase
{
    const char* myName;
    const char* myText;
    const char* myReport;
};

// AgentTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ClassCreationTest : public AgentTest, public ::testing::WithParamInterface<CreationCase>
{
};

// The rows lean on the classes and components that the test sets up: Base can be extended, Sealed
// is final, and Log and Sound conflict. The first rows fail before any member is looked at, the
// later ones because of what the script defines or does. LongName expects even a failed
// RELEASE_ASSERT to arrive as a trace, with the manager still usable afterwards.
const CreationCase kCreations[] = {
    {"Reserved", "#Agent specializes Agent\n", "AgentManager::Class name Agent is reserved for system use."},
    {"Exists", "#Base specializes Agent\n", "AgentManager::Agent class Base already exists."},
    {"NoParent", "#Child specializes Missing\n", "Parent of name Missing has not been found."},
    {"FinalParent", "#Child specializes Sealed\n",
     "Can't override final class. AgentManager::Child  specializes final agent class: Sealed"},
    {"Conflict", "#Child specializes Base embeds Sound, Log, Net\n",
     "AgentManager::Agent class Child has component conflict between Log and Sound."},
    {"DoubleUnderscore", "#Child specializes Base\nfunction My__F() end\n",
     "AgentManager:VM Error building class: Child. Member function: My__F. Uses double underscore reserved "
     "for "
     "inheritance."},
    {"BareMessage", "#Child specializes Base\nfunction Message() end\n",
     "AgentManager:VM Error building class: Child. Member function: Message. Message function must end with "
     "a "
     "message name"},
    {"BareTimer", "#Child specializes Base\nfunction Timer() end\n",
     "AgentManager:VM Error building class: Child. Member function: Timer. Timer function must end with a "
     "timer "
     "name."},
    {"BareSystem", "#Child specializes Base\nfunction System() end\n",
     "AgentManager:VM Error building class: Child. Member function: System. System function must end with a "
     "system name."},
    {"BareStatic", "#Child specializes Base\nfunction Static() end\n",
     "AgentManager:VM Error building class: Child. Member function: Static. Static function must end with a "
     "system name."},
    {"OverridesGlobal", "#Child specializes Base\nfunction Trace() end\n",
     "AgentManager:VM Error building class: Child. Member function: Trace. Function of same name already "
     "exists "
     "in VM and can not be overridden."},
    {"FinalizeArguments", "#Child specializes Base\nfunction Finalize(x) end\n",
     "AgentManager:Agent class Finalize handlers can not accept any arguments."},
    {"ScriptError", "#Child specializes Base\nx = nil + 1\n",
     "AgentManager:VM Error building class: Child. Parsing error in class file: Child."},
    {"SyntaxError", "#Child specializes Base\nfunction (\n",
     "AgentManager:VM Error building class: Child. Parsing error in class file: Child."},
    {"LongName",
     "#Child specializes Base\nfunction Fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx() "
     "end\n",
     "AgentManager:RELEASE_ASSERT(other.length() < MaxLength) failed"},
};

TEST_P(ClassCreationTest, RefusesWithItsReport)
{
    GCPtr<AgentManager> manager = NewManager();
    GCPtr<ScriptHandlerBase> log(new NamedComponent("Log"));
    GCPtr<ScriptHandlerBase> sound(new NamedComponent("Sound"));
    GCPtr<ScriptHandlerBase> net(new NamedComponent("Net"));
    manager->RegisterComponent(log);
    manager->RegisterComponent(sound);
    manager->RegisterComponent(net);
    // Registered as Sound and Log, and embedded in that order too, yet the report names Log first.
    // Both components must be registered before this call, or the conflict itself is refused.
    manager->RegisterComponentConflict(sound, log);
    ASSERT_TRUE(Define(manager, "#Base specializes Agent\n"));
    ASSERT_TRUE(Define(manager, "#Sealed specializes Agent final\n"));
    // Drops whatever the setup traced, so a report found below comes from the class under test.
    myTraces.Clear();
    // A header that parses is a success of CreateClassFromString, whatever the build says.
    EXPECT_TRUE(manager->CreateClassFromString(GetParam().myText));
    EXPECT_TRUE(myTraces.Has(GetParam().myReport)) << myTraces.Errors();
    EXPECT_FALSE(manager->GetClass("Child").IsValid());
    // Base and Sealed must survive the refusal. The count also covers the rows whose class is not
    // called Child, for which the check above proves nothing.
    EXPECT_EQ(manager->GetClasses().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ClassCreationTest, ::testing::ValuesIn(kCreations),
                         [](const auto& info) { return std::string(info.param.myName); });

TEST_F(ClassLoadingTest, MemberRulesLeaveTheErrorHookAndHandlersAlone)
{
    GCPtr<AgentManager> manager = NewManager();
    // _ERRORMESSAGE is set to a number here and the class must still build. The bare prefixes
    // refused elsewhere are fine once a name follows, as in MessageGo or TimerTick.
    EXPECT_TRUE(Define(manager, "#Fine specializes Agent\n"
                                "_ERRORMESSAGE = 5\n"
                                "function MessageGo() end\n"
                                "function TimerTick() end\n"
                                "function SystemKeyDown(a, b) end\n"
                                "function StaticMake() end\n"));
    // The text has no line end, so the header itself fails to parse. That returns false, unlike a
    // class refused while it is being built.
    EXPECT_FALSE(manager->CreateClassFromString("#Broken specializes Agent"));
    EXPECT_TRUE(
        myTraces.Has("AgentManager: Bad token :. Optional inheritance qualifier or embedding expected "
                     "expected.\nAgent class script string: #Broken specializes Agent"));
    const GCPtr<AgentClass>& fine = manager->GetClass("Fine");
    TObject function;
    // Starts at a value no handler can have, so the 2 checked below must have been written by
    // FindHandler.
    int parameters = -1;
    EXPECT_TRUE(fine->FindHandler("SystemKeyDown", function, parameters));
    EXPECT_EQ(parameters, 2);
    EXPECT_TRUE(fine->FindHandler("StaticMake", function, parameters));
    // The class defines no Initialize, and _ERRORMESSAGE is no handler although the script sets
    // it, so both lookups must fail.
    EXPECT_FALSE(fine->FindHandler("Initialize", function, parameters));
    EXPECT_FALSE(fine->FindHandler("_ERRORMESSAGE", function, parameters));
}

TEST_F(ClassLoadingTest, AClassFromTextSpecializesAFileClass)
{
    WriteChain();
    GCPtr<AgentManager> manager = LoadTree("tree");
    // Loading the tree already logged six lines, which would hide what building Twig adds.
    ProbeHandler::ourLog.clear();
    ASSERT_TRUE(Define(manager, "#Twig specializes Leaf\nfunction F() return 'T' end\n"));
    // The ancestors' stored texts run in place of their files.
    std::vector<std::string> expected = {"script Root", "script Middle", "script Leaf"};
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    ASSERT_TRUE(Run("twig = Agent.Create('Twig')"));
    GCPtr<Agent> twig = DriverAgent("twig");
    ASSERT_TRUE(twig->ExecuteString("r = F() .. Leaf__F() .. Middle__F() .. Root__F()"));
    // Leaf__F exists here, although a Leaf agent has no such name, because Leaf is now an
    // ancestor.
    EXPECT_EQ(Global(GCPtr<VM>(twig), "r"), "TLMR");
    // A class made from text has no file behind it, so its directory stays empty.
    EXPECT_EQ(twig->GetClass()->GetDefinition().myDirectory, "");
}

TEST_F(ClassLoadingTest, DestroyingAClassTakesDescendantsChildrenFirst)
{
    GCPtr<AgentManager> manager = NewManager();
    // Only Top defines this, so agents of Mid and Low run it by inheritance and log the name of
    // their own class.
    const char* kFinalize = "function Finalize() Probe.Log('bye ' .. Agent.GetClass(Agent.Me())) end\n";
    ASSERT_TRUE(Define(manager, std::string("#Top specializes Agent\n") + kFinalize));
    ASSERT_TRUE(Define(manager, "#Mid specializes Top\n"));
    ASSERT_TRUE(Define(manager, "#Low specializes Mid\n"));
    ASSERT_TRUE(Define(manager, "#Apart specializes Agent\n"));
    // The agents are created as Top, Low, Mid, so the expected order Low, Mid, Top can come only
    // from the class tree and not from their age.
    ASSERT_TRUE(Run(
        "a = Agent.Create('Top') b = Agent.Create('Low') c = Agent.Create('Mid') d = Agent.Create('Apart')"));
    ProbeHandler::ourLog.clear();
    // Held by value, so this is a pointer of its own, apart from the manager's map, and can show
    // whether the class object is really gone.
    GCPtr<AgentClass> mid = manager->GetClass("Mid");
    EXPECT_TRUE(manager->DestroyClass("Top"));
    std::vector<std::string> expected = {"bye Low", "bye Mid", "bye Top"};
    EXPECT_EQ(ProbeHandler::ourLog, expected);
    EXPECT_FALSE(mid.IsValid()) << "pointers held elsewhere see the class gone";
    // Apart does not descend from Top, so it stays, and so does its agent d.
    EXPECT_EQ(manager->GetClasses().size(), 1u);
    EXPECT_FALSE(DriverAgent("b").IsValid());
    EXPECT_TRUE(DriverAgent("d").IsValid());
    EXPECT_FALSE(manager->DestroyClass("Top"));
    EXPECT_FALSE(manager->GetClass("Nothing").IsValid());
    // The failed lookup just before must not have added an empty entry to the map.
    EXPECT_EQ(manager->GetClasses().count("Nothing"), 0u);
}

TEST_F(ClassLoadingTest, ReloadingAClassRebuildsItWithoutDescendants)
{
    WriteChain();
    GCPtr<AgentManager> manager = LoadTree("tree");
    // Replaces the file at the same path with a new F and without Initialize, so the result of F
    // tells which text was built.
    WriteClass("tree/b/Middle.sax", "#Middle specializes Root\nfunction F() return 'M2' end\n");
    ResetScriptLoaderForTesting();
    // Takes the class name alone; the directory checked at the end shows that the file was found
    // in its subfolder again.
    manager->LoadClassFile("Middle");
    EXPECT_TRUE(manager->GetClass("Middle").IsValid()) << myTraces.Errors();
    // Leaf went with the old Middle. Its file is still there, but reloading one class does not
    // bring its descendants back.
    EXPECT_FALSE(manager->GetClass("Leaf").IsValid());
    ASSERT_TRUE(Run("m = Agent.Create('Middle')"));
    ASSERT_TRUE(DriverAgent("m")->ExecuteString("r = F()"));
    EXPECT_EQ(Global(GCPtr<VM>(DriverAgent("m")), "r"), "M2");
    EXPECT_EQ(manager->GetClass("Middle")->GetDefinition().myDirectory, Path("tree") + "/b/");
}

TEST_F(ClassLoadingTest, CopiesCarryTablesAndClassifiersButNoAgents)
{
    WriteChain();
    GCPtr<AgentManager> manager = LoadTree("tree");
    // Gives the source class a living agent, so that the empty instance list of the copy means
    // something.
    ASSERT_TRUE(Run("original = Agent.Create('Leaf')"));
    ProbeHandler::ourLog.clear();
    GCPtr<AgentManager> world = AgentManager::Create();
    world->CopyClasses(manager);
    EXPECT_EQ(AgentManager::ourCurrentManager, world);
    EXPECT_TRUE(ProbeHandler::ourLog.empty()) << "no class script runs while copying";
    const GCPtr<AgentClass>& leaf = world->GetClass("Leaf");
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_TRUE(leaf->GetInstances().empty());
    // The parent link must lead to the new manager's Middle; a link to the old one would tie the
    // copy to the source's lifetime.
    EXPECT_EQ(leaf->GetParent(), world->GetClass("Middle"));
    EXPECT_EQ(leaf->GetClassifiers(), manager->GetClass("Leaf")->GetClassifiers());
    ASSERT_TRUE(Run("copy = Agent.Create('Leaf') hit = Agent.SendMessage('Root__Hit', copy, 'z')"));
    EXPECT_EQ(DriverGlobal("hit"), "root z");
    // The script created its agent through the current manager, so the agent belongs to the copied
    // class and not to the source's Leaf.
    EXPECT_EQ(DriverAgent("copy")->GetClass(), leaf);
    // Creating the agent runs the Initialize inherited from Middle and nothing else: there are no
    // "script" lines, so the class scripts did not run again.
    EXPECT_EQ(std::vector<std::string>{"init Middle"}, ProbeHandler::ourLog);

    // A dead source throws.
    GCPtr<AgentManager> gone = AgentManager::Create();
    gone.DeleteObject();
    EXPECT_EQ(Testing::MessageOf([&] { world->CopyClasses(gone); }), "Bad GCPtr dereference");
}

TEST_F(ClassLoadingTest, ComponentRegistrationRefusesDuplicatesAndStrangers)
{
    GCPtr<AgentManager> manager = NewManager();
    GCPtr<ScriptHandlerBase> log(new NamedComponent("Log"));
    // A different object with the same name, since the name is what decides a duplicate.
    GCPtr<ScriptHandlerBase> second(new NamedComponent("Log"));
    GCPtr<ScriptHandlerBase> net(new NamedComponent("Net"));
    EXPECT_TRUE(manager->RegisterComponent(log));
    EXPECT_FALSE(manager->RegisterComponent(second));
    EXPECT_TRUE(myTraces.Has("AgentManager::Component Log already registered."));
    // The refused registration must not replace the component already stored.
    EXPECT_EQ(manager->GetComponents().at("Log"), log);
    EXPECT_FALSE(manager->RegisterComponentConflict(log, net));
    EXPECT_TRUE(myTraces.Has(
        "AgentManager::Can not register component conflict (Log & Net, component Net is not registered."));
    // The same pair the other way round: the report keeps the order of the arguments but still
    // names Net as the one not registered.
    EXPECT_FALSE(manager->RegisterComponentConflict(net, log));
    EXPECT_TRUE(myTraces.Has(
        "AgentManager::Can not register component conflict (Net & Log, component Net is not registered."));
}
// A program that ends by returning from main runs its statics' destructors; the manager that the
// current-manager pointer holds goes last, after the list of managers made, and must not read it.
TEST(AgentManagerExitTest, TheCurrentManagerGoesCleanlyAtTheProgramsExit)
{
    // The threadsafe style runs the test program anew for the child process, so statics left
    // behind by earlier tests in this process do not take part in the exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of statics just as returning from main does. A crash in one
    // of them would end the child by a signal or another code and fail the check for 0.
    EXPECT_EXIT(
        {
            AgentManager::ourCurrentManager = AgentManager::Create();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
