// The Attributes script type, and script tracing with channels and a filter.
#include "Core/VM/VMTestSupport.h"

#include "Vozeru/Libraries/AttributeCollectionHandler.h"

namespace
{
struct Case
{
    const char* expression;
    const char* result; // null when the expression raises error
    const char* error;
};

GCPtr<PublicVM> AttributesVM()
{
    GCPtr<PublicVM> vm;
    PublicVM::Create(vm);
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
    return vm;
}

class AttributesTest : public VMTest, public ::testing::WithParamInterface<Case>
{
};

class AttributesTraceTest : public VMTest
{
protected:
    std::vector<std::string> ScriptTraces() const
    {
        std::vector<std::string> lines;
        for (const TraceRecorder::Line& line : myTraces.myLines)
        {
            if (line.myChannels.Contains("sprock"))
                lines.push_back(line.myChannels.ToString() + " " + line.myText);
        }
        return lines;
    }
};

const Case kCases[] = {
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
};

INSTANTIATE_TEST_SUITE_P(Attributes, AttributesTest, ::testing::ValuesIn(kCases));
} // namespace

TEST_P(AttributesTest, GivesItsResultOrItsError)
{
    const Case& c = GetParam();
    GCPtr<PublicVM> vm = AttributesVM();
    std::string result = Eval(vm, c.expression);
    if (c.result)
    {
        EXPECT_EQ(result, c.result) << myTraces.Errors();
    }
    else
    {
        EXPECT_EQ(result, "<error>");
        EXPECT_NE(myTraces.Errors().find(std::string("Sprock script error\n") + c.error + "\n"),
                  std::string::npos)
            << myTraces.Errors();
    }
}

TEST_F(AttributesTraceTest, ChangesAreInPlaceAndKeptUpToAFailingArgument)
{
    GCPtr<PublicVM> vm = AttributesVM();
    ASSERT_TRUE(
        vm->ExecuteString("c = Attributes.New('a') d = c a = Attributes.New('p') b = Attributes.New('q')"
                          "u = a + b"));
    EXPECT_FALSE(vm->ExecuteString("Attributes.Add(c, 'x', 3)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ a x ]");
    ASSERT_TRUE(
        vm->ExecuteString("Attributes.Remove(c, 'nothing') Attributes.Remove(c, Attributes.New('a'))"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(c)"), "[ x ]");
    ASSERT_TRUE(vm->ExecuteString("Attributes.Reset(c)"));
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(d)"), "[ ]");
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(a) .. Attributes.DumpString(b)"), "[ p ][ q ]");
    EXPECT_EQ(Eval(vm, "Attributes.DumpString(a - a)"), "[ ]");
}

TEST_F(AttributesTraceTest, TraceObeysItsFilter)
{
    GCPtr<PublicVM> vm = AttributesVM();
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('ai', 'debug'), 'both %', 1)"));
    ASSERT_TRUE(vm->ExecuteString("Trace('none')"));
    ASSERT_TRUE(vm->ExecuteString("FilterTrace(Attributes.New('ai'))"));
    ASSERT_TRUE(vm->ExecuteString("Trace('none')"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('ai', 'debug'), 'both %', 2)"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New('debug'), 'debug only')"));
    ASSERT_TRUE(vm->ExecuteString("Trace(Attributes.New(), 'empty channels')"));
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
    myTraces.Clear();
    EXPECT_FALSE(vm->ExecuteString("Trace(5, 'x')"));
    EXPECT_NE(myTraces.Errors().find("Invalid argument 1."), std::string::npos);
    ASSERT_TRUE(vm->ExecuteString("Trace('% and %', Attributes.New('z'), 'x')"));
    EXPECT_EQ(ScriptTraces().back(), "[ sprock ] attr [ z ] and x\n");
}
