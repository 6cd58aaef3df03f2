// The Attributes script type, and script tracing with channels and a filter.
#include "ValueTypesTestSupport.h"

namespace
{
// A fixture class of its own gives the table below its own suite, apart from other tables built on
// ScriptCaseTest.
class AttributesTest : public ScriptCaseTest
{
};

// Trace tests run several scripts on one VM and then compare, in order, what the recorder kept.
class AttributesTraceTest : public VMTest
{
protected:
    std::vector<std::string> ScriptTraces() const
    {
        std::vector<std::string> lines;
        for (const TraceRecorder::Line& line : myTraces.myLines)
        {
            // Traces made by a script carry the channel sprock besides those the script names.
            // Selecting on it keeps the engine's own traces out of the comparison.
            if (line.myChannels.Contains("sprock"))
                lines.push_back(line.myChannels.ToString() + " " + line.myText);
        }
        return lines;
    }
};

// A row holds an expression and then either its text or its error; the other is null. Names come
// out sorted and without duplicates, so New('b', 'a') prints "[ a b ]", and a collection given as
// an argument contributes its names. True reads "1". Intersect is true whenever the second
// collection is empty, but false for an empty first against 'a'. Equals compares the contents,
// while == is false for two separate collections with the same names.
const ScriptCase kAttributesCases[] = {
    {"tostring(Attributes.New())", "attr [ ]", nullptr},
    {"tostring(Attributes.New('b', 'a'))", "attr [ a b ]", nullptr},
    {"Attributes.DumpString(Attributes.New('b', 'a'))", "[ a b ]", nullptr},
    {"type(Attributes.New())", "class AttributeCollection", nullptr},
    {"Attributes.DumpString(Attributes.New('a', Attributes.New('b', 'c')))", "[ a b c ]", nullptr},
    {"Attributes.DumpString(Attributes.New('a', 'a'))", "[ a ]", nullptr},
    {"Attributes.New('a', 5)", nullptr, "Invalid argument 2."},
    {"Attributes.Reset(Attributes.New(), Attributes.New())", nullptr,
     "Invalid number of arguments, 1 expected, 2 got."},
    {"Attributes.Add()", nullptr, "Invalid argument 1."},
    {"Attributes.Intersect(Attributes.New(), Attributes.New())", "1", nullptr},
    {"Attributes.Intersect(Attributes.New('a'), Attributes.New())", "1", nullptr},
    {"Attributes.Intersect(Attributes.New(), Attributes.New('a'))", "false", nullptr},
    {"Attributes.Intersect(Attributes.New('a', 'b'), Attributes.New('b'))", "1", nullptr},
    {"Attributes.Superset(Attributes.New('a'), Attributes.New())", "1", nullptr},
    {"Attributes.Subset(Attributes.New(), Attributes.New('b'))", "1", nullptr},
    {"Attributes.Superset(Attributes.New('a'), Attributes.New('a', 'b'))", "false", nullptr},
    {"Attributes.Subset(Attributes.New('a'), Attributes.New('a', 'b'))", "1", nullptr},
    {"Attributes.Intersect(Attributes.New(), 'a')", nullptr, "Invalid argument 2."},
    {"Attributes.DumpString(Attributes.GetIntersection(Attributes.New('a', 'b'), Attributes.New('b', 'c')))",
     "[ b ]", nullptr},
    {"Attributes.DumpString(Attributes.New('a') + Attributes.New('b'))", "[ a b ]", nullptr},
    {"Attributes.DumpString(Attributes.New('a', 'b') - Attributes.New('b'))", "[ a ]", nullptr},
    {"Attributes.New('a') + 'x'", nullptr, "Invalid argument 2."},
    {"'x' + Attributes.New('a')", nullptr, "Invalid argument 1."},
    {"Equals(Attributes.New('a', 'b'), Attributes.New('b', 'a'))", "1", nullptr},
    {"Attributes.New('a', 'b') == Attributes.New('b', 'a')", "false", nullptr},
    {"Attributes.TypeCheck(Attributes.New())", "1", nullptr},
    {"Attributes.TypeCheck(5, 1)", "false", nullptr},
    {"Attributes.SetPoolSize(-1)", "128", nullptr},
    {"Attributes.DumpString(After(Attributes.Add, Attributes.New('a', 'b'), Attributes.New('b', 'c')))",
     "[ a b c ]", nullptr},
    {"Attributes.DumpString(After(Attributes.Remove, Attributes.New('a', 'b'), Attributes.New('b', 'c')))",
     "[ a ]", nullptr},
    {"Attributes.Remove(5, 'a')", nullptr, "Invalid argument 1."},
    {"Attributes.Remove(Attributes.New(), Vector.New())", nullptr, "Invalid argument 2."},
    {"Attributes.GetIntersection(Attributes.New())", nullptr,
     "Invalid number of arguments, 2 expected, 1 got."},
    {"Attributes.DumpString(Attributes.New(), 1)", nullptr,
     "Invalid number of arguments, 1 expected, 2 got."},
    {"Attributes.Superset(Attributes.New('a', 'b'), Attributes.New('b'))", "1", nullptr},
    {"Attributes.Subset(Attributes.New('a', 'b'), Attributes.New('b'))", "false", nullptr},
};

// Each row becomes a test of its own, so one failing row does not stop the others.
INSTANTIATE_TEST_SUITE_P(Attributes, AttributesTest, ::testing::ValuesIn(kAttributesCases));
} // namespace

TEST_P(AttributesTest, GivesItsResultOrItsError)
{
    Check();
}

TEST_F(VMTest, AttributesChangesAreInPlaceAndKeptUpToAFailingArgument)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Both c and d name one collection, so what is done through c can be read back through d.
    ASSERT_TRUE(vm->ExecuteString("c = Attributes.New('a') d = c"));
    // The name x is added before the number is refused, and the failure does not take it back. A
    // caller that catches the error finds the collection partly changed.
    EXPECT_FALSE(vm->ExecuteString("Attributes.Add(c, 'x', 3)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ a x ]");
    // Removing a name that is not there is no error. Removing a collection takes out each of its
    // names, so "[ a x ]" becomes "[ x ]".
    ASSERT_TRUE(
        vm->ExecuteString("Attributes.Remove(c, 'nothing') Attributes.Remove(c, Attributes.New('a'))"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(c)"), "[ x ]");
    // With nothing after the collection both calls succeed and change nothing.
    ASSERT_TRUE(vm->ExecuteString("Attributes.Add(c) Attributes.Remove(c)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ x ]");
    // Reset empties the collection itself and does not put a new one in its place, so d is empty
    // as well.
    ASSERT_TRUE(vm->ExecuteString("Attributes.Reset(c)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ ]");
}

TEST_F(VMTest, AttributesCollectionGivenToItself)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // The collection is both the source and the target here. Adding it to itself must come to an
    // end and leave the three names as they are.
    ASSERT_TRUE(vm->ExecuteString("c = Attributes.New('a', 'b', 'c') Attributes.Add(c, c)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(c)"), "[ a b c ]");
    // The names to remove come from the very collection that is shrinking. All three must go, with
    // none skipped on the way.
    ASSERT_TRUE(vm->ExecuteString("Attributes.Remove(c, c)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(c)"), "[ ]");
    // What the arguments before a refused one did stays done.
    ASSERT_TRUE(vm->ExecuteString("Attributes.Add(c, 'a', 'b') d = c"));
    // The arguments take effect from left to right: 'a' goes first, then c removes what is left of
    // itself, and only then is 5 refused.
    EXPECT_FALSE(vm->ExecuteString("Attributes.Remove(c, 'a', c, 5)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ ]");
    ASSERT_TRUE(vm->ExecuteString("Attributes.Add(c, 'a', 'b') e = Attributes.New('z')"));
    // Here e follows once c is already empty. Its name z is not in c, and e itself must keep it,
    // since only the first argument is changed.
    EXPECT_FALSE(vm->ExecuteString("Attributes.Remove(c, 'a', c, e, 5)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d) .. Attributes.DumpString(e)"), "[ ][ z ]");
}

TEST_F(VMTest, AttributesOperatorsLeaveTheirOperands)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // With a holding p and r and b holding q and r, the sum is p q r, the difference p, the
    // intersection r, and a minus itself nothing. The two calls assigned to t are there to show
    // that the tests leave their operands alone too.
    ASSERT_TRUE(vm->ExecuteString("a = Attributes.New('p', 'r') b = Attributes.New('q', 'r') "
                                  "u = a + b v = a - b w = Attributes.GetIntersection(a, b) x = a - a "
                                  "t = Attributes.Intersect(a, b) t = Attributes.Superset(a, b)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(u) .. Attributes.DumpString(v) .. Attributes.DumpString(w) .. "
                       "Attributes.DumpString(x)"),
              "[ p q r ][ p ][ r ][ ]");
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(a) .. Attributes.DumpString(b)"), "[ p r ][ q r ]");
    // For collections ~= compares identity, so this shows that each result is a new object and not
    // a changed a. The closing "and 1" turns success into the text "1".
    EXPECT_EQ(Eval(vm, "(u ~= a) and (v ~= a) and (w ~= a) and 1"), "1");
}

TEST_F(AttributesTraceTest, TraceObeysItsFilter)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Each % takes the next argument, and a number is written with six decimals. The line also
    // gains the sprock channel and a line break.
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('ai', 'debug'), 'both %', 1)"));
    ASSERT_TRUE(vm->ExecuteString("Trace('none')"));
    // From here on a trace must carry ai to get through. That drops the second 'none', the one on
    // debug alone and the one with no channels.
    ASSERT_TRUE(vm->ExecuteString("FilterTrace(Attributes.New('ai'))"));
    ASSERT_TRUE(vm->ExecuteString("Trace('none')"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('ai', 'debug'), 'both %', 2)"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('debug'), 'debug only')"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New(), 'empty channels')"));
    // An empty filter lets everything through again, so 'after' arrives although it names no
    // channel.
    ASSERT_TRUE(vm->ExecuteString("FilterTrace(Attributes.New())"));
    ASSERT_TRUE(vm->ExecuteString("Trace('after')"));
    EXPECT_EQ(ScriptTraces(), (std::vector<std::string>{
                                  "[ ai debug sprock ] both 1.000000\n",
                                  "[ sprock ] none\n",
                                  "[ ai debug sprock ] both 2.000000\n",
                                  "[ sprock ] after\n",
                              }));
    EXPECT_FALSE(vm->ExecuteString("FilterTrace(5)"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
    // Both refusals give the same message. Without the clearing, the next search would find the
    // one left by FilterTrace.
    myTraces.Clear();
    EXPECT_FALSE(vm->ExecuteString("Trace(5, 'x')"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
    // With a string first, no channels are given. The collection that follows is an ordinary
    // argument and is written into the text, so sprock stays the only channel.
    ASSERT_TRUE(vm->ExecuteString("Trace('% and %', Attributes.New('z'), 'x')"));
    EXPECT_EQ(ScriptTraces().back(), "[ sprock ] attr [ z ] and x\n");
}
