// The plain globals: running scripts in fresh VMs, tracing and the fatal-error text.
#include "VMTestSupport.h"

#include <algorithm>

namespace
{
// Checks the global script functions from outside: each test runs short scripts in a VM and
// compares returned text, recorded traces or the texts shown in the fatal-error dialog. SetUp
// writes two scripts into the test folder and makes that folder a search path, so Execute finds
// them by relative name. Eval gives a result as text, with `<error>` for a script that fails,
// while ExecuteString only tells success from failure. Traces pile up within a test and are
// cleared where an earlier message could satisfy a later search.
class BasicFunctionTest : public VMTest
{
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        // main(2, 3) gives 5, while main(2) leaves b nil and fails in the addition. The assignment
        // to leaked shows whether a global set by the file reaches the VM that called Execute.
        WriteScript("scripts/tool.ssx", "function main(a, b) return a + b end\nleaked = 1\n");
        WriteScript("scripts/noisy.ssx", "function main() Trace('inside %', 1) return 'done' end\n");
        myVM = NewVM();
        myVM->AddSearchPath(Folder().string() + "/");
    }
    void TearDown() override
    {
        myVM.Reset();
        VMTest::TearDown();
    }

    std::vector<std::string> ScriptTraces() const
    {
        std::vector<std::string> lines;
        for (const TraceRecorder::Line& line : myTraces.myLines)
        {
            // Other recorded lines are left out, so tests can count exactly what scripts traced.
            // The channel text goes in front: Trace('plain') becomes `[ sprock ] plain` with a
            // newline.
            if (line.myChannels.Contains("sprock"))
                lines.push_back(line.myChannels.ToString() + " " + line.myText);
        }
        return lines;
    }

    GCPtr<PublicVM> myVM;
};
} // namespace

TEST_F(BasicFunctionTest, ExecuteRunsAFileInANewVMAndReturnsWhatItsMainReturns)
{
    EXPECT_EQ(Eval(myVM, "Execute('scripts/tool', 2, 3)"), "5");
    EXPECT_EQ(Eval(myVM, "leaked"), "nil");
    // Checked before the failing call below, so the arithmetic error found later can only come
    // from that call.
    EXPECT_EQ(myTraces.Errors(), "");
    // A main that fails is reported by the new VM and returns nothing.
    EXPECT_EQ(Eval(myVM, "Execute('scripts/tool', 2)"), "nil");
    EXPECT_NE(myTraces.Errors().find("attempt to perform arithmetic"), std::string::npos)
        << myTraces.Errors();
    // A missing file is traced; there is no main to call.
    myTraces.Clear();
    EXPECT_EQ(Eval(myVM, "Execute('scripts/missing', 2)"), "nil");
    EXPECT_TRUE(myTraces.Has("VM::Error executing file scripts/missing.ssx, file does not exist."));
    // The new VM inherits the search paths, so scripts can run scripts.
    WriteScript("scripts/outer.ssx", "function main(x) return Execute('scripts/tool', x, 10) end");
    EXPECT_EQ(Eval(myVM, "Execute('scripts/outer', 1)"), "11");
    EXPECT_EQ(Eval(myVM, "Execute('scripts/noisy')"), "done");
}

TEST_F(BasicFunctionTest, ExecuteRefusesPathsOutsideTheScriptFolders)
{
    struct Case
    {
        const char* name;  // as a script expression
        const char* shown; // the path the message shows
    };
    // The shown path has .ssx appended, so a bare `..` turns into `...ssx`. The rows cover a
    // leading slash, a backslash, a step up in the middle, a drive letter and a lone step up.
    const Case cases[] = {
        {"'/etc/passwd'", "/etc/passwd.ssx"},
        {"String.strchar(92) .. 'server'", "\\server.ssx"},
        {"'scripts/../../secret'", "scripts/../../secret.ssx"},
        {"'c:tool'", "c:tool.ssx"},
        {"'..'", "...ssx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        myTraces.Clear();
        EXPECT_FALSE(myVM->ExecuteString(std::string("r = Execute(") + c.name + ")"));
        std::string expected = "Invalid script path " + std::string(c.shown) +
                               ": \nScripts must be within script path or subdirectory.\n"
                               "Drive \\ and .. not permitted.";
        EXPECT_NE(myTraces.Errors().find(expected), std::string::npos) << myTraces.Errors();
    }
    EXPECT_FALSE(myVM->ExecuteString("Execute(5)"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
}

TEST_F(BasicFunctionTest, ExecuteStringTakesSourceOnly)
{
    // The arguments after the source go to the main it defines, so 21 comes back as 42. Source
    // without a main gives nil.
    EXPECT_EQ(Eval(myVM, "ExecuteString('function main(a) return a * 2 end', 21)"), "42");
    EXPECT_EQ(Eval(myVM, "ExecuteString('x = 1')"), "nil");
    EXPECT_EQ(Eval(myVM, "x"), "nil");
    // Precompiled chunks never come from text.
    myTraces.Clear();
    // Escape followed by Lua is the signature that opens a precompiled Lua chunk; here it has to
    // end as a script error.
    EXPECT_FALSE(myVM->ExecuteString("\x1bLua\x40\x01\x04\x04\x04"));
    EXPECT_NE(myTraces.Errors().find("Sprock script error"), std::string::npos);
    EXPECT_EQ(Eval(myVM, "ExecuteString(String.strchar(27) .. 'Lua')"), "nil");
    EXPECT_EQ(Eval(myVM, "dostring(String.strchar(27) .. 'Lua')"), "<error>");
}

TEST_F(BasicFunctionTest, TraceFormatsItsArgumentsByType)
{
    struct Case
    {
        const char* call;
        const char* text;
    };
    // Each % takes the next argument and no letter after it has a meaning: the d of %d stays in
    // the text, and %% takes two arguments, giving 100xy. Numbers print with six decimals, and a %
    // with no argument left puts a marker in the text instead of raising an error.
    const Case cases[] = {
        {"Trace('%, %', 1)", "1.000000, ** TOO FEW ARGS**\n"},
        {"Trace('x=%d', 5)", "x=5.000000d\n"},
        {"Trace('plain')", "plain\n"},
        {"Trace('% % % % % %', 's', nil, false, {}, print, 2.5)",
         "s *nil* *false* *table* *function* 2.500000\n"},
        {"Trace('100%% sure', 'x', 'y')", "100xy sure\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        myTraces.Clear();
        ASSERT_TRUE(myVM->ExecuteString(c.call));
        ASSERT_EQ(ScriptTraces().size(), 1u);
        EXPECT_EQ(ScriptTraces()[0], std::string("[ sprock ] ") + c.text);
    }
    EXPECT_FALSE(myVM->ExecuteString("Trace()"));
    EXPECT_NE(myTraces.Errors().find("Invalid number of arguments, 1 or more expected, 0 got."),
              std::string::npos);
}

TEST_F(BasicFunctionTest, TraceAndErrorObeySprockTrace)
{
    struct Case
    {
        const char* description;
        void (*set)(TestConfigStore&);
        bool on;
    };
    // Of these values false and the number 0 switch the functions off; a text counts as on, even
    // `no`.
    const Case cases[] = {
        {"false",
         [](TestConfigStore& c) { c.SetVariable("sprock_trace", VariantMap::NonVariant<bool>(false)); },
         false},
        {"true",
         [](TestConfigStore& c) { c.SetVariable("sprock_trace", VariantMap::NonVariant<bool>(true)); }, true},
        {"0", [](TestConfigStore& c) { c.SetVariable("sprock_trace", VariantMap::NonVariant<double>(0)); },
         false},
        {"2", [](TestConfigStore& c) { c.SetVariable("sprock_trace", VariantMap::NonVariant<double>(2)); },
         true},
        {"text",
         [](TestConfigStore& c) { c.SetVariable("sprock_trace", VariantMap::NonVariant<std::string>("no")); },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        c.set(myConfig);
        myTraces.Clear();
        ourDialogTexts.clear();
        // Switched off, the functions return before they look at their arguments.
        EXPECT_EQ(myVM->ExecuteString("Trace('t %', 1) Error('e %', 2)"), true);
        // The result is the reverse of the setting: an empty call is an error only when the
        // functions are on.
        EXPECT_EQ(myVM->ExecuteString("Trace() Error()"), !c.on);
        // One line at most: it comes from the first Trace, as the empty one fails without adding a
        // line.
        EXPECT_EQ(ScriptTraces().size(), c.on ? 1u : 0u);
        EXPECT_EQ(std::count(ourDialogTexts.begin(), ourDialogTexts.end(), "e 2.000000"), c.on ? 1 : 0);
    }
    // Without a store to ask, tracing counts as on.
    Config::ourCurrentInterface = nullptr;
    myTraces.Clear();
    EXPECT_TRUE(myVM->ExecuteString("Trace('no store')"));
    EXPECT_EQ(ScriptTraces().size(), 1u);
}

TEST_F(BasicFunctionTest, ErrorShowsItsTextInTheFatalErrorDialog)
{
    ASSERT_TRUE(myVM->ExecuteString("Error('broken % at %', 'wheel', 3) after = 1"));
    ASSERT_EQ(ourDialogTexts.size(), 1u);
    EXPECT_EQ(ourDialogTexts[0], "broken wheel at 3.000000");
    // Error does not end the script, so the assignment after it still runs.
    EXPECT_EQ(GlobalText(myVM, "after"), "1");
}

TEST_F(BasicFunctionTest, ChannelsAndFiltersNeedTheAttributesType)
{
    EXPECT_FALSE(myVM->ExecuteString("FilterTrace(5)"));
    EXPECT_NE(myTraces.Errors().find("Data type not registered with VM."), std::string::npos);
    // Both calls are expected to give the same message, so the first must not answer for the
    // second.
    myTraces.Clear();
    EXPECT_FALSE(myVM->ExecuteString("Trace(5, 'x')"));
    EXPECT_NE(myTraces.Errors().find("Data type not registered with VM."), std::string::npos);
}

TEST_F(BasicFunctionTest, SetPoolSizeReservesVMHandles)
{
    EXPECT_EQ(Eval(myVM, "SetPoolSize(-1)"), "128");
    EXPECT_FALSE(myVM->ExecuteString("SetPoolSize('x')"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
}
