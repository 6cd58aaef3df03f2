// System events reach a handler only when its parameters fit the values the event gives; one
// that does not fit is passed over, and that is said once for its class and handler.
#include "AgentTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"

#include <string>

namespace
{
struct FitCase
{
    const char* myName;
    const char* myParameters; // as the handler declares them
    int myGiven;              // values the event gives
    const char* myTrace;      // the trace after the class name; "" when the handler runs
};

const FitCase kFitCases[] = {
    {"Fits", "a, b, c", 3, ""},
    {"FitsNone", "", 0, ""},
    {"OneTooFew", "x, y", 3, "declares 2 parameters; its event gives 3, so it is passed over."},
    {"NoneForOne", "", 1, "declares 0 parameters; its event gives 1, so it is passed over."},
    {"OneTooMany", "other, a, b, c, d", 4, "declares 5 parameters; its event gives 4, so it is passed over."},
    {"OneForNone", "id", 0, "declares 1 parameter; its event gives 0, so it is passed over."},
    {"VarArgsCountNone", "...", 2, "declares 0 parameters; its event gives 2, so it is passed over."},
};

class SystemEventFitTest : public AgentTest, public ::testing::WithParamInterface<FitCase>
{
protected:
    // Delivers SystemPoke with the values 1..given, as a component hands an event over.
    static bool Poke(const GCPtr<Agent>& agent, int given)
    {
        PublicVM::Message message{GCPtr<VM>(agent), FixedString("SystemPoke")};
        for (int i = 1; i <= given; i++)
        {
            TObject number;
            setnvalue(&number, i);
            ScriptValue value;
            value.Assign(number, true);
            message.myArguments.push_back(value);
        }
        return PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
    }
};

TEST_P(SystemEventFitTest, AHandlerThatDoesNotFitIsPassedOverAndSaidOnce)
{
    const FitCase& test = GetParam();
    // A class of its own for each case: the trace is said once for the run.
    const std::string className = std::string("Fit") + test.myName;
    GCPtr<AgentManager> manager = NewManager();
    ASSERT_TRUE(Define(manager, "#" + className + " specializes Agent\nfunction SystemPoke(" +
                                    test.myParameters + ") Probe.Log('poked') end\n"))
        << myTraces.Errors();
    GCPtr<Agent> first = manager->CreateAgent(className);
    GCPtr<Agent> second = manager->CreateAgent(className);
    ASSERT_TRUE(first.IsValid() && second.IsValid()) << myTraces.Errors();
    ProbeHandler::ourLog.clear();

    const bool runs = std::string(test.myTrace).empty();
    for (int round = 0; round < 3; round++)
    {
        EXPECT_EQ(Poke(first, test.myGiven), runs);
        EXPECT_EQ(Poke(second, test.myGiven), runs);
    }
    EXPECT_EQ(ProbeHandler::ourLog.size(), runs ? 6u : 0u);
    const std::string line = "SystemPoke of class " + className + " " + test.myTrace;
    EXPECT_EQ(myTraces.Count("SystemPoke of class " + className), runs ? 0 : 1) << myTraces.Errors();
    if (!runs)
    {
        EXPECT_EQ(myTraces.Count(line), 1) << line;
    }
    EXPECT_EQ(myTraces.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Handlers, SystemEventFitTest, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.myName; });

TEST_F(AgentTest, EachClassHearsOfItsOwnUnfitHandler)
{
    GCPtr<AgentManager> manager = NewManager();
    ASSERT_TRUE(
        Define(manager, "#Left specializes Agent\nfunction SystemPoke(a) end\nfunction SystemNudge() end\n"));
    ASSERT_TRUE(Define(manager, "#Right specializes Left\n"));
    for (const char* name : {"Left", "Right"})
    {
        GCPtr<Agent> agent = manager->CreateAgent(name);
        ASSERT_TRUE(agent.IsValid()) << name << myTraces.Errors();
        for (const char* event : {"SystemPoke", "SystemNudge"})
        {
            PublicVM::Message message{GCPtr<VM>(agent), FixedString(event)};
            for (int i = 0; i < 2; i++)
                message.myArguments.push_back(ScriptValue());
            EXPECT_FALSE(PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues));
        }
    }
    EXPECT_EQ(myTraces.Count("SystemPoke of class Left declares 1 parameter; its event gives 2"), 1);
    EXPECT_EQ(myTraces.Count("SystemNudge of class Left declares 0 parameters; its event gives 2"), 1);
    EXPECT_EQ(myTraces.Count("SystemPoke of class Right declares 1 parameter; its event gives 2"), 1);
    EXPECT_EQ(myTraces.Count("SystemNudge of class Right declares 0 parameters; its event gives 2"), 1);
}
} // namespace
