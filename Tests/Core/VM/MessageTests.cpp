// One VM calling a named function of another with copies of its arguments.
#include "VMTestSupport.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/ScriptValueHelpers.h"

#include <cstdint>
#include <cstdio>

namespace
{
// A world or governor stand-in: records which context is current.
class StandInManager : public VM::SystemManagerInterface
{
public:
    explicit StandInManager(std::string name) : myName(std::move(name)) {}

    // Returns the manager that was current, or null when this one is current already; that second
    // case records nothing, so the log holds real switches only. The first activation after SetUp
    // also returns null, because SetUp clears the current manager.
    SystemManagerInterface* Activate() override
    {
        SystemManagerInterface* previous = VM::ourSystemManager;
        if (previous == this)
            return nullptr;
        VM::ourSystemManager = this;
        ourActivations.push_back(myName);
        return previous;
    }

    // Shared by the instances, so the switches of a governor and a world land in one list in the
    // order they happened. SetUp empties it, since it outlives a single test.
    static std::vector<std::string> ourActivations;

private:
    std::string myName;
};

std::vector<std::string> StandInManager::ourActivations;

// A VM that runs under a world, as an agent does.
class WorldVM : public PublicVM
{
public:
    explicit WorldVM(SystemManagerInterface* manager) : myManager(manager) {}
    SystemManagerInterface* GetSystemManager() override { return myManager; }

private:
    // Borrowed: this class hands the pointer out and never deletes it.
    SystemManagerInterface* myManager;
};

// Sends a message from inside a native function, as the agent library does: Send(receiver
// index, name, expected, ...) with the arguments after the third captured.
std::vector<GCPtr<VM>> ourReceivers;
// Send writes the status and the count before it can return early, so a test can read why a
// message was not delivered even though the script got no results.
int ourLastStatus = -1;
int ourLastCount = -1;
// Cleared only once a capture has succeeded: after a refused message it still holds the results of
// the one before.
std::vector<ScriptValue> ourLastResults;

// Runs the whole life of a message in one call: build it, name the sender, capture the arguments,
// deliver, then push the results for the calling script. A refused capture or a failed delivery
// returns 0, so the script sees nil.
int Send(lua_State* L)
{
    // The script's number is used as the index directly, so it must lie within ourReceivers; the
    // tests keep one receiver there and pass 0.
    GCPtr<VM> receiver = ourReceivers[static_cast<std::size_t>(lua_tonumber(L, 1))];
    PublicVM::Message message(receiver, lua_tostring(L, 2));
    // Has to come before SetArguments: a message without a sender captures nothing from the
    // calling script.
    message.SetSender(VM::GetCurrentVM());
    // The 3 skips Send's own leading arguments. Send(0, 'two', -1, 1, 2) therefore captures 1 and
    // 2, with -1 as the expected count.
    ourLastStatus = message.SetArguments(3, static_cast<int>(lua_tonumber(L, 3)));
    ourLastCount = message.myCount;
    if (ourLastStatus != PublicVM::Message::kReady)
        return 0;
    ourLastResults.clear();
    bool delivered = message.Deliver(true, ourLastResults);
    if (!delivered)
        return 0;
    for (const ScriptValue& result : ourLastResults)
    {
        // The script gets a clone, and ourLastResults keeps the delivered values for the test to
        // inspect afterwards.
        ScriptValue copy;
        VM::Clone(result, copy, false);
        copy.Push();
    }
    // Must equal the number of values pushed above: two results make `a, b = Send(...)` fill both
    // names.
    return static_cast<int>(ourLastResults.size());
}

class SendHandler : public ScriptHandlerBase
{
public:
    const std::string& GetName() override
    {
        // Static because the method returns a reference, which has to stay valid after the call.
        static const std::string ourName;
        return ourName;
    }
    void Register() override { RegisterFunction("Send", Send); }
};

class MessageTest : public VMTest
{
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        StandInManager::ourActivations.clear();
        VM::ourSystemManager = nullptr;
        mySender = NewVM();
        mySender->AddHandler(GCPtr<ScriptHandlerBase>(new SendHandler));
        myReceiver = NewVM();
        ourReceivers = {myReceiver};
        // Each function leaves evidence in the receiver's globals: two sets got, three sets seen,
        // and keep holds on to its table and marks it. fail raises an error for a non-nil x as
        // well, since it adds nil.
        ASSERT_TRUE(myReceiver->ExecuteString("function two(a, b) got = { a, b } return a, b end\n"
                                              "function three(a, b, c) seen = { a, b, c } return c end\n"
                                              "function keep(t) kept = t t.changed = 1 return t end\n"
                                              "function fail(x) return x + nil end\n"));
    }

    // ourReceivers and ourLastResults live at file level, so they would keep their VMs and values
    // past the test. They are emptied before the fixture's own pointers are dropped and the base
    // class tears down.
    void TearDown() override
    {
        ourReceivers.clear();
        ourLastResults.clear();
        mySender.Reset();
        myReceiver.Reset();
        VM::ourSystemManager = nullptr;
        VMTest::TearDown();
    }

    GCPtr<PublicVM> mySender;
    GCPtr<PublicVM> myReceiver;
};
} // namespace

TEST_F(MessageTest, ArgumentCaptureFitsTheDeclaredParameters)
{
    struct Case
    {
        const char* call;
        int status;
        int count;
    };
    // The two function takes two parameters. With -1, three arguments are refused and two
    // accepted; with 0, a third is dropped and the count is 2; an expected count of 3 is refused.
    // With -2, one argument for three is filled up to 3.
    const Case cases[] = {
        {"Send(0, 'two', -1, 1, 2, 3)", PublicVM::Message::kArgumentsDoNotFit, 2},
        {"Send(0, 'two', -1, 1, 2)", PublicVM::Message::kReady, 2},
        {"Send(0, 'two', 0, 1, 2, 3)", PublicVM::Message::kReady, 2},
        {"Send(0, 'two', 3, 1, 2, 3)", PublicVM::Message::kArgumentsDoNotFit, 2},
        {"Send(0, 'three', -2, 1)", PublicVM::Message::kReady, 3},
        {"Send(0, 'missing', -2)", PublicVM::Message::kNoFunction, 0},
        {"Send(0, 'got', -2)", PublicVM::Message::kNoFunction, 0},
    };
    // Makes got a name that exists but is no function. The delivered calls of two replace the
    // number with a table, which is no function either, so the last case holds in both states.
    ASSERT_TRUE(myReceiver->ExecuteString("got = 1"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(mySender->ExecuteString(c.call));
        EXPECT_EQ(ourLastStatus, c.status);
        // The count is compared only when a function was found; the 0 in the last two rows is not
        // checked.
        if (c.status != PublicVM::Message::kNoFunction)
        {
            EXPECT_EQ(ourLastCount, c.count);
        }
    }
    // Left by the call of three with the single argument 1: the parameters that got no argument
    // arrive as nil.
    EXPECT_EQ(Eval(myReceiver, "seen[1]"), "1");
    EXPECT_EQ(Eval(myReceiver, "seen[2]"), "nil");
}

TEST_F(MessageTest, AFunctionOfAnotherVMRunsWithCopiesAndReturnsItsResults)
{
    ASSERT_TRUE(mySender->ExecuteString("a, b = Send(0, 'two', -1, 1, 'x')"));
    EXPECT_EQ(GlobalText(mySender, "a"), "1");
    EXPECT_EQ(GlobalText(mySender, "b"), "x");
    ASSERT_EQ(ourLastResults.size(), 2u);
    EXPECT_NE(ourLastResults[0].GetRef(), -1); // results are locked

    // Tables are copied at capture and again on the way back.
    ASSERT_TRUE(mySender->ExecuteString("t = { n = 1 } back = Send(0, 'keep', -1, t)"));
    // The receiver's function set changed on its own copy, so the sender's table stays as it was.
    EXPECT_EQ(Eval(mySender, "t.changed"), "nil");
    // The result is copied after the function ran, so it carries the change, yet it is a different
    // table from t.
    EXPECT_EQ(Eval(mySender, "back.changed"), "1");
    EXPECT_EQ(Eval(mySender, "back == t"), "false");
    EXPECT_EQ(Eval(myReceiver, "kept.n"), "1");
}

TEST_F(MessageTest, AMessageWithoutASenderCapturesNoArguments)
{
    PublicVM::Message message(myReceiver, "three");
    EXPECT_EQ(message.SetArguments(0, PublicVM::Message::kAnyCount), PublicVM::Message::kReady);
    // Sized by the parameters of three, although nothing was captured; the function then sees nil.
    EXPECT_EQ(message.myArguments.size(), 3u);
    EXPECT_TRUE(message.Deliver(false, PublicVM::ourNoValues));
    EXPECT_EQ(Eval(myReceiver, "seen[1]"), "nil");

    // Native code builds the arguments itself.
    PublicVM::Message numbered(myReceiver, "two");
    // Room for both parameters of two, but only the first slot is given a value.
    numbered.myArguments.resize(2);
    int value = 7;
    AppendNumberArgument(&value, numbered.myArguments[0], true);
    // With no sender this accepts the prepared arguments and leaves them in place: the 7 comes
    // back below as the first result.
    EXPECT_EQ(numbered.SetArguments(0, PublicVM::Message::kExactCount), PublicVM::Message::kReady);
    std::vector<ScriptValue> results;
    EXPECT_TRUE(numbered.Deliver(true, results));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(nvalue(&results[0].GetValue()), 7);
}

TEST_F(MessageTest, TheSystemManagerIsSwitchedForTheCallAndRestoredAfterAnError)
{
    StandInManager governor("governor");
    StandInManager world("world");
    // Makes the governor current beforehand, so there is a manager to go back to when a call into
    // the world's VM ends.
    governor.Activate();
    GCPtr<PublicVM> agent(new WorldVM(&world));
    ASSERT_TRUE(agent->ExecuteString("function seen() return 1 end function fail(x) return x + nil end"));
    ourReceivers = {agent};

    ASSERT_TRUE(mySender->ExecuteString("r = Send(0, 'seen', -2)"));
    EXPECT_EQ(GlobalText(mySender, "r"), "1");
    EXPECT_EQ(VM::ourSystemManager, &governor);

    // The report is compared from its first character further down, so earlier traces have to go.
    myTraces.Clear();
    // The error stays with the receiver: delivery fails, Send returns nothing, and the sender's
    // text still runs to its end. r held "1" from the call before, so nil shows that it was
    // assigned again.
    ASSERT_TRUE(mySender->ExecuteString("r = Send(0, 'fail', -2, 1)"));
    EXPECT_EQ(GlobalText(mySender, "r"), "nil");
    EXPECT_EQ(VM::ourSystemManager, &governor);
    // One entry for the activation above, then a world and governor pair for each of the two
    // messages: 1 + 2 * 2 = 5. The failed call switches back just as the good one does.
    EXPECT_EQ(StandInManager::ourActivations,
              (std::vector<std::string>{"governor", "world", "governor", "world", "governor"}));
    EXPECT_EQ(VM::GetActiveLevel(), 0);
    EXPECT_EQ(PublicVM::ourCurrentMessage, nullptr);

    // The report names the receiver twice: the running VM is the one that received.
    std::string errors = myTraces.Errors();
    char receiving[64];
    // The addresses are narrowed to unsigned int to fit %x, and the expected text has to be
    // narrowed the same way as the report's.
    std::snprintf(receiving, sizeof(receiving), "Receiving VM: %x\nSending VM: %x\n",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(agent.Get())),
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(agent.Get())));
    EXPECT_NE(errors.find(receiving), std::string::npos) << errors;
    // rfind from position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(errors.rfind("Sprock script error\n", 0), 0u);
}

TEST_F(MessageTest, DeliveryToAGoneReceiverFails)
{
    GCPtr<PublicVM> gone = NewVM();
    PublicVM::Message message(gone, "main");
    // Deletes the VM while the message still refers to it. Capture answers with a status, whereas
    // delivery throws.
    gone.DeleteObject();
    EXPECT_EQ(message.SetArguments(0, PublicVM::Message::kAnyCount), PublicVM::Message::kReceiverGone);
    EXPECT_THROW(message.Deliver(false, PublicVM::ourNoValues), Exception);

    // Messages come from their own pool.
    unsigned int inUse = PublicVM::Message::GetPool().GetInUse();
    auto* pooled = new PublicVM::Message(myReceiver, "two");
    // Compared with the count taken just before, so blocks already in use do not matter.
    EXPECT_EQ(PublicVM::Message::GetPool().GetInUse(), inUse + 1);
    delete pooled;
    EXPECT_EQ(PublicVM::Message::GetPool().GetInUse(), inUse);
}

// Running text in the current globals reports nothing of an exception that ends it: it hands the
// text to its caller. A machine that runs the text reports it, once.
TEST_F(MessageTest, AnExceptionEndingTextIsReportedByTheMachineThatRanIt)
{
    // Counts trace lines that contain the text, not occurrences: each comparison adds 0 or 1.
    auto count = [this](const std::string& text)
    {
        int found = 0;
        for (const TraceRecorder::Line& line : myTraces.myLines)
            found += line.myText.find(text) != std::string::npos;
        return found;
    };
    // Makes the receiver's globals current, so that both the registration and the DoString calls
    // below use them.
    VM::PushActive(myReceiver);
    VM::RegisterFunction(
        "Throw", [](lua_State*) -> int { ThrowException("thrown %d", 4); }, "");
    myTraces.Clear();
    std::string exception;
    // Compared again after PopActive, so neither the two failed runs nor the pop may leave
    // anything on the stack.
    int top = lua_gettop(VM::ourState);
    EXPECT_FALSE(VM::DoString("Throw()", &exception));
    EXPECT_FALSE(VM::DoString("Throw()"));
    VM::PopActive();
    EXPECT_EQ(lua_gettop(VM::ourState), top);
    EXPECT_NE(exception.find("thrown 4"), std::string::npos) << exception;
    EXPECT_EQ(count("thrown 4"), 0) << myTraces.Errors();

    // Throw was registered in the receiver's globals, so it is still found here after the pop.
    EXPECT_FALSE(myReceiver->ExecuteString("Throw()"));
    EXPECT_EQ(count("VM: Error executing script: "), 1) << myTraces.Errors();
    EXPECT_TRUE(myTraces.Has("thrown 4"));
    EXPECT_EQ(Eval(myReceiver, "1 + 1"), "2");
}

// A native function that fails with an engine exception inside call with "x" ends as a script
// error does: the handler gets the message, call gives nil and the script goes on. Without "x" the
// exception still ends the text.
TEST_F(MessageTest, CallWithXCatchesAnEngineExceptionOfTheFunctionItCalls)
{
    VM::PushActive(myReceiver);
    VM::RegisterFunction(
        "Throw", [](lua_State*) -> int { ThrowException("thrown %d", 5); }, "");
    VM::PopActive();
    ASSERT_TRUE(myReceiver->ExecuteString("heard = nil before = _ERRORMESSAGE\n"
                                          "got = call(Throw, {1, 2}, 'x', function(m) heard = m end)\n"
                                          "after = 'went on'\n"));
    EXPECT_EQ(Eval(myReceiver, "heard"), "thrown 5");
    EXPECT_EQ(Eval(myReceiver, "got"), "nil");
    EXPECT_EQ(Eval(myReceiver, "after"), "went on");
    EXPECT_EQ(Eval(myReceiver, "tostring(before == _ERRORMESSAGE)"), "1") << "the handler is put back";
    myTraces.Clear();
    // The assignment after the call must not run, so after keeps the text from the first script.
    EXPECT_FALSE(myReceiver->ExecuteString("call(Throw, {}, '', function(m) end) after = 'too far'"));
    EXPECT_TRUE(myTraces.Has("thrown 5")) << myTraces.Errors();
    EXPECT_EQ(Eval(myReceiver, "after"), "went on");
}

TEST_F(MessageTest, AnExceptionInTheCalledFunctionIsTracedAndUnwound)
{
    VM::PushActive(myReceiver);
    VM::RegisterFunction(
        "Throw", [](lua_State*) -> int { ThrowException("thrown %d", 3); }, "");
    VM::PopActive();
    ASSERT_TRUE(myReceiver->ExecuteString("function throws() Throw() end"));
    PublicVM::Message message(myReceiver, "throws");
    ASSERT_EQ(message.SetArguments(0, PublicVM::Message::kAnyCount), PublicVM::Message::kReady);
    // Taken between capture and delivery, so the comparison covers what Deliver itself leaves on
    // the stack.
    int top = lua_gettop(VM::ourState);
    // The exception does not leave Deliver; it is traced and turned into a false result.
    EXPECT_FALSE(message.Deliver(false, PublicVM::ourNoValues));
    EXPECT_EQ(lua_gettop(VM::ourState), top);
    EXPECT_EQ(VM::GetActiveLevel(), 0);
    EXPECT_TRUE(myTraces.Has(". Error executing script: thrown 3")) << myTraces.Errors();
    // The report names the handler and where in its script the native call was.
    EXPECT_TRUE(myTraces.Has("thrown 3 (")) << myTraces.Errors();
    EXPECT_TRUE(myTraces.Has(", line 1) in throws")) << myTraces.Errors();
    // The state is still usable.
    EXPECT_EQ(Eval(myReceiver, "1 + 1"), "2");
}
