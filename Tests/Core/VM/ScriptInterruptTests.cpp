// Time limits on scripts: a loop, a recursion or a pattern match past its limit ends with the
// limit's message however it catches errors, limits nest with the innermost in force, and
// without a limit nothing is stopped.
#include "Core/VM/ScriptInterrupt.h"
#include "VMTestSupport.h"

#include <cstdlib>

namespace
{
using ScriptInterrupt::TimeLimit;

class ScriptInterruptTest : public VMTest
{
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        myVM = NewVM();
    }
    void TearDown() override
    {
        myVM.Reset();
        VMTest::TearDown();
    }
    bool Runs(const std::string& text)
    {
        myTraces.Clear();
        return myVM->ExecuteString(text);
    }
    GCPtr<PublicVM> myVM;
};

TEST_F(ScriptInterruptTest, ALoopPastItsLimitEndsWithTheLimitsMessage)
{
    {
        TimeLimit limit(0.05, "outer limit");
        {
            TimeLimit inner(0.05, "inner limit");
            EXPECT_FALSE(
                Runs("while 1 do call(function() while 1 do end end, {}, 'x', function(m) end) end"));
            EXPECT_NE(myTraces.Errors().find("inner limit"), std::string::npos) << myTraces.Errors();
            EXPECT_TRUE(inner.HasExpired());
        }
        EXPECT_FALSE(limit.HasExpired());
        EXPECT_FALSE(Runs("repeat until nil == 1"));
        EXPECT_NE(myTraces.Errors().find("outer limit"), std::string::npos) << myTraces.Errors();
    }
    EXPECT_TRUE(Runs("n = 0 for i = 1, 200000 do n = n + 1 end")) << "no limit, no stop";
    EXPECT_EQ(Eval(myVM, "n"), "200000");
}
// Recursions turn no loop, and a pattern match runs in native code: both are stopped as loops are.
TEST_F(ScriptInterruptTest, RecursionsAndPatternMatchesPastTheLimitEnd)
{
    const char* const cases[] = {
        "function f(n) if n > 0 then f(n - 1) f(n - 1) end end f(40)",
        "function f(n) if n > 0 then String.gsub('ab', '.', function(c) f(%n - 1) end) end end f(40)",
        "String.strfind(String.strrep('a', 20000), '.-.-b')",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        TimeLimit limit(0.001, "the limit");
        EXPECT_FALSE(Runs(text));
        EXPECT_NE(myTraces.Errors().find("the limit"), std::string::npos) << myTraces.Errors();
        EXPECT_TRUE(limit.HasExpired());
    }
}
// A match that looks at the limit as it goes still ends with its answer when it ends in time.
TEST_F(ScriptInterruptTest, AMatchWithinItsLimitEndsWithItsAnswer)
{
    TimeLimit limit(600, "the limit");
    EXPECT_TRUE(Runs("s = String.strrep('<abcdefghi', 4000)\n"
                     "a = String.strfind(s, '<.->')\n"
                     "b, c = String.strfind(s .. '>', '<(.-)>')"))
        << myTraces.Errors();
    EXPECT_EQ(Eval(myVM, "a"), "nil");
    EXPECT_EQ(Eval(myVM, "b .. ' ' .. c"), "1 40001");
    EXPECT_FALSE(limit.HasExpired());
}
// The engine's stop ends a loop whose protected calls catch it. The stopped call's handler runs
// once and to its end, script calls and all, and the stop comes at the loop's next turn. (A
// handler stopped at its own first call was called again for that stop, one level deeper each
// time, until the stack ran out.) The stop holds for the rest of the process: a child of its own.
TEST_F(ScriptInterruptTest, TheEnginesStopLetsARunningErrorHandlerFinish)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VM::PushActive(myVM);
            VM::RegisterFunction(
                "StopTheEngine",
                [](lua_State*) -> int
                {
                    ScriptInterrupt::RequestEngineStop();
                    return 0;
                },
                "");
            VM::PopActive();
            bool ran = Runs(
                "handled = 0\n"
                "function count() handled = handled + 1 end\n"
                "while 1 do\n"
                "  call(function() StopTheEngine() while 1 do end end, {}, 'x', function(m) count() end)\n"
                "end");
            std::exit(!ran && GlobalText(myVM, "handled") == "1" ? 0 : 10);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
