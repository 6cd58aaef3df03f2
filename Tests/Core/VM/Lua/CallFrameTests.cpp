// Calls between script functions, tail calls, calls through native functions, tag methods and
// hooks: whichever way a frame was entered, scripts and the debug interface must see the same
// frames: their lines in errors and walks up the stack, their locals, the results handed back,
// the hooks' events and the depth at which the stack runs out.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
// Walks up the stack from its caller, each level's current line (-1 for a native function).
#define FRAME_WALK                                                                                           \
    "function walk()\n"                                                                                      \
    " local lines, level = '', 2\n"                                                                          \
    " while Debug.getinfo(level, 'l') ~= nil do\n"                                                           \
    "  lines = lines .. Debug.getinfo(level, 'l').currentline .. ' '\n"                                      \
    "  level = level + 1\n"                                                                                  \
    " end\n"                                                                                                 \
    " return lines\n"                                                                                        \
    "end\n"

const ProgramCase kFrameCases[] = {
    // Errors raised deep in script frames name the line of the innermost one.
    {"ErrorInDeepFrame",
     "function f(n)\n if n == 0 then\n  local t = nil\n  return t.x\n end\n return f(n - 1) + 1\nend\nf(60)",
     "", "error: attempt to index local `t' (a nil value)\n  <test: line 4>\n"},
    {"ErrorInDeepTailCall",
     "function f(n)\n if n == 0 then error('bottom') end\n return f(n - 1)\nend\nf(60)", "",
     "error: bottom\n"},
    // The frames a walk up the stack meets, tail calls among them, each at its call's line.
    {"WalkThroughFrames",
     FRAME_WALK "function c()\n local s = walk()\n return s\nend\nfunction b() return c() end\n"
                "function a()\n local s = b()\n return s\nend\nprint(a())",
     "10 13 15 18 \n", ""},
    {"WalkThroughNativeCall",
     FRAME_WALK
     "function c() return walk() end\nfunction b()\n local s = call(c, {})\n return s\nend\nprint(b())",
     "9 -1 11 14 \n", ""},
    // The locals of a waiting caller, read and written from the function it called.
    {"LocalsOfWaitingCaller",
     "function inner()\n print(Debug.getlocal(2, 1))\n print(Debug.setlocal(2, 2, 99))\nend\n"
     "function outer(x)\n local y = 1\n inner()\n return x + y\nend\nprint(outer(5))",
     "x\t5\ny\n104\n", ""},
    // Results: one, none, several, all of them, and nils for those missing.
    {"ResultCounts",
     "function m() return 1, 2, 3 end\nfunction n() return m() end\nfunction z() end\n"
     "local a, b = n()\nlocal p, q = z()\nprint(n())\nprint((n()), a, b, p, q)\nprint(z())\n"
     "function v(...) return arg.n end\nprint(v(n()), v(z()), v(m(), m()))",
     "1\t2\t3\n1\t1\t2\tnil\tnil\n\n3\t0\t4\n", ""},
    {"TailCallResults",
     "function m(x) return x, x * 2 end\nfunction t(x) return m(x + 1) end\nfunction u(x) return t(x) end\n"
     "print(u(1))\nprint(u(1) + 1)\nlocal a = {u(2)}\nprint(getn(a))\nfunction w() return tostring(7) end\n"
     "print(w())",
     "2\t4\n3\n1\n7\n", ""},
    // Arguments missing become nil and extra ones are dropped, whichever way the call is made.
    {"ArgumentsMissingAndExtra",
     "function f(a, b, c) return a, b, c end\nfunction g(a) return f(a) end\nprint(f(1))\n"
     "print(f(1, 2, 3, 4))\nprint(g(5, 6))\nlocal o = {f = f}\nlocal x, y, z = o:f(7, 8, 9)\nprint(x == o, "
     "y, z)",
     "1\tnil\tnil\n1\t2\t3\n5\tnil\tnil\n1\t7\t8\n", ""},
    // Tail calls under a call hook report their events; a tail call of a value with a
    // `function' tag method, or of nothing callable, goes the general way.
    {"TailCallsTheGeneralWay",
     "local log = {s = ''}\nfunction h(e) %log.s = %log.s .. e .. ' ' end\nfunction leaf() return 1 end\n"
     "function t() return leaf() end\nDebug.setcallhook(h)\nlocal v = t()\nDebug.setcallhook(nil)\n"
     "print(v, log.s)\nlocal tg = newtag()\nsettagmethod(tg, 'function', function(self, x) return x * 2, x "
     "end)\n"
     "local o = settag({}, tg)\nfunction u(x) return %o(x + 1) end\nprint(u(3))\n"
     "function w(x)\n return nothing(x)\nend\nw(1)",
     "1\tcall call return return call \n8\t4\n",
     "error: attempt to call global `nothing' (a nil value)\n  <test: line 15>\n"},
    // A native function calling a script calling a native function, errors passing through.
    {"NativeScriptNative",
     "function g(y) return tostring(y) .. '!' end\nfunction f(x) return call(g, {x}) .. call(tostring, {x}) "
     "end\n"
     "print(f(3))\nfunction bad() local t = nil\n return t.x end\n"
     "print(call(function() return bad() end, {}, 'x', function(m) print('caught', m) end))\n"
     "print(f(4))",
     "3!3\ncaught\tattempt to index local `t' (a nil value)\nnil\n4!4\n", ""},
    {"TagMethodCallsScript",
     "local tg = newtag()\nsettagmethod(tg, 'index', function(t, k) return k .. k end)\n"
     "function get(o, k) return o[k] end\nfunction via(o) return get(o, 'a') .. get(o, 'b') end\n"
     "print(via(settag({}, tg)))",
     "aabb\n", ""},
    // A call hook set inside a call sees the calls after it; the frames entered before it
    // return without events. Cleared inside a call, no further event comes.
    {"CallHookSetAndClearedMidCall",
     "local log = {s = ''}\nfunction h(e) %log.s = %log.s .. e .. ' ' end\nfunction leaf() return 1 end\n"
     "function mid(set)\n if set == 1 then Debug.setcallhook(h) end\n local v = leaf()\n"
     " if set == 2 then Debug.setcallhook(nil) end\n return v + 1\nend\n"
     "function top() return mid(0) + mid(1) + mid(2) + mid(0) end\nprint(top())\nprint(log.s)",
     "8\ncall return call call return call \n", ""},
    {"LineHookSetMidCall",
     "local log = {s = ''}\nfunction h(l) %log.s = %log.s .. l .. ' ' end\nfunction g()\n return 1\nend\n"
     "function f()\n Debug.setlinehook(h)\n local a = g()\n a = a + g()\n return a\nend\n"
     "print(f())\nDebug.setlinehook(nil)\nprint(log.s)",
     "2\n4 4 \n", ""},
    // The stack runs out at the same depth, by calls and by tail calls alike, and is usable after.
    {"RecursionToOverflow",
     "depth = 0\nfunction r(n) depth = n\n return r(n + 1) + 1 end\n"
     "print(call(r, {1}, 'x', function(m) print(m) end))\nprint(depth)\n"
     "function t(n) depth = n\n return t(n + 1) end\nprint(call(t, {1}, 'x', function(m) print(m) end))\n"
     "print(depth)\nfunction s(n) if n == 0 then return 0 end return s(n - 1) + 1 end\nprint(s(100))",
     "stack overflow\nnil\n501\nstack overflow\nnil\n501\n100\n", ""},
    {"OverflowMessage", "function r(n) return r(n + 1) + 1 end\nr(1)", "", "error: stack overflow\n"},
};
#undef FRAME_WALK

class CallFrameTest : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(CallFrameTest, FramesAsScriptsSeeThem)
{
    const ProgramCase& c = GetParam();
    ScriptRunner runner; // with tag methods
    ScriptResult result = runner.Run(c.source);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Sprock, CallFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// Random programs of functions that call those before them, directly, as tail calls, through
// the native `call` and as methods, each asking for one result, none or two. A model of the
// same calls gives the printed value, or the error's line when the first function meets
// the value that makes it fail; a line hook, which runs every frame traced, changes neither.
struct CallShape
{
    enum Kind
    {
        Direct,
        Native,
        Method,
        Statement,
        Pair
    };
    int callee;
    Kind kind;
    int offset;
};

struct ShapedFunction
{
    std::vector<CallShape> calls;
    bool tail = false; // the last call is a tail call
    int tailCallee = 0;
    int tailOffset = 0;
    int constant = 0;
};

struct CallOutcome
{
    bool failed = false;
    int64_t value = 0;
};

class CallModel
{
public:
    CallModel(const std::vector<ShapedFunction>& functions, int failAt)
        : myFunctions(functions), myFailAt(failAt)
    {
    }

    CallOutcome Run(int index, int64_t x)
    {
        CallOutcome out;
        if (index == 0)
        {
            out.failed = x == myFailAt;
            out.value = x + myFunctions[0].constant;
            return out;
        }
        const ShapedFunction& f = myFunctions[index];
        int64_t sum = x;
        for (const CallShape& call : f.calls)
        {
            CallOutcome inner = Run(call.callee, x + call.offset);
            if (inner.failed)
                return inner;
            if (call.kind != CallShape::Statement)
                sum += inner.value;
        }
        if (f.tail)
            return Run(f.tailCallee, sum + f.tailOffset);
        out.value = sum + f.constant;
        return out;
    }

private:
    const std::vector<ShapedFunction>& myFunctions;
    int myFailAt;
};

std::string ShapedSource(const std::vector<ShapedFunction>& functions, int failAt, int entryArgument,
                         int& failLine)
{
    std::string text = "obj = {}\n";
    int line = 1;
    auto add = [&](const std::string& s)
    {
        text += s + "\n";
        line++;
    };
    add("function f0(x)");
    failLine = line + 1;
    add(" if x == " + std::to_string(failAt) + " then local t = nil return t[x] end");
    add(" return x + " + std::to_string(functions[0].constant));
    add("end");
    for (size_t i = 1; i < functions.size(); i++)
    {
        const ShapedFunction& f = functions[i];
        std::string name = "f" + std::to_string(i);
        add("function " + name + "(x)");
        add(" local sum, v, w = x");
        for (const CallShape& call : f.calls)
        {
            std::string callee = "f" + std::to_string(call.callee);
            std::string argument = "x + " + std::to_string(call.offset);
            switch (call.kind)
            {
            case CallShape::Direct:
                add(" sum = sum + " + callee + "(" + argument + ")");
                break;
            case CallShape::Native:
                add(" sum = sum + call(" + callee + ", {" + argument + "})");
                break;
            case CallShape::Method:
                add(" sum = sum + obj:" + callee + "(" + argument + ")");
                break;
            case CallShape::Statement:
                add(" " + callee + "(" + argument + ")");
                break;
            case CallShape::Pair:
                add(" v, w = " + callee + "(" + argument + ")");
                add(" sum = sum + v");
                break;
            }
        }
        if (f.tail)
            add(" return f" + std::to_string(f.tailCallee) + "(sum + " + std::to_string(f.tailOffset) + ")");
        else
            add(" return sum + " + std::to_string(f.constant));
        add("end");
        // The method takes its receiver first.
        add("function obj:" + name + "(x) return " + name + "(x) end");
    }
    add("function obj:f0(x) return f0(x) end");
    add("print(f" + std::to_string(functions.size() - 1) + "(" + std::to_string(entryArgument) + "))");
    return text;
}

TEST(CallFrameGenerated, RandomCallShapesAgreeWithTheModel)
{
    for (uint32_t seed = 1; seed <= 60; seed++)
    {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        std::vector<ShapedFunction> functions(2 + pick(6));
        functions[0].constant = pick(5);
        for (size_t i = 1; i < functions.size(); i++)
        {
            ShapedFunction& f = functions[i];
            int calls = 1 + pick(3);
            for (int c = 0; c < calls; c++)
                f.calls.push_back(
                    {pick(static_cast<int>(i)), static_cast<CallShape::Kind>(pick(5)), pick(4)});
            f.tail = pick(3) == 0;
            f.tailCallee = pick(static_cast<int>(i));
            f.tailOffset = pick(3);
            f.constant = pick(7);
        }
        int entry = pick(4);
        int failAt = pick(2) == 0 ? 1000000 : entry + pick(12);
        CallModel model(functions, failAt);
        CallOutcome expected = model.Run(static_cast<int>(functions.size() - 1), entry);
        int failLine = 0;
        std::string source = ShapedSource(functions, failAt, entry, failLine);
        for (bool traced : {false, true})
        {
            ScriptRunner runner(false);
            std::string program = traced ? "Debug.setlinehook(function(l) end)\n" + source : source;
            ScriptResult result = runner.Run(program);
            SCOPED_TRACE("seed " + std::to_string(seed) + (traced ? " traced" : "") + "\n" + program);
            if (expected.failed)
            {
                EXPECT_EQ(result.output, "");
                EXPECT_EQ(result.errors, "error: attempt to index local `t' (a nil value)\n  <test: line " +
                                             std::to_string(failLine + (traced ? 1 : 0)) + ">\n");
            }
            else
            {
                EXPECT_EQ(result.output, std::to_string(expected.value) + "\n");
                EXPECT_EQ(result.errors, "");
            }
        }
    }
}
} // namespace
