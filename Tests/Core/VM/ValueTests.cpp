// Copies between VMs, deep comparison, held values and bounded names.
#include "VMTestSupport.h"

#include "Core/VM/ArgumentList.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/FixedString.h"
#include "Core/VM/Lua/lua.h"

#include <algorithm>
#include <utility>
#include <vector>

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
        // Let go here and not left to the destructor, which runs after the base TearDown and its
        // check that no VM outlives the test. SetUp has the reverse order, since the base makes
        // the key file and configuration store first.
        myVM.Reset();
        VMTest::TearDown();
    }

    ScriptValue Global(const std::string& name)
    {
        ScriptValue value;
        // Unlocked, so the value takes no reference: it stays good only while the VM's globals
        // still hold the object.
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
    // The table k finds its entry in the copy because keys are carried over by identity; a cloned
    // key would be another table and the lookup would give nil.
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
    // With k gone the source has three entries while the earlier copy still has four, so the two
    // stay unequal. The clone made next has string keys only and does compare equal.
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
    // At 160 KB for 4,096 slots a slot takes 40 bytes, so 16 slots are 640 bytes. The limit of
    // 4,096 bytes leaves room for what else the copy needs, yet a copy with all the slots would go
    // far past it.
    long long copyBytes = CoreBytesInUse(VM::ourState) - before;
    // The source keeps its 4,096 slots (160 KB); ten entries need 16.
    EXPECT_LT(copyBytes, 4096);
    EXPECT_TRUE(VM::DeepEqual(copy.GetValue(), Global("s").GetValue()));
    // The copy grows as any table does.
    ASSERT_TRUE(myVM->ExecuteString("c = Clone(s) i = 1 while i <= 100 do c['n' .. i] = i i = i + 1 end"));
    EXPECT_EQ(Eval(myVM, "c.k7 + c.n100"), "107");
    EXPECT_EQ(Eval(myVM, "s.n100 == nil"), "1");
}

// A copy is a new empty table filled with the source's entries in the source's order, so that
// its own order follows from the keys and that order alone, whatever the source went through.
class CopyOrderTest : public ValueTest
{
protected:
    void SetUp() override
    {
        ValueTest::SetUp();
        // Filled is the yardstick: it rebuilds a table entry by entry in script. Keys writes the
        // keys in traversal order, a space after each and nested tables in braces. Grown sets 1 to
        // n, then removes keys beginning at from in steps of every, so Grown('k', 12, 1, 4) keeps
        // k1 to k3. An empty prefix gives number keys.
        ASSERT_TRUE(myVM->ExecuteString(
            "function Filled(t)\n"
            "  if type(t) ~= 'table' then return t end\n"
            "  local c = {}\n"
            "  local k, v = next(t, nil)\n"
            "  while k ~= nil do c[k] = Filled(v) k, v = next(t, k) end\n"
            "  return c\n"
            "end\n"
            "function Keys(t)\n"
            "  local s = ''\n"
            "  local k, v = next(t, nil)\n"
            "  while k ~= nil do\n"
            "    s = s .. k .. (type(v) == 'table' and '{' .. Keys(v) .. '}' or '') .. ' '\n"
            "    k, v = next(t, k)\n"
            "  end\n"
            "  return s\n"
            "end\n"
            "function Grown(prefix, n, every, from)\n"
            "  local t = {}\n"
            "  for i = 1, n do t[prefix == '' and i or prefix .. i] = i end\n"
            "  for i = from, n, every do t[prefix == '' and i or prefix .. i] = nil end\n"
            "  return t\n"
            "end"))
            << myTraces.Errors();
    }
    // The order of the copy that native code makes (message arguments, results, globals).
    std::string NativeCopyKeys()
    {
        // An unlocked copy has no reference to keep it from the collector, so it goes into a
        // global before Eval runs more script. The VM is active meanwhile so that lua_setglobal
        // writes to its globals, where Keys(native) looks.
        ScriptValue copy;
        VM::Clone(Global("t"), copy, false);
        VM::PushActive(GCPtr<VM>(myVM));
        copy.Push();
        lua_setglobal(VM::ourState, "native");
        VM::PopActive();
        return Eval(myVM, "Keys(native)");
    }
};

TEST_F(CopyOrderTest, CopiesOfTablesThatOnceGrewKeepTheOrderOfAFilledTable)
{
    int cases = 0;
    for (const char* prefix : {"k", "name", ""})
        for (int n : {6, 13, 40, 100, 333})
            for (const char* removed : {"1, 2", "2, 3", "1, 1", "4, 1", "1, 5"})
            {
                // Each text in removed is the step and the start of the removal: "1, 2" keeps only
                // the first key, "1, 1" removes them all, and "4, 1" with n = 6 takes out 1 and 5.
                // The nested t.inner gets the same treatment, so inner copies are checked too.
                std::string grow =
                    std::string("t = Grown('") + prefix + "', " + std::to_string(n) + ", " + removed + ")";
                SCOPED_TRACE(grow);
                ASSERT_TRUE(myVM->ExecuteString(grow + " t.inner = Grown('i', " + std::to_string(n) + ", " +
                                                removed + ")"))
                    << myTraces.Errors();
                std::string filled = Eval(myVM, "Keys(Filled(t))");
                // Without this, runs that all failed would give the same text and pass as equal
                // orders.
                ASSERT_NE(filled, "<error>") << myTraces.Errors();
                EXPECT_EQ(Eval(myVM, "Keys(Clone(t))"), filled);
                EXPECT_EQ(NativeCopyKeys(), filled);
                cases++;
            }
    EXPECT_EQ(cases, 75);
}

TEST_F(CopyOrderTest, FixedTablesCopyInTheirExpectedOrder)
{
    struct Case
    {
        const char* mySource;
        const char* myOrder;
    };
    // Written-out orders catch what a comparison with Filled cannot: a change that moves the copy
    // and the refilled table alike. Grown('x', 9, 3, 1) drops x1, x4 and x7; with x2 removed and
    // new added, six keys remain.
    const Case kCases[] = {
        {"t = {b = 1, a = 2, c = 3}", "a c b "},
        {"t = Grown('k', 12, 1, 4)", "k3 k2 k1 "},
        {"t = Grown('', 20, 2, 1)", "16 2 4 6 8 10 12 20 14 18 "},
        {"t = Grown('x', 9, 3, 1) t.x2 = nil t.new = 0", "new x3 x8 x9 x6 x5 "},
        // A copy sized for its 20 entries from the start has k14 before k40.
        {"t = Grown('k', 40, 2, 1)",
         "k6 k8 k36 k26 k38 k28 k32 k22 k34 k24 k2 k30 k4 k10 k18 k16 k12 k20 k40 k14 "},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.mySource);
        ASSERT_TRUE(myVM->ExecuteString(test.mySource)) << myTraces.Errors();
        EXPECT_EQ(Eval(myVM, "Keys(Clone(t))"), test.myOrder) << myTraces.Errors();
        EXPECT_EQ(Eval(myVM, "Keys(Filled(t))"), test.myOrder);
        EXPECT_EQ(NativeCopyKeys(), test.myOrder);
    }
}

TEST_F(ValueTest, ATableThatContainsItselfFailsToCloneWithAScriptError)
{
    ASSERT_TRUE(myVM->ExecuteString("function loop() local t = {} t.t = t return t end"));
    // Copying t leads to t.t, which is t again, so the copy has no natural end; the call must come
    // back as a failed script.
    EXPECT_FALSE(myVM->ExecuteString("x = Clone(loop())"));
    EXPECT_NE(myTraces.Errors().find("stack overflow"), std::string::npos) << myTraces.Errors();
    // A failed run must leave nothing on the shared Lua stack, and the VM must still run script
    // afterwards.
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
    // Eval shows true as 1. The longer table is tried on either side, since a walk over the first
    // table's entries alone would miss an extra one in the second. Nothing is converted: 1 differs
    // from '1', and false from nil.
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
    // loop makes a table that holds itself, pair two that hold each other. A comparison of either
    // comes back to where it began, so it must end there and still notice a different n.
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
    // Each turn wraps the table made so far in a new one, which gives 200,000 levels. A comparison
    // that called itself per level would need as many native frames.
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
    // Releasing the original must leave the copy's reference alive. lua_getref returns 1 and
    // pushes the value when it is, hence the pop.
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
    // A locked false takes no numbered reference; it is marked -2, apart from the -1 of an
    // unlocked value.
    EXPECT_EQ(no.GetRef(), -2);
}

TEST_F(ValueTest, AMovedValueHandsItsReferenceOver)
{
    ASSERT_TRUE(myVM->ExecuteString("t = {} u = {}"));
    ScriptValue locked;
    locked.Assign(Global("t").GetValue(), true);
    int ref = locked.GetRef();
    ScriptValue moved(std::move(locked));
    EXPECT_EQ(moved.GetRef(), ref);
    // The source has to be emptied, or both destructors would give back the same reference.
    EXPECT_EQ(locked.GetRef(), -1);

    ScriptValue other;
    other.Assign(Global("u").GetValue(), true);
    int otherRef = other.GetRef();
    other = std::move(moved);
    EXPECT_EQ(other.GetRef(), ref);
    EXPECT_EQ(moved.GetRef(), -1);
    // The reference other held before is free again: the next lock takes it.
    ScriptValue next;
    next.Assign(Global("u").GetValue(), true);
    EXPECT_EQ(next.GetRef(), otherRef);
    EXPECT_EQ(lua_getref(VM::ourState, ref), 1);
    EXPECT_TRUE(VM::DeepEqual(CoreGetValue(VM::ourState, -1), Global("t").GetValue()));
    lua_pop(VM::ourState, 1);
}

// Past the values held in the list itself, the list moves to the heap and keeps every value
// with its reference; clearing it gives every reference back.
TEST_F(ValueTest, AnArgumentListHoldsAnyNumberOfLockedValues)
{
    ASSERT_TRUE(myVM->ExecuteString("t = {}"));
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, ArgumentList::kInlineCount,
                              ArgumentList::kInlineCount + 1, std::size_t{9}})
    {
        SCOPED_TRACE(count);
        ArgumentList list;
        ScriptValue value;
        value.Assign(Global("t").GetValue(), true);
        for (std::size_t i = 0; i < count; i++)
            list.push_back(value);
        ASSERT_EQ(list.size(), count);
        std::vector<int> refs;
        for (const ScriptValue& held : list)
        {
            EXPECT_TRUE(VM::DeepEqual(held.GetValue(), value.GetValue()));
            EXPECT_EQ(lua_getref(VM::ourState, held.GetRef()), 1);
            lua_pop(VM::ourState, 1);
            refs.push_back(held.GetRef());
        }
        // Sorting puts equal numbers side by side, so adjacent_find reaching the end shows that no
        // two held values share a reference.
        std::sort(refs.begin(), refs.end());
        EXPECT_EQ(std::adjacent_find(refs.begin(), refs.end()), refs.end());
        list.clear();
        EXPECT_TRUE(list.empty());
        // For a reference given back, lua_getref returns 0 and pushes nothing, so there is nothing
        // to pop.
        for (int ref : refs)
            EXPECT_EQ(lua_getref(VM::ourState, ref), 0);
    }
}

TEST_F(ValueTest, AHeldValueOutlivingItsStateIsForgotten)
{
    ASSERT_TRUE(myVM->ExecuteString("t = {}"));
    ScriptValue held;
    held.Assign(Global("t").GetValue(), true);
    myVM.Reset();
    EXPECT_EQ(VM::ourState, nullptr);
    // The old state went with its last VM, but held still carries a reference number from it. The
    // new state numbers its references afresh, so the one fresh takes below may have that same
    // number.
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
    // 53 + 10 = 63 just fits; below, 54 + 10 = 64 is one too many, and the refused append leaves
    // the length at 54.
    name += "0123456789";
    EXPECT_EQ(name.Length(), 63u);
    FixedString full(std::string(54, 'c'));
    EXPECT_THROW(full += "0123456789", Exception);
    EXPECT_EQ(full.Length(), 54u);
    EXPECT_THROW(full += std::string(10, 'd'), Exception);
    EXPECT_THROW(full += FixedString("0123456789"), Exception);
    EXPECT_STREQ(FixedString("main"), "main");
}
