// Container agents: reserved part ids, one part per agent and per segment for each component,
// segment names, and the order in which parts go.
#include "Vozeru/Agents/AgentTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

namespace
{
// Filled by ~Part in the order of destruction, so tests can check both which parts died and when.
// It is shared by the whole file: SetUp empties it, and a test that checks only a later stretch
// has to clear it again first.
std::vector<std::string> ourDeleted;

struct Part : GCObject
{
    explicit Part(const std::string& name) : myName(name) {}
    ~Part() override { ourDeleted.push_back(myName); }
    std::string myName;
};

// A second type, unrelated to Part, so that a typed lookup can fail on a part that does exist. Its
// destruction leaves no entry in ourDeleted.
struct OtherPart : GCObject
{
};

// A component with a part in every agent and one in every segment, as the physics, visual and
// neural components have. Body.Count() counts the running agent's segments; Body.Get(id) fetches
// its part of a segment, raising when there is none.
class BodyComponent : public ScriptHandlerBase
{
public:
    // ReserveId writes the granted id into the static passed to it. The agent and the segment
    // containers number their ids separately, so both of these can be 0 without a clash. The
    // reservation must come before the first dynamic part of either container.
    BodyComponent()
    {
        PartContainer<ContainerAgent>::ReserveId(ourAgentPartId);
        PartContainer<Segment>::ReserveId(SegmentAccessor<BodyComponent>::ourSegmentPartId);
    }

    static const std::string& GetComponentName()
    {
        static const std::string ourName = "Body";
        return ourName;
    }
    const std::string& GetName() override { return GetComponentName(); }
    void Register() override
    {
        RegisterFunction("Count", Count);
        RegisterFunction("Get", Get);
    }

    // Iteration starts past the reserved ids, so agent-level parts are not counted: an agent with
    // parts under 0 and 1 and segments under 2 and 3 gives 2.
    static int Count(lua_State* L)
    {
        GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
        int count = 0;
        for (int id = agent->myContainer.GetFirstId(); id != -1; id = agent->myContainer.GetNextId(id))
            count++;
        lua_pushnumber(L, count);
        return 1;
    }

    static int Get(lua_State* L)
    {
        GCPtr<Part> part;
        // The segment id comes from the script's own argument, and a wrong argument or a missing
        // part raises here. That is why part can be dereferenced below without a check.
        SegmentAccessor<BodyComponent>::GetPart(SegmentAccessor<BodyComponent>::ourSegmentPartId, part, 0,
                                                true);
        lua_pushstring(L, part->myName.c_str());
        return 1;
    }

    // Holds -1 until reserved. Being static, it gives the component the same slot in every agent,
    // whichever instance asks.
    static inline int ourAgentPartId = -1;
};

// A component with an agent-level part only.
class LogComponent : public ScriptHandlerBase
{
public:
    LogComponent() { PartContainer<ContainerAgent>::ReserveId(ourAgentPartId); }
    const std::string& GetName() override
    {
        static const std::string ourName = "Log";
        return ourName;
    }
    static inline int ourAgentPartId = -1;
};

// Built before any test runs, as the handler lists are built at start-up.
const GCPtr<ScriptHandlerBase> ourBody(new BodyComponent);
// Must stay below ourBody: objects in one source file are constructed in the order of definition,
// which gives Body agent id 0 and Log id 1, as the tests expect.
const GCPtr<ScriptHandlerBase> ourLog(new LogComponent);

// An owner type of its own gives this test separate static reservation state, so closing it does
// not touch the ids of ContainerAgent or Segment.
struct OwnerA
{
    static constexpr const char* kPartOwnerName = "OwnerA";
};

TEST(PartContainerReservation, IdsAreReservedOnceAndClosedByTheFirstDynamicPart)
{
    int first = -1;
    int second = -1;
    EXPECT_TRUE(PartContainer<OwnerA>::ReserveId(first));
    EXPECT_TRUE(PartContainer<OwnerA>::ReserveId(second));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A variable that already holds a granted id is left as it is and the call returns false; only
    // -1 asks for a new one.
    int sameClass = first;
    EXPECT_FALSE(PartContainer<OwnerA>::ReserveId(sameClass)) << "a second instance shares the id";
    EXPECT_EQ(sameClass, 0);
    // Two ids are reserved, so 5 lies beyond the first unreserved id, 2, and cannot have come from
    // an earlier reservation.
    int wild = 5;
    EXPECT_EQ(Testing::MessageOf([&] { PartContainer<OwnerA>::ReserveId(wild); }).substr(0, 76),
              "RELEASE_ASSERT(PartContainer<OwnerA>::GetFirstUnreservedId() > id) failed...");
    EXPECT_EQ(PartContainer<OwnerA>::GetFirstUnreservedId(), 2);

    PartContainer<OwnerA> container;
    container.AddPart(GCPtr<GCObject>(new OtherPart), first);
    EXPECT_EQ(container.GetFirstId(), -1) << "agent-level parts only";
    // Passing -1 takes the next dynamic id, counted from the first unreserved one: 2, then 3. It
    // also ends the reserving of slots.
    EXPECT_EQ(container.AddPart(GCPtr<GCObject>(new OtherPart), -1), 2);
    EXPECT_EQ(container.AddPart(GCPtr<GCObject>(new OtherPart), -1), 3);
    EXPECT_EQ(container.GetFirstId(), 2);
    EXPECT_EQ(container.GetNextId(0), 2);
    EXPECT_EQ(container.GetNextId(3), -1);
    EXPECT_EQ(container.GetNextId(1), -1) << "an absent id";
    int late = -1;
    // True here does not mean that a slot was granted; the id has to be checked. A third reserved
    // id would be 2, which a dynamic part already uses.
    EXPECT_TRUE(PartContainer<OwnerA>::ReserveId(late));
    EXPECT_EQ(late, -1) << "too late for a slot";
}

class ContainerAgentTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        ourDeleted.clear();
        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
        myManager->RegisterComponent(ourBody);
        myManager->RegisterComponent(ourLog);
        AgentManager::ourCurrentManager = myManager;
        // The libraries and components have to be in the manager before this, since the class
        // embeds Body and Log by name. Finalize logs the segment count to show what still exists
        // at that moment, and MessageGet lets another agent's script reach Body.Get through a
        // message.
        ASSERT_TRUE(Define(myManager, "#Creature specializes Agent embeds Body, Log\n"
                                      "function Finalize() Probe.Log('finalize with ' .. Body.Count()) end\n"
                                      "function MessageGet(id) return Body.Get(id) end\n"));
        GCPtr<Agent> agent = myManager->CreateAgent("Creature");
        ASSERT_TRUE(myAgent.DynamicCast(agent));
    }

    GCPtr<GCObject> NewPart(const std::string& name) { return GCPtr<GCObject>(new Part(name)); }

    GCPtr<ContainerAgentManager> myManager;
    GCPtr<ContainerAgent> myAgent;
};

TEST_F(ContainerAgentTest, AComponentKeepsOnePartPerAgentAndPerSegment)
{
    int reserved = PartContainer<ContainerAgent>::GetFirstUnreservedId();
    EXPECT_EQ(reserved, 2);
    EXPECT_EQ(BodyComponent::ourAgentPartId, 0);
    EXPECT_EQ(LogComponent::ourAgentPartId, 1);
    // Equal to Body's agent part id only by value; this one indexes the parts inside a segment.
    EXPECT_EQ(SegmentAccessor<BodyComponent>::ourSegmentPartId, 0);

    EXPECT_EQ(myAgent->myContainer.AddPart(NewPart("body of agent"), BodyComponent::ourAgentPartId), 0);
    EXPECT_EQ(myAgent->myContainer.GetFirstId(), -1);
    int head = SegmentAccessor<BodyComponent>::AddPart(myAgent, "Head", NewPart("head body"), true);
    int tail = SegmentAccessor<BodyComponent>::AddPart(myAgent, "Tail", NewPart("tail body"), true);
    EXPECT_EQ(head, reserved) << "the first segment takes the first unreserved id";
    EXPECT_EQ(tail, reserved + 1);
    // With false, a missing segment is not created. The result is 0, which is a reserved id here
    // and so cannot be mistaken for a segment's.
    EXPECT_EQ(SegmentAccessor<BodyComponent>::AddPart(myAgent, "Wing", NewPart("wing body"), false), 0);
    EXPECT_EQ(ourDeleted, std::vector<std::string>{"wing body"}) << "nothing keeps a part with no segment";
    EXPECT_EQ(GetSegmentId(myAgent, "wing"), -1);

    GCPtr<Part> part;
    EXPECT_TRUE((SegmentAccessor<BodyComponent>::GetPart(0, myAgent, head, part)));
    EXPECT_EQ(part->myName, "head body");
    EXPECT_TRUE(myAgent->myContainer.GetPart(BodyComponent::ourAgentPartId, part));
    EXPECT_EQ(part->myName, "body of agent");
    GCPtr<OtherPart> wrongType;
    EXPECT_FALSE((SegmentAccessor<BodyComponent>::GetPart(0, myAgent, head, wrongType)));
    EXPECT_FALSE(wrongType.IsValid());
    // part still holds the agent's body from the lookup above, so the next check shows that a
    // failed lookup empties the handle.
    EXPECT_FALSE((SegmentAccessor<BodyComponent>::GetPart(0, myAgent, 99, part)));
    EXPECT_FALSE(part.IsValid());

    // A new part under an occupied id deletes the old one at once, even while it is held.
    GCPtr<Part> held;
    ASSERT_TRUE((SegmentAccessor<BodyComponent>::GetPart(0, myAgent, head, held)));
    // Drops the "wing body" entry, leaving only what the replacement deletes.
    ourDeleted.clear();
    SegmentAccessor<BodyComponent>::AddPart(myAgent, "HEAD", NewPart("new head body"), true);
    EXPECT_EQ(ourDeleted, std::vector<std::string>{"head body"});
    EXPECT_FALSE(held.IsValid());
    EXPECT_EQ(GetSegmentId(myAgent, "head"), head) << "same segment";
}

TEST_F(ContainerAgentTest, SegmentNamesAreCaseInsensitiveAndIdsAreNotReused)
{
    GCPtr<Segment> head = CreateSegment(myAgent, "Head");
    EXPECT_EQ(head->myName, "head");
    GCPtr<Segment> found;
    for (const char* name : {"head", "HEAD", "Head"})
    {
        EXPECT_TRUE(GetSegmentByName(myAgent, name, found)) << name;
        EXPECT_EQ(found, head);
    }
    // The script's Segment table has only the lower-case key and, unlike the C++ lookups, does not
    // fold case.
    ASSERT_TRUE(myAgent->ExecuteString("r = Segment.head s = Segment.Head"));
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "r"), std::to_string(head->myId));
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "s"), "nil");
    EXPECT_EQ(GetSegmentName(myAgent, head->myId), "head");
    EXPECT_EQ(GetSegmentName(myAgent, 0), "") << "an agent-level id is no segment";

    int oldId = head->myId;
    head.DeleteObject();
    // A valid id from GetSegmentId therefore does not prove that the segment exists;
    // GetSegmentByName does. With two reserved ids the old segment is 2, and the new one gets 3
    // and takes over the name.
    EXPECT_EQ(GetSegmentId(myAgent, "Head"), oldId) << "the name binding stays";
    EXPECT_FALSE(GetSegmentByName(myAgent, "head", found));
    EXPECT_EQ(GetSegmentName(myAgent, oldId), "");
    GCPtr<Segment> again = CreateSegment(myAgent, "HEAD");
    EXPECT_EQ(again->myId, oldId + 1);
    EXPECT_EQ(GetSegmentId(myAgent, "head"), oldId + 1);
    EXPECT_EQ(myAgent->myContainer.GetFirstId(), oldId + 1);
}

TEST_F(ContainerAgentTest, FinalizeSeesEveryPartBeforeThePartsGo)
{
    myAgent->myContainer.AddPart(NewPart("agent body"), BodyComponent::ourAgentPartId);
    myAgent->myContainer.AddPart(NewPart("agent log"), LogComponent::ourAgentPartId);
    SegmentAccessor<BodyComponent>::AddPart(myAgent, "a", NewPart("a body"), true);
    SegmentAccessor<BodyComponent>::AddPart(myAgent, "b", NewPart("b body"), true);
    GCPtr<Segment> b;
    ASSERT_TRUE(GetSegmentByName(myAgent, "b", b));
    myAgent.DeleteObject();
    EXPECT_EQ(ProbeHandler::ourLog, std::vector<std::string>{"finalize with 2"});
    // Parts go in ascending id order: 0 and 1 at agent level, then segments 2 and 3, each taking
    // its body with it.
    std::vector<std::string> expected = {"agent body", "agent log", "a body", "b body"};
    EXPECT_EQ(ourDeleted, expected);
    EXPECT_FALSE(b.IsValid());
}

TEST_F(ContainerAgentTest, SegmentPartsCanBeLetGoWithoutDeletingThem)
{
    SegmentAccessor<BodyComponent>::AddPart(myAgent, "a", NewPart("kept"), true);
    GCPtr<Segment> a;
    ASSERT_TRUE(GetSegmentByName(myAgent, "a", a));
    GCPtr<Part> kept;
    ASSERT_TRUE(a->GetPart(SegmentAccessor<BodyComponent>::ourSegmentPartId, kept));
    // The flag is static and applies to the parts of every segment, so it is switched back right
    // after the one deletion; left off, later tests would see no segment parts deleted.
    PartContainer<Segment>::ourDestroyParts = false;
    a.DeleteObject();
    PartContainer<Segment>::ourDestroyParts = true;
    EXPECT_TRUE(kept.IsValid());
    EXPECT_TRUE(ourDeleted.empty());
}

TEST_F(ContainerAgentTest, ScriptsReachSegmentPartsByIdWithExactErrors)
{
    int head = SegmentAccessor<BodyComponent>::AddPart(myAgent, "Head", NewPart("head body"), true);
    ASSERT_TRUE(Run("creature = Agent.GetAgents()[1]"));
    EXPECT_EQ(DriverGlobal("creature"), Agent::GetDescription(myAgent.Get()));
    ASSERT_TRUE(Run("r = Agent.SendMessage('Get', creature, " + std::to_string(head) + ")"));
    EXPECT_EQ(DriverGlobal("r"), "head body");
    // Run still succeeds: the error raised in the creature's handler ends up in the traces and
    // does not fail the sender's script.
    ASSERT_TRUE(Run("r = Agent.SendMessage('Get', creature, 7)"));
    EXPECT_TRUE(myTraces.Has("Segment part 7 is of wrong type or part does not exist."));
    // A value that is not an id is refused as an argument, before any segment is looked up.
    ASSERT_TRUE(Run("r = Agent.SendMessage('Get', creature, 'head')"));
    EXPECT_TRUE(myTraces.Has("Invalid argument 1."));
    // The agent manager's plain agents are no container agents.
    GCPtr<AgentManager> plain = NewManager();
    plain->RegisterComponent(ourBody);
    ASSERT_TRUE(Define(
        plain, "#Plain specializes Agent embeds Body\nfunction MessageGet(id) return Body.Get(id) end\n"));
    // Earlier errors are cleared so that the trace checked below can only come from the plain
    // agent. There the current agent is not a ContainerAgent, so the failure is an empty handle
    // and not a missing segment 2.
    myTraces.Clear();
    ASSERT_TRUE(Run("r = Agent.SendMessage('Get', Agent.Create('Plain'), 2)"));
    EXPECT_TRUE(myTraces.Has("Bad GCPtr dereference")) << myTraces.Errors();
}
} // namespace
