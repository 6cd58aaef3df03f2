// The native interface: references, conditions, engine exceptions, hooks and stores.
#include "ScriptRunner.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"
#include "Core/VM/Lua/luadebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Calls the native interface directly on the state of a ScriptRunner, and registers small native
// functions so that scripts call back into it. Many tests also check the stack height, since a
// value left behind or taken too many would shift later indexes. Script errors need a recovery
// point, so calls meant to raise one are made inside lua_call or a run. Hooks are plain functions
// without captures; what they record goes into static variables, cleared before use.
int ThrowEngineException(lua_State*)
{
    ThrowException("engine failure %d", 7);
}

// Calls its argument in a protected call, so that an exception crosses a nested recovery point.
int CallProtected(lua_State* L)
{
    lua_pushvalue(L, 1);
    // lua_call catches script errors and returns a status, which the script sees as a number: 1
    // after error(). An engine exception is not turned into a status; it passes through and the
    // push is never reached.
    lua_pushnumber(L, lua_call(L, 0, 0));
    return 1;
}

// Gives back its two upvalues, then how many values it found on the stack.
int GiveUpvaluesAndCount(lua_State* L)
{
    // Upvalues lie on the stack above the arguments: for give(7) it holds 7, up1 and up2, so found
    // is 3 and the upvalues are at 2 and 3.
    int found = lua_gettop(L);
    lua_pushvalue(L, found - 1);
    lua_pushvalue(L, found);
    lua_pushnumber(L, found);
    return 3;
}

int GiveNothing(lua_State*)
{
    return 0;
}

int CountTables(lua_State* L)
{
    return static_cast<int>(L->tables.count);
}

TEST(SprockApi, ReferencesOfNilAndFalse)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_pushnil(L);
    // lua_ref takes the value off the stack. Nil and false get the fixed references -1 and -2; the
    // table below gets one above LUA_REFREGISTRY, so the kinds cannot be confused.
    EXPECT_EQ(lua_ref(L, 1), -1);
    lua_pushfalse(L);
    EXPECT_EQ(lua_ref(L, 1), -2);
    EXPECT_EQ(lua_getref(L, -1), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(lua_getref(L, -2), 1);
    EXPECT_EQ(lua_type(L, -1), LUA_TFALSE);
    lua_pop(L, 2);
    lua_newtable(L);
    int ref = lua_ref(L, 1);
    EXPECT_GT(ref, LUA_REFREGISTRY);
    EXPECT_EQ(lua_getref(L, ref), 1);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
    lua_unref(L, ref);
    lua_unref(L, ref); // a second release changes nothing
    lua_unref(L, -2);
    EXPECT_EQ(lua_getref(L, ref), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Given back in any order, references come back lowest first, each once, across the words and
// summary words of the free set; when none is free, the table grows.
TEST(SprockApi, ReleasedReferencesComeBackLowestFirst)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    constexpr int kCount = 5000;
    std::vector<int> refs;
    for (int i = 0; i < kCount; i++)
    {
        lua_pushnumber(L, i);
        refs.push_back(lua_ref(L, 1));
    }
    // Some released twice: a second release adds nothing.
    std::vector<int> released;
    // Steps of 7 from 4999 down to 1 release 715 references; the loop after it adds six, and 3991
    // is in both. So 721 releases give back 720 different references.
    for (int i = kCount - 1; i >= 0; i -= 7)
        released.push_back(refs[static_cast<std::size_t>(i)]);
    for (int i = 3; i < kCount; i += 997)
        released.push_back(refs[static_cast<std::size_t>(i)]);
    for (int ref : released)
        lua_unref(L, ref);

    std::vector<int> expected = released;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_LT(expected.size(), released.size());
    std::vector<int> taken;
    for (std::size_t i = 0; i < expected.size(); i++)
    {
        lua_pushnumber(L, -1);
        taken.push_back(lua_ref(L, 1));
    }
    EXPECT_EQ(taken, expected);
    lua_pushnumber(L, -1);
    EXPECT_EQ(lua_ref(L, 1), *std::max_element(refs.begin(), refs.end()) + 1);
    // The first reference was never released; it must still hold its 0 and not the -1 stored in
    // reused ones.
    lua_getref(L, refs[0]);
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_pop(L, 1);
}

TEST(SprockApi, TypesAndTags)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
    EXPECT_STREQ(lua_typename(L, LUA_TFALSE), "false");
    lua_pushfalse(L);
    EXPECT_EQ(lua_type(L, -1), 2);
    EXPECT_EQ(lua_tag(L, -1), LUA_TFALSE);
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    EXPECT_EQ(lua_tostring(L, -1), nullptr);
    EXPECT_FALSE(lua_isnumber(L, -1));
    EXPECT_FALSE(lua_isstring(L, -1));
    EXPECT_EQ(lua_type(L, 5), LUA_TNONE);
    lua_newtable(L);
    EXPECT_EQ(lua_tag(L, -1), LUA_TTABLE);
    EXPECT_EQ(lua_newtag(L), NUM_TAGS);
    lua_settop(L, 0);
}

TEST(SprockApi, TestCondition)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    // An empty position counts as false; of the values pushed next, only false does, while 0 and
    // the empty string are true. Nil is neither: the script below shows that testing it raises an
    // error.
    EXPECT_EQ(lua_testcondition(L, 1), 0);
    lua_pushfalse(L);
    lua_pushnumber(L, 0);
    lua_pushstring(L, "");
    EXPECT_EQ(lua_testcondition(L, 1), 0);
    EXPECT_EQ(lua_testcondition(L, 2), 1);
    EXPECT_EQ(lua_testcondition(L, 3), 1);
    lua_settop(L, 0);
    lua_register(L, "test",
                 [](lua_State* S) -> int
                 {
                     lua_pushnumber(S, lua_testcondition(S, 1));
                     return 1;
                 });
    ScriptResult result = runner.Run("print(test(1))\nprint(test(false))\ntest(nil)");
    EXPECT_EQ(result.output, "1\n0\n");
    EXPECT_EQ(result.errors, "error: condition evaluated to nil\n");
}

TEST(SprockApi, EngineExceptionPassesThroughAndLeavesTheStateUsable)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_register(L, "fail", ThrowEngineException);
    lua_register(L, "pcall", CallProtected);
    lua_pushstring(L, "below");
    int top = lua_gettop(L);
    StkId cbase = L->Cbase;
    // The exception has to cross fail, two script functions, the nested recovery point in pcall
    // and the main script before it arrives here.
    const char* script = "function inner() local x = {} fail() end\n"
                         "function outer() inner() end\n"
                         "print(pcall(outer))";
    try
    {
        runner.Run(script);
        ADD_FAILURE() << "the exception did not arrive";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "engine failure 7");
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(L->Cbase, cbase);
    // No recovery point may stay behind: it would refer to a C++ frame that is gone.
    EXPECT_EQ(L->errorJmp, nullptr);
    EXPECT_EQ(L->allowhooks, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "below");
    // Script errors still unwind to their own recovery points afterwards.
    ScriptResult after = runner.Run("print(pcall(function() error(\"x\") end))\nprint(\"done\")");
    EXPECT_EQ(after.output, "1\ndone\n");
    EXPECT_EQ(after.errors, "error: x\n");
    // An unprotected call from native code gets the exception the same way.
    lua_getglobal(L, "outer");
    EXPECT_THROW(lua_rawcall(L, 0, 0), Exception);
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, 0);
}

// Each call of a native function from a script, by the number of results it asks for.
struct ApiNativeCallCase
{
    const char* source;
    const char* output;
};

// give counts its arguments plus two upvalues, so give(i, i) finds 4 values and 50 rounds add up
// to 200. Missing results become nil and surplus ones are dropped; in the table constructor each
// call is cut to one value, hence the nil in t[3].
const ApiNativeCallCase kApiNativeCalls[] = {
    {"local a = give() print(a)", "up1\n"},
    {"local a, b, c, d, e = give(7) print(a, b, c, d, e)", "up1\tup2\t3\tnil\tnil\n"},
    {"print(give(1, 2))", "up1\tup2\t4\n"},
    {"local t = {give(), give(5)} print(t[1], t[2], t[3])", "up1\tup1\tnil\n"},
    {"give() local a = 5 print(a)", "5\n"},
    {"local a, b = nothing() print(a, b)", "nil\tnil\n"},
    {"local x = nothing() print(x, nothing())", "nil\n"},
    {"local s = 0 for i = 1, 50 do local a, b, n = give(i, i) s = s + n end print(s)", "200\n"},
    {"function f() return give(1) end local a, b, c = f() print(a, b, c)", "up1\tup2\t3\n"},
};

TEST(SprockApi, NativeResultsMeetEveryCall)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_pushstring(L, "up1");
    lua_pushstring(L, "up2");
    lua_pushcclosure(L, GiveUpvaluesAndCount, 2);
    lua_setglobal(L, "give");
    lua_register(L, "nothing", GiveNothing);
    int top = lua_gettop(L);
    for (const ApiNativeCallCase& c : kApiNativeCalls)
    {
        ScriptResult result = runner.Run(c.source);
        EXPECT_EQ(result.output, c.output) << c.source;
        EXPECT_EQ(result.errors, "") << c.source;
        EXPECT_EQ(lua_gettop(L), top) << c.source;
    }
}

TEST(SprockApi, HookExceptionIsDropped)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    static int calls = 0;
    calls = 0;
    lua_setlinehook(L,
                    [](lua_State*, lua_Debug*)
                    {
                        // Counts before it throws, so the check below sees that the hook is called
                        // again after its first exception; the sum still comes to 1 + 2 + 3 = 6.
                        calls++;
                        ThrowException("hook failure");
                    });
    ScriptResult result = runner.Run("local s = 0\nfor i = 1, 3 do\n s = s + i\nend\nprint(s)");
    lua_setlinehook(L, nullptr);
    EXPECT_EQ(result.output, "6\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_GT(calls, 3);
    // Hooks are switched off while one runs; leaving by an exception has to switch them on again.
    EXPECT_EQ(L->allowhooks, 1);
}

TEST(SprockApi, LineAndCallHooksSeeTheScript)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    static std::string events;
    events.clear();
    lua_setcallhook(L,
                    [](lua_State* S, lua_Debug* ar)
                    {
                        lua_getinfo(S, "S", ar);
                        events += std::string(ar->event) + ":" + ar->what + " ";
                    });
    lua_setlinehook(L, [](lua_State*, lua_Debug* ar) { events += std::to_string(ar->currentline) + " "; });
    runner.Run("x = 1\nfunction f()\n return 2\nend\nf()");
    lua_setcallhook(L, nullptr);
    lua_setlinehook(L, nullptr);
    EXPECT_EQ(events, "call:main 1 4 5 call:Lua 3 return:Lua return:main ");
}

TEST(SprockApi, IncrementsUnderALineHook)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    static std::string lines;
    lines.clear();
    lua_setlinehook(L, [](lua_State*, lua_Debug* ar) { lines += std::to_string(ar->currentline) + " "; });
    ScriptResult result = runner.Run("local x = 0\nwhile x < 2 do\nx = x +\n1\nend\nprint(x)");
    lua_setlinehook(L, nullptr);
    EXPECT_EQ(result.output, "2\n");
    // Two passes report 2 3 4, the second half of the statement having its own line; then the test
    // at 2 fails and 6 prints.
    EXPECT_EQ(lines, "1 2 3 4 2 3 4 2 6 ");
}

TEST(SprockApi, StoresIntoUserDataAreRefused)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    int tag = lua_newtag(L);
    static int dummy;
    lua_pushusertag(L, &dummy, tag);
    lua_setglobal(L, "u");
    lua_pushcfunction(L, [](lua_State*) -> int { return 0; });
    // The tag gets a settable method that does nothing, and the store fails all the same, so the
    // method does not take it over.
    lua_settagmethod(L, tag, "settable");
    ScriptResult result = runner.Run("u.x = 1");
    EXPECT_EQ(result.errors, "error: Table assignment attempted to a non-table type\n  <test: line 1>\n");
}

TEST(SprockApi, SettableOnANonTableFailsInAProtectedCall)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_pushcfunction(L,
                      [](lua_State* S) -> int
                      {
                          lua_pushnumber(S, 1);
                          lua_pushstring(S, "k");
                          lua_pushnumber(S, 2);
                          // Index -3 is the number 1, below the key and the value, so this is a
                          // store into a number. The error needs the surrounding lua_call to
                          // become a status.
                          lua_settable(S, -3);
                          return 0;
                      });
    EXPECT_EQ(lua_call(L, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(SprockApi, InvalidUserTag)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_pushcfunction(L,
                      [](lua_State* S) -> int
                      {
                          lua_pushusertag(S, nullptr, 3);
                          return 0;
                      });
    EXPECT_EQ(lua_call(L, 0, 0), LUA_ERRRUN);
}

TEST(SprockApi, TheCoreNeverCollectsByItself)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    int before = CountTables(L);
    runner.Run("for i = 1, 10000 do local t = {i} end\nlocal s = \"\"\nfor i = 1, 200 do s = s .. i end");
    // Each round drops its table at once; the exact rise of 10000 shows that not one was
    // collected.
    EXPECT_EQ(CountTables(L), before + 10000);
    EXPECT_GT(L->nblocks, 0u);
}

TEST(SprockApi, Threshold)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    lua_setgcthreshold(L, 100);
    EXPECT_EQ(lua_getgcthreshold(L), 100);
    lua_setgcthreshold(L, 1 << 22);
    // The threshold counts kilobytes: 4194304 of them would be 2^32 bytes, one more than 32 bits
    // can hold, so the value is capped one kilobyte lower.
    EXPECT_EQ(lua_getgcthreshold(L), 4194303);
}

TEST(SprockApi, StringHashesAreThoseOfThe32BitOriginal)
{
    EXPECT_EQ(luaS_hash("", 0), 0u);
    // Hashing starts from the length and mixes in each byte with shifts: for `a` it is 1 ^ ((1 <<
    // 5) + (1 >> 2) + 97) = 1 ^ 129 = 128.
    EXPECT_EQ(luaS_hash("a", 1), 128u);
    EXPECT_EQ(luaS_hash("hello", 5), 292951574u);
    EXPECT_EQ(luaS_hash("print", 5), 285539594u);
    EXPECT_EQ(luaS_hash("abcdefghijklmnop", 16), 1125853513u);
    const char fox[] = "the quick brown fox jumps over the lazy dog";
    EXPECT_EQ(luaS_hash(fox, sizeof(fox) - 1), 2637635544u);
}

TEST(SprockApi, TheProgramMayServeTheFileStage)
{
    ScriptRunner runner;
    lua_FileLoader old = lua_setfileloader(
        [](lua_State* L, const char* name) -> int
        {
            std::string text = std::string("print(\"served ") + name + "\")";
            return lua_loadbuffer(L, text.data(), text.size(), name);
        });
    ScriptResult result = runner.RunFile("no/such/file.ssx");
    // The loader is set without naming a state, so it would serve later tests too if not put back.
    // With the old one, the missing file is an error again.
    lua_setfileloader(old);
    EXPECT_EQ(result.output, "served no/such/file.ssx\n");
    EXPECT_EQ(runner.RunFile("no/such/file.ssx").status, LUA_ERRFILE);
}

TEST(SprockApi, ConcatOfFewValues)
{
    ScriptRunner runner;
    lua_State* L = runner.State();
    // Joining no values pushes an empty string and joining one leaves it as it is, so the stack
    // holds the empty string and 5 until the last call makes them `5`.
    lua_concat(L, 0);
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_pushnumber(L, 5);
    lua_concat(L, 1);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_concat(L, 2);
    EXPECT_STREQ(lua_tostring(L, -1), "5");
    lua_settop(L, 0);
}
} // namespace
