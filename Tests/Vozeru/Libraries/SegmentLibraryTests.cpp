// The Segment library: a container agent's own segments by id and name, their destruction and
// the change hook it sets off, and their attributes as copies.
#include "Vozeru/Agents/AgentTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/ContainerAgent/Segment.h"
#include "Vozeru/Libraries/AttributeCollectionHandler.h"
#include "Vozeru/Libraries/SegmentLibrary.h"

namespace
{
// A component that counts how often the agents embedding it were told their parts changed.
class WatcherComponent : public ScriptHandlerBase
{
public:
    // The returned name is what kClass asks for with "embeds Watcher", so the two have to stay the
    // same.
    const std::string& GetName() override
    {
        // A static string, because the method returns a reference that must outlive the call.
        static const std::string ourName = "Watcher";
        return ourName;
    }
    // Does no binding of its own. Each call counts as one notice that the parts of an embedding
    // agent changed, and true reports success.
    bool BindAgentParts() override
    {
        ++ourChanges;
        return true;
    }
    // Shared by all agents and tests in the program and not reset by SetUp, so a test must compare
    // against a value it read itself.
    static inline int ourChanges = 0;
};

// One component serves all tests here; SetUp registers it with each new manager.
const GCPtr<ScriptHandlerBase> ourWatcher(new WatcherComponent);

// Names walks a list from index 1 to the first nil and joins the entries with spaces. Text turns
// nil into 'nil', so DestroyTwice can join its three answers even if one is nil. Added adds 'b',
// then 'a' twice, and the dump is "[ a b ]": sorted, with no duplicate. CopyKept changes a fetched
// collection and dumps the segment before and after giving it back, hence "[ ][ z ]".
const char* const kClass = R"(#Creature specializes Agent embeds Watcher
function Names(t)
    local text = ''
    local i = 1
    while t[i] ~= nil do
        if i > 1 then text = text .. ' ' end
        text = text .. t[i]
        i = i + 1
    end
    return text
end
function Text(value) if value == nil then return 'nil' end return tostring(value) end
function DestroyTwice()
    local first = Segment.Destroy(tail)
    return Text(first) .. ' ' .. Text(Segment.Destroy(tail)) .. ' ' .. Text(Segment.Exists(tail))
end
function Dump(id) return Attributes.DumpString(Segment.GetAttributes(id)) end
function Added() Segment.AddAttribute(head, 'b') Segment.AddAttribute(head, 'a') Segment.AddAttribute(head, 'a') return Dump(head) end
function Removed() Added() Segment.RemoveAttribute(head, 'b') Segment.RemoveAttribute(head, 'c') return Dump(head) end
function Cleared() Added() Segment.ClearAttributes(head, '') return Dump(head) end
function CopyKept()
    local a = Segment.GetAttributes(head)
    Attributes.Add(a, 'z')
    local before = Dump(head)
    Segment.SetAttributes(head, a)
    return before .. Dump(head)
end
)";

// One row of the table: a script expression with either its text result or the error it raises.
struct SegmentCase
{
    const char* expression;
    const char* result; // null when the expression raises the error
    const char* error;
};

// Head is made first, so the ids are 0 and 1. An id may have a fraction, as tail + 0.9 still finds
// the tail, but the string '0' is refused. Names come back in lower case and are found in either
// case. True reads as "1", false as "false". The segment is looked up before the second argument's
// type is checked: SetAttributes(99, 5) gives nil, while SetAttributes(head, 5) raises "Invalid
// argument 2."
const SegmentCase kSegmentCases[] = {
    {"Segment.GetName(head)", "head", nullptr},
    {"Segment.GetName(tail + 0.9)", "tail", nullptr},
    {"Segment.GetName(99)", "", nullptr},
    {"Segment.GetName(-1)", "", nullptr},
    {"Segment.GetName('0')", nullptr, "Invalid argument 1."},
    {"Segment.GetName()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"Segment.GetId('HEAD') == head", "1", nullptr},
    {"Segment.GetId('head') == head", "1", nullptr},
    {"Segment.GetId('none')", "-1", nullptr},
    {"Segment.GetId(1)", nullptr, "Invalid argument 1."},
    {"Names(Segment.GetIds())", "0 1", nullptr},
    {"Segment.GetIds(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"Segment.Exists(head)", "1", nullptr},
    {"Segment.Exists(99)", "false", nullptr},
    {"Segment.Exists('x')", nullptr, "Invalid argument 1."},
    {"Segment.Destroy(99)", "false", nullptr},
    {"DestroyTwice()", "1 false false", nullptr},
    {"Segment.SetAttributes(99, 5)", "nil", nullptr},
    {"Segment.SetAttributes(head, 5)", nullptr, "Invalid argument 2."},
    {"Segment.SetAttributes(head)", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Segment.GetAttributes(99)", "nil", nullptr},
    {"Dump(head)", "[ ]", nullptr},
    {"Added()", "[ a b ]", nullptr},
    {"Removed()", "[ a ]", nullptr},
    {"Cleared()", "[ ]", nullptr},
    {"CopyKept()", "[ ][ z ]", nullptr},
    {"Segment.AddAttribute(99, 1)", "nil", nullptr},
    {"Segment.AddAttribute(head, 1)", nullptr, "Invalid argument 2."},
    {"Segment.RemoveAttribute(head, {})", nullptr, "Invalid argument 2."},
    {"Segment.ClearAttributes(head)", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Segment.ClearAttributes(head, 1)", nullptr, "Invalid argument 2."},
    {"Segment.ClearAttributes(99, 1)", "nil", nullptr},
};

// GoogleTest finds this overload through the argument's type and shows the expression for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const SegmentCase& c, std::ostream* out)
{
    *out << c.expression;
}

// Each test gets its own manager with both libraries, one Creature agent and two segments, whose
// ids the scripts know as head and tail.
class SegmentLibraryTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new SegmentLibrary));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
        // kClass embeds this component, so it is registered before the class is defined and an
        // agent created from it.
        myManager->RegisterComponent(ourWatcher);
        // A static pointer, which each SetUp moves on to the manager of the running test.
        AgentManager::ourCurrentManager = myManager;
        ASSERT_TRUE(Define(myManager, kClass)) << myTraces.Errors();
        // The cast fails if the manager made no container agent. A fatal failure in SetUp keeps
        // GoogleTest from running the test body, so the tests can use myAgent unchecked.
        ASSERT_TRUE(myAgent.DynamicCast(myManager->CreateAgent("Creature")));
        // The mixed and upper case spellings are deliberate input: the table expects "head" and
        // "tail" back.
        myHead = CreateSegment(myAgent, "Head");
        myTail = CreateSegment(myAgent, "TAIL");
        ASSERT_TRUE(myAgent->ExecuteString("head = " + std::to_string(myHead->myId) +
                                           " tail = " + std::to_string(myTail->myId)));
    }

    // Stores the expression's value in the script global r and reads it back as text. A script
    // that fails yields "<error>" at once, so a value left in r by an earlier call is not taken
    // for the answer.
    std::string Eval(const std::string& expression)
    {
        if (!myAgent->ExecuteString("r = " + expression))
            return "<error>";
        return Global(GCPtr<VM>(myAgent), "r");
    }

    GCPtr<ContainerAgentManager> myManager;
    GCPtr<ContainerAgent> myAgent;
    // Does not keep the segment alive: once a script has destroyed it, IsValid is false.
    GCPtr<Segment> myHead;
    GCPtr<Segment> myTail;
};

class SegmentCases : public SegmentLibraryTest, public ::testing::WithParamInterface<SegmentCase>
{
};

TEST_P(SegmentCases, Case)
{
    const SegmentCase& c = GetParam();
    std::string result = Eval(c.expression);
    // A null result marks a row that must fail; its error text is then looked for in the traces.
    if (c.result)
    {
        EXPECT_EQ(result, c.result) << myTraces.Errors();
        return;
    }
    EXPECT_EQ(result, "<error>");
    EXPECT_TRUE(myTraces.Has(c.error)) << myTraces.Errors();
}

INSTANTIATE_TEST_SUITE_P(Segment, SegmentCases, ::testing::ValuesIn(kSegmentCases));

TEST_F(SegmentLibraryTest, DestroyingASegmentTellsTheComponentsOnceTheCallLeaves)
{
    // Read after SetUp, as building the agent and its segments may already have raised the
    // counter.
    int before = WatcherComponent::ourChanges;
    EXPECT_EQ(Eval("Segment.Destroy(head)"), "1");
    EXPECT_EQ(WatcherComponent::ourChanges, before + 1);
    EXPECT_FALSE(myHead.IsValid());
    EXPECT_EQ(Eval("Segment.Destroy(99)"), "false");
    EXPECT_EQ(WatcherComponent::ourChanges, before + 1) << "nothing changed";
    // The script still finds the old id under 'head' although the segment itself is gone.
    EXPECT_EQ(Eval("Segment.GetId('head') == head"), "1") << "the name binding stays";
}

TEST_F(SegmentLibraryTest, AttributesSetByScriptAreTheSegments)
{
    ASSERT_TRUE(myAgent->ExecuteString("Segment.SetAttributes(tail, Attributes.New('fin', 'scale'))"));
    EXPECT_EQ(myTail->myAttributes.ToString(), "[ fin scale ]");
    // Written from C++ past the library, so the dump shows that GetAttributes reads the segment's
    // present state.
    myHead->myAttributes.Add("eye");
    EXPECT_EQ(Eval("Dump(head)"), "[ eye ]");
}

TEST_F(SegmentLibraryTest, AVirtualMachineThatIsNoContainerAgentHasNoSegments)
{
    GCPtr<PublicVM> boot;
    PublicVM::Create(boot);
    boot->AddHandler(GCPtr<ScriptHandlerBase>(new SegmentLibrary));
    for (const char* script : {"Segment.GetName(0)", "Segment.GetIds()", "Segment.GetId('head')"})
    {
        // Cleared in each round, so the error found below belongs to this script and not to the
        // one before.
        myTraces.Clear();
        EXPECT_FALSE(boot->ExecuteString(script)) << script;
        EXPECT_TRUE(myTraces.Has("Bad GCPtr dereference")) << script;
    }
    myTraces.Clear();
    // This VM has no segments either, yet the wrong type is what gets reported, so the argument
    // check comes before the agent is used.
    EXPECT_FALSE(boot->ExecuteString("Segment.GetName('x')"));
    EXPECT_TRUE(myTraces.Has("Invalid argument 1.")) << "the arguments are checked first";
}
} // namespace
