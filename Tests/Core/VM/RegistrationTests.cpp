// Libraries registering nested names, argument checks and the script error reports.
#include "VMTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptHandlerBase.h"

namespace
{
// FrameHandler adds 1 and OtherUIHandler adds 100, so the value tells which Register ran: 1 means
// the second handler was never asked, 101 would mean it was.
int ourRegistrations = 0;

// A stand-in for a component with a sub-namespace, as the user interface has.
class FrameHandler : public ScriptHandlerBase
{
public:
    const std::string& GetName() override
    {
        static const std::string ourName = "UI";
        return ourName;
    }

    // The third argument names a table below the handler's own name: Create becomes
    // UI.SingleFrame.Create, while Count, without one, becomes UI.Count.
    void Register() override
    {
        ourRegistrations++;
        RegisterFunction("Create", Create, "SingleFrame");
        RegisterFunction("Count", Count);
    }

    // Create(name, width): exactly two arguments, a string and a number.
    static int Create(lua_State* L)
    {
        // The count comes first, so a missing argument is reported as a wrong number of arguments
        // and not as a wrong type.
        CheckArgCount(2);
        // Compares the actual type, so a number is refused here even though Lua would convert it
        // to a string.
        if (lua_type(L, 1) != LUA_TSTRING)
            ScriptError(kInvalidArgument, 1);
        if (lua_type(L, 2) != LUA_TNUMBER)
            ScriptError(kInvalidArgument, 2);
        // Doubling shows that the argument arrived and the result came back: 21 gives 42.
        lua_pushnumber(L, lua_tonumber(L, 2) * 2);
        return 1;
    }

    static int Count(lua_State* L)
    {
        static const int kCounts[] = {2, 3};
        // The check returns the count it accepted, so UI.Count(1, 2, 3) gives 3. The 2 is the
        // length of kCounts.
        lua_pushnumber(L, CheckArgCountOneOf(kCounts, 2));
        return 1;
    }
};

// Inherits the name UI, so it collides with FrameHandler when both are added to one VM.
class OtherUIHandler : public FrameHandler
{
public:
    void Register() override { ourRegistrations += 100; }
};

int AtLeastOne(lua_State* L)
{
    lua_pushnumber(L, CheckArgCountAtLeast(1));
    return 1;
}

int Bail(lua_State*)
{
    // Does not return, which is why no result count follows; the same goes for ScriptError in
    // LongError.
    ScriptBail();
}

int LongError(lua_State*)
{
    ScriptError("%s", std::string(3000, 'x').c_str());
}

class RegistrationTest : public VMTest
{
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        ourRegistrations = 0;
        myVM = NewVM();
        ASSERT_TRUE(myVM->AddHandler(GCPtr<ScriptHandlerBase>(new FrameHandler)));
        // The functions go into the globals of the active VM, so myVM has to be active while they
        // are registered.
        VM::PushActive(myVM);
        VM::RegisterFunction("AtLeastOne", AtLeastOne, "");
        VM::RegisterFunction("Bail", Bail, "");
        VM::RegisterFunction("LongError", LongError, "");
        VM::PopActive();
        // Tests compare reports from their first character, so each starts with no traces.
        myTraces.Clear();
    }

    void TearDown() override
    {
        myVM.Reset();
        VMTest::TearDown();
    }

    GCPtr<PublicVM> myVM;
};
} // namespace

TEST_F(RegistrationTest, NestedNamesAreCallable)
{
    EXPECT_EQ(ourRegistrations, 1);
    EXPECT_EQ(Eval(myVM, "UI.SingleFrame.Create('main', 21)"), "42");
    EXPECT_EQ(Eval(myVM, "type(UI.Count)"), "function");
    EXPECT_EQ(Eval(myVM, "type(UI.SingleFrame)"), "table");
    // The master and other VMs do not see the library.
    GCPtr<PublicVM> other = NewVM();
    EXPECT_EQ(Eval(other, "UI"), "nil");
    // A second handler of the same prefix is refused without registering.
    EXPECT_FALSE(myVM->AddHandler(GCPtr<ScriptHandlerBase>(new OtherUIHandler)));
    // Still 1 and not 101: the refusal came before the second handler's Register could run.
    EXPECT_EQ(ourRegistrations, 1);
    EXPECT_EQ(myVM->GetHandlers().size(), 1u);
    EXPECT_NE(std::find(VM::GetNamespaceNames().begin(), VM::GetNamespaceNames().end(), "UI"),
              VM::GetNamespaceNames().end());
}

TEST_F(RegistrationTest, ABadCallRaisesTheExactMessageWithWhereItHappened)
{
    struct Case
    {
        const char* call;
        const char* message;
    };
    // The texts must match to the character. The list of allowed counts puts a comma and a space
    // after each number, hence the two spaces before "expected".
    const Case cases[] = {
        {"UI.SingleFrame.Create('a')", "Invalid number of arguments, 2 expected, 1 got."},
        {"UI.SingleFrame.Create('a', 1, 2)", "Invalid number of arguments, 2 expected, 3 got."},
        {"UI.SingleFrame.Create(1, 2)", "Invalid argument 1."},
        {"UI.SingleFrame.Create('a', 'b')", "Invalid argument 2."},
        {"UI.Count(1)", "Invalid number of arguments, 2, 3,  expected, 1 got"},
        {"AtLeastOne()", "Invalid number of arguments, 1 or more expected, 0 got."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        std::string text =
            "function Open()\n  local w = 1\n  return " + std::string(c.call) + "\nend\nOpen()\n";
        // The script is named after the case's index, so c has to be a reference into cases for
        // the subtraction to work. ExecuteFile then takes the name without its extension.
        WriteScript("ui/" + std::to_string(&c - cases) + ".ssx", text);
        myVM->AddSearchPath(Path("ui") + "/");
        myTraces.Clear();
        EXPECT_FALSE(myVM->ExecuteFile(std::to_string(&c - cases)));
        // Ends before the native function's name, which differs between the cases; the comparison
        // is on the prefix only.
        std::string expected = std::string("Sprock script error\n") + c.message + "\n" + Path("ui") + "/" +
                               std::to_string(&c - cases) +
                               ".ssx, line 3\nFunction name: Open\nC++ function: ";
        EXPECT_EQ(myTraces.Errors().rfind(expected, 0), 0u) << myTraces.Errors();
    }
    EXPECT_EQ(Eval(myVM, "UI.Count(1, 2, 3)"), "3");
}

TEST_F(RegistrationTest, ReportsOfStringsAndTopLevelCallsCarryWhatIsKnown)
{
    // Text run from a string has no file line; a native function called from a chunk's top
    // level has no function name of its caller.
    EXPECT_FALSE(myVM->ExecuteString("UI.SingleFrame.Create()"));
    // The line with the native function follows the message directly: neither a file nor a calling
    // function is named.
    EXPECT_EQ(myTraces.Errors().rfind("Sprock script error\nInvalid number of arguments, 2 expected, 0 got.\n"
                                      "C++ function: Create\nReceiving VM: ",
                                      0),
              0u)
        << myTraces.Errors();
    // The same call from a file adds the path and line, but still no function name, as it stands
    // at the top level.
    WriteScript("top.ssx", "UI.SingleFrame.Create()\n");
    myVM->AddSearchPath(Folder().string() + "/");
    myTraces.Clear();
    EXPECT_FALSE(myVM->ExecuteFile("top"));
    EXPECT_NE(myTraces.Errors().find(Path("top.ssx") + ", line 1\nC++ function: Create\n"), std::string::npos)
        << myTraces.Errors();
    EXPECT_EQ(myTraces.Errors().find("Function name"), std::string::npos);
}

TEST_F(RegistrationTest, ABailEndsTheCallWithoutAReport)
{
    // True even though the text stopped at Bail: a bail is not a failure, but the assignment after
    // it does not run.
    EXPECT_TRUE(myVM->ExecuteString("before = 1; Bail(); after = 1"));
    EXPECT_EQ(GlobalText(myVM, "before"), "1");
    EXPECT_EQ(GlobalText(myVM, "after"), "nil");
    EXPECT_EQ(myTraces.Errors(), "");
    EXPECT_FALSE(VM::ourErrorFlag);
}

TEST_F(RegistrationTest, LongMessagesAreCut)
{
    EXPECT_FALSE(myVM->ExecuteString("LongError()"));
    std::string errors = myTraces.Errors();
    std::string prefix = "Sprock script error\n";
    ASSERT_EQ(errors.rfind(prefix, 0), 0u);
    // Measures the line after the heading: of the 3000 characters, 1023 are left.
    EXPECT_EQ(errors.find('\n', prefix.size()) - prefix.size(), 1023u);
}

TEST_F(RegistrationTest, ANamespaceClashesWithAValueThatIsNoTable)
{
    ASSERT_TRUE(myVM->ExecuteString("X = 5"));
    VM::PushActive(myVM);
    // Remembers which table is the globals, to show that the failed registration leaves the same
    // one in force.
    TObject before = CoreGetGlobals(VM::ourState);
    // Outside a script the error becomes an exception instead of ending the program.
    EXPECT_THROW(VM::RegisterFunction("F", AtLeastOne, "X.Y"), Exception);
    EXPECT_EQ(CoreIdentity(CoreGetGlobals(VM::ourState)), CoreIdentity(before));
    VM::PopActive();

    class ClashingHandler : public FrameHandler
    {
    public:
        const std::string& GetName() override
        {
            static const std::string ourName = "X";
            return ourName;
        }
    };
    // Adding a handler fails on the same clash, because the number X stands where the handler's
    // table would go. The checks after it show that the VM is no longer active and the error flag
    // is clear.
    EXPECT_THROW(myVM->AddHandler(GCPtr<ScriptHandlerBase>(new ClashingHandler)), Exception);
    EXPECT_NE(
        myTraces.Errors().find("Error registering namespace X, name already exists but not as a namespace."),
        std::string::npos)
        << myTraces.Errors();
    EXPECT_EQ(VM::GetActiveLevel(), 0);
    EXPECT_FALSE(VM::ourErrorFlag);
}

TEST_F(RegistrationTest, TableHelpers)
{
    VM::PushActive(myVM);
    lua_State* L = VM::ourState;
    VM::RegisterFunction("F", AtLeastOne, "A.B.C");
    VM::RegisterFunction("G", AtLeastOne, "A.B.C");
    // Registers G again with a function that behaves differently: AtLeastOne without arguments
    // would fail, while Bail lets the text succeed.
    VM::RegisterFunction("G", Bail, "A.B.C");
    VM::DeclareNamespace("D.E");
    VM::PopActive();
    EXPECT_EQ(Eval(myVM, "A.B.C.F(1, 2)"), "2");
    EXPECT_EQ(Eval(myVM, "type(D.E)"), "table");
    EXPECT_TRUE(myVM->ExecuteString("A.B.C.G()")); // the second registration replaced the first

    TObject a;
    ASSERT_TRUE(myVM->GetNamespaceTable("A", a));
    // A failed lookup leaves the output value alone, so a still holds the table found for "A".
    EXPECT_FALSE(myVM->GetNamespaceTable("Missing", a));
    EXPECT_EQ(ttype(&a), LUA_TTABLE);
    ASSERT_TRUE(myVM->ExecuteString("t = { f = 1 }"));
    // RenameGlobal works on the table on top of the stack, so t is pushed for it and popped after
    // both calls.
    CorePushValue(L, CoreRawGetString(L, myVM->GetGlobals(), "t"));
    EXPECT_TRUE(VM::RenameGlobal("f", "g"));
    // f has already become g, so there is nothing to rename, and h is not created.
    EXPECT_FALSE(VM::RenameGlobal("f", "h"));
    lua_pop(L, 1);
    EXPECT_EQ(Eval(myVM, "t.f"), "nil");
    EXPECT_EQ(Eval(myVM, "t.g"), "1");
    EXPECT_EQ(Eval(myVM, "t.h"), "nil");

    // Takes the table as a value, so unlike the renaming it needs nothing on the stack.
    VM::RemoveField(CoreRawGetString(L, myVM->GetGlobals(), "t"), "g");
    EXPECT_EQ(Eval(myVM, "t.g"), "nil");
    TObject number;
    setnvalue(&number, 3);
    EXPECT_EQ(VM::TagOf(number), LUA_TNUMBER);
}

TEST_F(RegistrationTest, AnErrorWithNoVMActiveGetsTheBasicReport)
{
    // The master's own globals carry the hook; with nothing active the basic report runs.
    lua_State* L = VM::ourState;
    lua_pushcfunction(L, [](lua_State*) -> int { ScriptError("nobody runs %d", 7); });
    // lua_call reports failure through a nonzero result; the error does not leave it as an
    // exception.
    EXPECT_NE(lua_call(L, 0, 0), 0);
    EXPECT_EQ(myTraces.Errors().rfind("Sprock basic script error\nnobody runs 7", 0), 0u)
        << myTraces.Errors();
    EXPECT_TRUE(VM::ourErrorFlag);
    // The flag is static and stays set after this report, so it is cleared by hand to keep it out
    // of later tests.
    VM::ourErrorFlag = false;
}
