// An engine type as a script value type: pushed, printed, compared, cloned into another VM and
// collected through its pool.
#include "VMTestSupport.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/ScriptValueHelpers.h"
#include "Core/VM/UserDataTypeHandler.h"

#include <list>

namespace
{
// A plain value type. The defaulted comparison goes member by member, so (1, 2) equals another (1,
// 2) but not (1, 3).
struct Probe
{
    double myX = 0;
    double myY = 0;
    bool operator==(const Probe& other) const = default;
};

// Counts the engine objects alive, so a test can see a value's release.
struct Tracked : GCObject
{
    // Counting happens in this constructor and the destructor, so the number stays right as long
    // as objects are shared through GCPtr and not copied.
    Tracked() { ourAlive++; }
    ~Tracked() override { ourAlive--; }
    static inline int ourAlive = 0;
};
} // namespace

// These names are what type() returns in a script, and they appear in the pool names. A GCPtr
// wraps the name of its target, giving "class GCPtr<class Tracked>".
WENDAX_SCRIPT_TYPE_NAME(Probe, "class Probe")
WENDAX_SCRIPT_TYPE_NAME(Tracked, "class Tracked")

namespace
{
using ProbeType = UserDataTypeHandler<Probe>;
using TrackedType = UserDataTypeHandler<GCPtr<Tracked>>;

// With %g whole numbers lose their decimals, so 3 and 4 give "probe 3 4". Each number takes at
// most 13 characters, which makes 34 with the words and the final zero, well within 64.
std::string ProbeText(const Probe& probe)
{
    char text[64];
    std::snprintf(text, sizeof(text), "probe %g %g", probe.myX, probe.myY);
    return text;
}

// Writes one entry per coordinate, prefixed with the variable's name: a global called spot yields
// spot.x and spot.y. True reports that the value could be exported.
bool ProbeExport(const Probe& probe, const std::string& name, std::map<std::string, double>& out)
{
    out[name + ".x"] = probe.myX;
    out[name + ".y"] = probe.myY;
    return true;
}

// Puts the test functions into a script table called Probe. The functions are static because Lua
// calls them with nothing but the state; results are pushed and their number is returned.
class ProbeHandler : public ScriptHandlerBase
{
public:
    const std::string& GetName() override
    {
        static const std::string ourName = "Probe";
        return ourName;
    }

    // Runs once for each VM the handler is added to, while the types keep the tag and pool of
    // their first registration. Tracked gets neither a text nor an export function, which the
    // printing and monitor tests depend on.
    void Register() override
    {
        ProbeType::Register(ProbeText, ProbeExport);
        TrackedType::Register();
        RegisterFunction("New", New);
        RegisterFunction("X", X);
        RegisterFunction("Sum", Sum);
        RegisterFunction("Track", Track);
        RegisterFunction("TypeCheck", ProbeType::TypeCheck);
        RegisterFunction("SetPoolSize", ProbeType::ScriptSetPoolSize);
        RegisterFunction("Tag", Tag);
        RegisterFunction("Number", Number);
    }

    static int New(lua_State* L)
    {
        Probe probe;
        // A missing argument reads as 0, so New() makes (0, 0) and New(5) makes (5, 0).
        probe.myX = lua_tonumber(L, 1);
        probe.myY = lua_tonumber(L, 2);
        ProbeType::Push(L, probe);
        return 1;
    }

    static int X(lua_State* L)
    {
        Probe* probe = nullptr;
        // The helper counts arguments from 0, unlike the Lua calls, but its message says "Invalid
        // argument 1." A wrong type raises a script error there, so the pointer is set once the
        // next line runs.
        ProbeType::GetArgument(L, 0, probe);
        lua_pushnumber(L, probe->myX);
        return 1;
    }

    // The sum of the x of every probe in a table argument; other entries are skipped.
    static int Sum(lua_State* L)
    {
        // The list holds copies, so adding them up does not touch the script's values.
        std::list<Probe> probes;
        ProbeType::GetTableArgument(L, 0, probes, true);
        double sum = 0;
        for (const Probe& probe : probes)
            sum += probe.myX;
        lua_pushnumber(L, sum);
        return 1;
    }

    static int Track(lua_State* L)
    {
        // The temporary GCPtr ends with this statement, which leaves the pushed value as the
        // owner. The object dies when the last block that shares it is collected.
        TrackedType::Push(L, GCPtr<Tracked>(new Tracked));
        return 1;
    }

    static int Tag(lua_State* L)
    {
        lua_pushnumber(L, GetArgumentTag(L, 0));
        return 1;
    }

    static int Number(lua_State* L)
    {
        // The start value of -1 tells a written 0 from an untouched variable: for a table argument
        // the helper stores 0.
        double value = -1;
        // A second argument from the script turns on strict checking, which refuses the string
        // '2.5' that is otherwise converted.
        GetNumberArgument(0, value, lua_gettop(L) > 1);
        lua_pushnumber(L, value);
        return 1;
    }
};

class UserDataTest : public VMTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it installs the configuration and hooks before a VM is
        // created.
        VMTest::SetUp();
        myA = NewVM();
        myB = NewVM();
        ASSERT_TRUE(myA->AddHandler(GCPtr<ScriptHandlerBase>(new ProbeHandler)));
        ASSERT_TRUE(myB->AddHandler(GCPtr<ScriptHandlerBase>(new ProbeHandler)));
    }
    void TearDown() override
    {
        // Both VMs must be released before the base TearDown, which expects the shared state to be
        // closed.
        myA.Reset();
        myB.Reset();
        VMTest::TearDown();
        // With the state closed no value is alive, so the pool can go back to its start.
        ProbeType::SetPoolSize(kUserDataInitialPoolBlocks);
    }

    GCPtr<PublicVM> myA;
    GCPtr<PublicVM> myB;
};
} // namespace

TEST_F(UserDataTest, OneTagAndOnePoolWhateverTheNumberOfVMs)
{
    int tag = ProbeType::ourTag;
    // User data tags are numbered above the built-in ones, so they cannot collide with a Lua type.
    EXPECT_GE(tag, NUM_TAGS);
    EXPECT_EQ(ProbeType::ourPool->GetReserveCount(), 128u);
    EXPECT_EQ(ProbeType::ourPool->GetName(), "VM::UserDataType class Probe id:" + std::to_string(tag));
    EXPECT_EQ(VM::UserDataTypeName(tag), "class Probe");
    EXPECT_EQ(VM::UserDataTypeName(TrackedType::ourTag), "class GCPtr<class Tracked>");
    // This type is registered without the help of ProbeHandler.
    EXPECT_EQ(VM::UserDataTypeName(UserDataTypeHandler<GCPtr<VM>>::ourTag), "class GCPtr<class VM>");
    GCPtr<PublicVM> third = NewVM();
    // Adding the handler to a third VM registers Probe again, which must neither hand out a new
    // tag nor grow the pool.
    third->AddHandler(GCPtr<ScriptHandlerBase>(new ProbeHandler));
    EXPECT_EQ(ProbeType::ourTag, tag);
    EXPECT_EQ(ProbeType::ourPool->GetReserveCount(), 128u);
}

TEST_F(UserDataTest, AValueIsPushedPrintedAndCompared)
{
    EXPECT_EQ(Eval(myA, "Probe.X(Probe.New(3, 4))"), "3");
    EXPECT_EQ(Eval(myA, "tostring(Probe.New(3, 4))"), "probe 3 4");
    EXPECT_EQ(Eval(myA, "String.Convert(Probe.New(1, 2))"), "probe 1 2");
    EXPECT_EQ(Eval(myA, "type(Probe.New())"), "class Probe");
    EXPECT_EQ(Eval(myA, "type({})"), "table");
    // False is a type of its own in this Lua, so type() does not answer "boolean". True shows up
    // as the number 1.
    EXPECT_EQ(Eval(myA, "type(false)"), "false");
    // The == operator compares identity, and two calls to New make two blocks. Equals compares the
    // contents and also descends into tables.
    EXPECT_EQ(Eval(myA, "Probe.New(1, 2) == Probe.New(1, 2)"), "false");
    EXPECT_EQ(Eval(myA, "Equals(Probe.New(1, 2), Probe.New(1, 2))"), "1");
    EXPECT_EQ(Eval(myA, "Equals(Probe.New(1, 2), Probe.New(1, 3))"), "false");
    EXPECT_EQ(Eval(myA, "Equals({ p = Probe.New(1, 2) }, { p = Probe.New(1, 2) })"), "1");
    EXPECT_EQ(Eval(myA, "Probe.Sum({ Probe.New(1), 5, 'x', Probe.New(2), Probe.Track() })"), "3");
    EXPECT_EQ(Eval(myA, "Probe.Tag(Probe.New())"), std::to_string(ProbeType::ourTag));
    EXPECT_EQ(Eval(myA, "Probe.Tag('x')"), std::to_string(LUA_TSTRING));
    // A type without a text function prints its block's address.
    std::string text = Eval(myA, "tostring(Probe.Track())");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("unprintable 0x", 0), 0u) << text;

    EXPECT_FALSE(myA->ExecuteString("Probe.X(5)"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
    myTraces.Clear();
    // User data of another type is refused just like a plain number.
    EXPECT_FALSE(myA->ExecuteString("Probe.X(Probe.Track())"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
}

TEST_F(UserDataTest, TypeCheckAndPoolSize)
{
    // A case has either a result or an error. A null result means that the call must fail with the
    // given message.
    struct Case
    {
        const char* call;
        const char* result;
        const char* error;
    };
    // The second argument of TypeCheck picks what a mismatch does: 1 returns false, a string
    // becomes the error message, 2 or nothing raises the standard error, and a table is itself an
    // invalid argument.
    const Case cases[] = {
        {"Probe.TypeCheck(Probe.New())", "1", nullptr},
        {"Probe.TypeCheck(Probe.New(), 2)", "1", nullptr},
        {"Probe.TypeCheck(5, 1)", "false", nullptr},
        {"Probe.TypeCheck(5)", nullptr, "Argument did not type check and validate."},
        {"Probe.TypeCheck(5, 'wanted a probe')", nullptr, "Argument did not type check: wanted a probe"},
        {"Probe.TypeCheck(5, 2)", nullptr, "Argument did not type check and validate."},
        {"Probe.TypeCheck(5, {})", nullptr, "Invalid argument 2."},
        {"Probe.SetPoolSize(-1)", "128", nullptr},
        {"Probe.SetPoolSize('x')", nullptr, "Invalid argument 1."},
        {"Probe.SetPoolSize()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        myTraces.Clear();
        std::string result = Eval(myA, c.call);
        if (c.result)
            EXPECT_EQ(result, c.result);
        else
            EXPECT_NE(myTraces.Errors().find(c.error), std::string::npos) << myTraces.Errors();
    }
    // With 0 a mismatch ends the script quietly. The run counts as successful, yet the assignment
    // after the call is not reached.
    EXPECT_TRUE(myA->ExecuteString("Probe.TypeCheck(5, 0) reached = 1"));
    EXPECT_EQ(GlobalText(myA, "reached"), "nil");

    int total = VM::GetUserDataPoolSize();
    // Growing from 128 to 300 adds 172 blocks, and the total over all user data pools rises by the
    // same amount.
    EXPECT_EQ(Eval(myA, "Probe.SetPoolSize(300)"), "300");
    EXPECT_EQ(VM::GetUserDataPoolSize(), total + 172);
    // While values are alive the pool only grows.
    ASSERT_TRUE(myA->ExecuteString("alive = Probe.New()"));
    EXPECT_EQ(Eval(myA, "Probe.SetPoolSize(10)"), "300");
    EXPECT_EQ(VM::GetUserDataPoolSize(), total + 172);
    // The global SetPoolSize is not the Probe one: it answers 128 while the Probe pool stands at
    // 300.
    EXPECT_EQ(Eval(myA, "SetPoolSize(-1)"), "128");
}

TEST_F(UserDataTest, AValueIsClonedIntoAnotherVMAndCollectedThroughItsPool)
{
    unsigned int inUse = ProbeType::ourPool->GetInUse();
    ASSERT_TRUE(myB->ExecuteString("function take(p, t) got = p held = t return Probe.X(p) end"));
    ASSERT_TRUE(myA->ExecuteString("p = Probe.New(7, 8) t = Probe.Track()"));
    EXPECT_EQ(Tracked::ourAlive, 1);

    lua_State* L = VM::ourState;
    {
        // The inner block ends the message and its results before the counts below are taken, so
        // they hold no values or VMs by then.
        PublicVM::Message message(myB, "take");
        message.SetSender(myA);
        // The globals are read from the active VM, so the sender has to be active while its p and
        // t are pushed.
        VM::PushActive(myA);
        int top = lua_gettop(L);
        lua_getglobal(L, "p");
        lua_getglobal(L, "t");
        // The arguments are whatever lies above the remembered top, here exactly two.
        ASSERT_EQ(message.SetArguments(top, PublicVM::Message::kExactCount), PublicVM::Message::kReady);
        // Puts the stack back before the VM is deactivated and the message delivered.
        lua_settop(L, top);
        VM::PopActive();
        std::vector<ScriptValue> results;
        ASSERT_TRUE(message.Deliver(true, results));
        EXPECT_EQ(nvalue(&results.at(0).GetValue()), 7);
    }

    // The receiver holds a copy in a block of its own; the engine object is shared.
    EXPECT_EQ(Eval(myB, "tostring(got)"), "probe 7 8");
    EXPECT_EQ(Eval(myB, "Equals(got, got)"), "1");
    TObject mine = CoreRawGetString(L, myA->GetGlobals(), "p");
    TObject theirs = CoreRawGetString(L, myB->GetGlobals(), "got");
    EXPECT_NE(CoreUserDataPointer(mine), CoreUserDataPointer(theirs));
    EXPECT_EQ(Tracked::ourAlive, 1);
    // The original and the copy take a block each. Temporaries that are not collected yet may add
    // more, so this is a lower bound.
    EXPECT_GE(ProbeType::ourPool->GetInUse(), inUse + 2);

    // From here on the two values fetched above point into a closed state and must not be used.
    myA.Reset();
    myB.Reset();
    // The last globals table closed the state: every datum went back to its pool, and the
    // engine object its blocks shared was released.
    EXPECT_EQ(VM::ourState, nullptr);
    EXPECT_EQ(ProbeType::ourPool->GetInUse(), inUse);
    EXPECT_EQ(TrackedType::ourPool->GetInUse(), 0u);
    EXPECT_EQ(Tracked::ourAlive, 0);
}

TEST_F(UserDataTest, NumberArgumentsAndPlainValues)
{
    EXPECT_EQ(Eval(myA, "Probe.Number(2.5)"), "2.5");
    EXPECT_EQ(Eval(myA, "Probe.Number('2.5')"), "2.5");
    EXPECT_EQ(Eval(myA, "Probe.Number({})"), "0");
    EXPECT_FALSE(myA->ExecuteString("Probe.Number('2.5', 1)"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
    myTraces.Clear();
    // A missing argument is an error even without strict checking, unlike a table.
    EXPECT_FALSE(myA->ExecuteString("Probe.Number()"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);

    lua_State* L = VM::ourState;
    int top = lua_gettop(L);
    bool no = false;
    // False is pushed as its own type and true as the number 1, so a script sees no boolean type.
    PushBool(L, &no);
    EXPECT_EQ(lua_type(L, -1), LUA_TFALSE);
    bool yes = true;
    PushBool(L, &yes);
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    // The string is 5 characters long with a zero after the second. PushString stops at that zero,
    // hence the length of 2.
    std::string text("ab\0cd", 5);
    PushString(L, &text);
    EXPECT_EQ(lua_strlen(L, -1), 2u);
    float f = 1.5f;
    PushFloat(L, &f);
    int i = 4;
    PushInt(L, &i);
    double d = 0.25;
    PushDouble(L, &d);
    // 0.25 + 4 + 1.5 = 5.75. All of them are exact in binary, so an exact comparison is fine.
    EXPECT_EQ(lua_tonumber(L, -1) + lua_tonumber(L, -2) + lua_tonumber(L, -3), 5.75);
    lua_settop(L, top);
}

TEST_F(UserDataTest, TheMonitorReadsAValueThroughItsExportFunction)
{
    ASSERT_TRUE(myA->ExecuteString("spot = Probe.New(1, 2) other = Probe.Track()"));
    std::map<std::string, double> values;
    ASSERT_TRUE(myA->LookupVariable("", "spot", values));
    EXPECT_EQ(values["spot.x"], 1);
    EXPECT_EQ(values["spot.y"], 2);
    values.clear();
    // Tracked was registered without an export function, so the lookup fails. The subscript below
    // adds a 0 if the entry is missing, so it only rules out a stray number.
    EXPECT_FALSE(myA->LookupVariable("", "other", values));
    EXPECT_EQ(values["other"], 0);
}

TEST_F(UserDataTest, CollectionStepsFreeWhatNoGlobalHolds)
{
    // Every step sweeps the whole user-data table and finalizes what it found.
    VM::SetGC(1, 1, 1);
    ASSERT_TRUE(myA->ExecuteString("kept = Probe.Track() held = { p = Probe.New(5) }"));
    // The locals are garbage once the chunk ends, but nothing is freed until a collection step
    // runs. That is why both Tracked objects still count.
    ASSERT_TRUE(myA->ExecuteString("local t = Probe.Track() local p = Probe.New(6)"));
    EXPECT_EQ(Tracked::ourAlive, 2);
    unsigned int probes = ProbeType::ourPool->GetInUse();
    for (int i = 0; i < 3; i++)
        VM::CollectGarbage(false);
    EXPECT_EQ(Tracked::ourAlive, 1);
    // Of the two probes just the local one goes. The other is reachable through the global table
    // held.
    EXPECT_EQ(ProbeType::ourPool->GetInUse(), probes - 1);
    EXPECT_EQ(Eval(myA, "tostring(held.p)"), "probe 5 0");
    EXPECT_GE(VM::GetGCTime(), 0.0);
    VM::ResetGCTime();
    EXPECT_EQ(VM::GetGCTime(), 0.0);

    // Clearing the global lets the next steps take it.
    ASSERT_TRUE(myA->ExecuteString("kept = nil held = nil"));
    for (int i = 0; i < 3; i++)
        VM::CollectGarbage(false);
    EXPECT_EQ(Tracked::ourAlive, 0);
    // The step sizes are shared by all VMs, so the extreme setting must not carry over into later
    // tests.
    VM::SetGC(20, 20, 20);
}
