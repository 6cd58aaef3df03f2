// Copies between VMs, deep comparison, held values and bounded names.
#include "VMTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/FixedString.h"

namespace
{
class ValueTest : public VMTest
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

    ScriptValue Global(const std::string& name)
    {
        ScriptValue value;
        value.Assign(CoreRawGetString(VM::ourState, myVM->GetGlobals(), name), false);
        return value;
    }

    GCPtr<PublicVM> myVM;
};
} // namespace

TEST_F(ValueTest, CloneCopiesTablesButSharesKeysAndOtherValues)
{
    ASSERT_TRUE(myVM->ExecuteString("k = {} s = { a = 1, b = { c = 2 }, [k] = 'key', f = print }"
                                    "c = Clone(s) c.b.c = 3"));
    EXPECT_EQ(Eval(myVM, "s.b.c"), "2");
    EXPECT_EQ(Eval(myVM, "c.a"), "1");
    EXPECT_EQ(Eval(myVM, "c == s"), "false");
    EXPECT_EQ(Eval(myVM, "c[k]"), "key");
    EXPECT_EQ(Eval(myVM, "c.f == print"), "1");
    for (const char* value : {"'text'", "5", "false", "print", "nil"})
        EXPECT_EQ(Eval(myVM, std::string("Clone(") + value + ") == " + value), "1") << value;

    // The native form: into another VM, locked or not.
    ScriptValue copy;
    VM::Clone(Global("s"), copy, true);
    EXPECT_GE(copy.GetRef(), 0);
    EXPECT_NE(CoreIdentity(copy.GetValue()), CoreIdentity(Global("s").GetValue()));
    // Keys other than numbers and strings find nothing in the other table.
    EXPECT_FALSE(VM::DeepEqual(copy.GetValue(), Global("s").GetValue()));
    ASSERT_TRUE(myVM->ExecuteString("s[k] = nil"));
    EXPECT_TRUE(VM::DeepEqual(copy.GetValue(), Global("s").GetValue()) == false);
    ScriptValue plain;
    VM::Clone(Global("s"), plain, false);
    EXPECT_TRUE(VM::DeepEqual(plain.GetValue(), Global("s").GetValue()));
    ScriptValue number;
    VM::Clone(Global("c"), number, false);
    EXPECT_EQ(number.GetRef(), -1);
}

// Every agent's globals are a copy of its class's, which start as a copy of the master globals:
// a copy as large as its source's slots, not its entries, made each agent many times too large.
TEST_F(ValueTest, ACopyOfATableThatOnceGrewTakesRoomForItsEntriesOnly)
{
    ASSERT_TRUE(myVM->ExecuteString("s = {} i = 1 while i <= 2000 do s['k' .. i] = i i = i + 1 end "
                                    "i = 11 while i <= 2000 do s['k' .. i] = nil i = i + 1 end"));
    long long before = CoreBytesInUse(VM::ourState);
    ScriptValue copy;
    VM::Clone(Global("s"), copy, true);
    long long copyBytes = CoreBytesInUse(VM::ourState) - before;
    // The source keeps its 4,096 slots (160 KB); ten entries need 16.
    EXPECT_LT(copyBytes, 4096);
    EXPECT_TRUE(VM::DeepEqual(copy.GetValue(), Global("s").GetValue()));
    // The copy grows as any table does.
    ASSERT_TRUE(myVM->ExecuteString("c = Clone(s) i = 1 while i <= 100 do c['n' .. i] = i i = i + 1 end"));
    EXPECT_EQ(Eval(myVM, "c.k7 + c.n100"), "107");
    EXPECT_EQ(Eval(myVM, "s.n100 == nil"), "1");
}

TEST_F(ValueTest, ATableThatContainsItselfFailsToCloneWithAScriptError)
{
    ASSERT_TRUE(myVM->ExecuteString("function loop() local t = {} t.t = t return t end"));
    EXPECT_FALSE(myVM->ExecuteString("x = Clone(loop())"));
    EXPECT_NE(myTraces.Errors().find("stack overflow"), std::string::npos) << myTraces.Errors();
    EXPECT_EQ(lua_gettop(VM::ourState), 0);
    EXPECT_EQ(Eval(myVM, "1"), "1");
}

TEST_F(ValueTest, EqualsComparesDeeply)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"Equals({1, 2}, {1, 2})", "1"},
        {"Equals({1}, {1, 2})", "false"},
        {"Equals({1, 2}, {1})", "false"},
        {"Equals('a', 'a')", "1"},
        {"Equals(1, '1')", "false"},
        {"Equals({a = {b = {c = 1}}}, {a = {b = {c = 1}}})", "1"},
        {"Equals({a = {b = {c = 1}}}, {a = {b = {c = 2}}})", "false"},
        {"Equals(false, false)", "1"},
        {"Equals(false, nil)", "false"},
        {"Equals(print, print)", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(myVM, c.expression), c.result) << c.expression;
}

TEST_F(ValueTest, EqualsOnSelfContainingTablesEnds)
{
    ASSERT_TRUE(myVM->ExecuteString(
        "function loop(n) local t = { n = n } t.self = t return t end\n"
        "function pair(n) local a, b = { n = n }, { n = n } a.b = b b.a = a return a end"));
    EXPECT_EQ(Eval(myVM, "Equals(loop(1), loop(1))"), "1");
    EXPECT_EQ(Eval(myVM, "Equals(loop(1), loop(2))"), "false");
    EXPECT_EQ(Eval(myVM, "Equals(pair(1), pair(1))"), "1");
    EXPECT_EQ(Eval(myVM, "Equals(pair(1), pair(2))"), "false");
    EXPECT_EQ(Eval(myVM, "Equals(loop(1), pair(1))"), "false");
}

TEST_F(ValueTest, EqualsFollowsVeryDeepNestingWithoutRecursion)
{
    ASSERT_TRUE(myVM->ExecuteString(
        "function chain(n) local t = {} for i = 1, n do t = { next = t } end return t end "
        "a = chain(200000) b = chain(200000)"));
    EXPECT_TRUE(VM::DeepEqual(Global("a").GetValue(), Global("b").GetValue()));
}

TEST_F(ValueTest, LockedValuesAreCopiedWithReferencesOfTheirOwn)
{
    ASSERT_TRUE(myVM->ExecuteString("t = {}"));
    ScriptValue locked;
    locked.Assign(Global("t").GetValue(), true);
    ASSERT_GE(locked.GetRef(), 0);
    ScriptValue copy(locked);
    EXPECT_GE(copy.GetRef(), 0);
    EXPECT_NE(copy.GetRef(), locked.GetRef());
    ScriptValue assigned;
    assigned = copy;
    EXPECT_NE(assigned.GetRef(), copy.GetRef());
    locked.Release();
    EXPECT_EQ(locked.GetRef(), -1);
    EXPECT_EQ(lua_getref(VM::ourState, copy.GetRef()), 1);
    lua_pop(VM::ourState, 1);

    ScriptValue unlocked;
    unlocked.Assign(Global("t").GetValue(), false);
    ScriptValue unlockedCopy(unlocked);
    EXPECT_EQ(unlockedCopy.GetRef(), -1);

    ScriptValue nil;
    nil.Lock();
    EXPECT_EQ(nil.GetRef(), -1);
    TObject falseValue;
    setfalsevalue(&falseValue);
    ScriptValue no;
    no.Assign(falseValue, true);
    EXPECT_EQ(no.GetRef(), -2);
}

TEST_F(ValueTest, AHeldValueOutlivingItsStateIsForgotten)
{
    ASSERT_TRUE(myVM->ExecuteString("t = {}"));
    ScriptValue held;
    held.Assign(Global("t").GetValue(), true);
    myVM.Reset();
    EXPECT_EQ(VM::ourState, nullptr);
    GCPtr<PublicVM> next = NewVM();
    ASSERT_TRUE(next->ExecuteString("u = {}"));
    ScriptValue fresh;
    fresh.Assign(CoreRawGetString(VM::ourState, next->GetGlobals(), "u"), true);
    int ref = fresh.GetRef();
    held.Release(); // must not give back a reference of the new state
    EXPECT_EQ(lua_getref(VM::ourState, ref), 1);
    lua_pop(VM::ourState, 1);
}

TEST(FixedStringTest, HoldsAtMostSixtyThreeCharacters)
{
    EXPECT_EQ(FixedString(std::string(63, 'a')).Length(), 63u);
    try
    {
        FixedString tooLong(std::string(64, 'a').c_str());
        FAIL();
    }
    catch (const Exception& error)
    {
        EXPECT_NE(std::string(error.what()).find("strlen(other) < MaxLength"), std::string::npos);
    }
    EXPECT_THROW(FixedString(std::string(64, 'a')), Exception);

    // Appending may fill the string to its 63 characters, never beyond.
    FixedString name(std::string(53, 'b'));
    name += "0123456789";
    EXPECT_EQ(name.Length(), 63u);
    FixedString full(std::string(54, 'c'));
    EXPECT_THROW(full += "0123456789", Exception);
    EXPECT_EQ(full.Length(), 54u);
    EXPECT_THROW(full += std::string(10, 'd'), Exception);
    EXPECT_THROW(full += FixedString("0123456789"), Exception);
    EXPECT_STREQ(FixedString("main"), "main");
}
