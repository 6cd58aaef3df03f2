// The genome tree: structure, walks, attributes, typed reads, parameters and the expression
// links.
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeTestSupport.h"

#include "Support/TestSupport.h"

#include <gmock/gmock.h>

#include <climits>
#include <functional>

namespace
{
// Builds small trees by hand, without the parser, so nodes made here carry no file name or line.
class GenomeNodeTest : public GenomeTest
{
protected:
    // With a parent, the new node belongs to that parent and is deleted with it. Without one, the
    // caller owns the node and has to delete it or hand it to a smart pointer.
    static GenomeNode* Node(const std::string& name, GenomeNode* parent = nullptr)
    {
        auto* node = new GenomeNode;
        node->SetName(name);
        if (parent)
            node->SetParent(parent);
        return node;
    }

    static std::string Names(const std::vector<GenomeNode*>& nodes)
    {
        // The blank goes in front of every name but the first, so nodes a and b give "a b" and an
        // empty list gives an empty string.
        std::string text;
        for (const GenomeNode* node : nodes)
            text += (text.empty() ? "" : " ") + node->GetName();
        return text;
    }
};

TEST_F(GenomeNodeTest, ChildrenKeepDocumentOrderAndAncestorsAreFoundFromTheParentUp)
{
    // The two bodysolid elements lie one inside the other and neuron lies in the inner one, so a
    // search by name can tell the nearest ancestor from a farther one and from the node itself.
    std::unique_ptr<GenomeNode> root(Node("vibbet"));
    GenomeNode* body = Node("bodysolid", root.get());
    GenomeNode* params = Node("parametersA", body);
    GenomeNode* limb = Node("bodysolid", body);
    GenomeNode* neuron = Node("neuron", limb);

    EXPECT_TRUE(root->IsRoot());
    EXPECT_FALSE(body->IsRoot());
    EXPECT_EQ(Names(body->GetChildren()), "parametersA bodysolid");
    // HasChild compares the whole name, so "parameters" does not match parametersA, while the
    // search by prefix finds it.
    EXPECT_TRUE(body->HasChild("bodysolid"));
    EXPECT_FALSE(body->HasChild("parameters"));
    EXPECT_TRUE(body->HasChildStartingWith("parameters"));
    EXPECT_EQ(body->FindChildStartingWith("param"), params);
    EXPECT_EQ(body->FindChildStartingWith("x"), nullptr);

    EXPECT_EQ(neuron->FindAncestor("bodysolid"), limb) << "the nearest";
    EXPECT_EQ(limb->FindAncestor("bodysolid"), body) << "proper ancestors only";
    EXPECT_EQ(body->FindAncestor("bodysolid"), nullptr);
    EXPECT_TRUE(neuron->HasAncestor("vibbet"));
    EXPECT_FALSE(root->HasAncestor("vibbet"));
    // This variant begins at the node itself, so the root matches its own name although it has no
    // ancestors.
    EXPECT_TRUE(root->IsOrHasAncestor("vibbet"));
    EXPECT_FALSE(neuron->IsOrHasAncestor("dendrite"));

    // Removing a child hands it back to the caller without deleting it, which is why it is deleted
    // by hand below. From then on the root no longer covers it.
    body->RemoveChild(params);
    EXPECT_EQ(Names(body->GetChildren()), "bodysolid");
    EXPECT_TRUE(params->IsRoot());
    body->RemoveChild(params); // not a child: nothing happens
    delete params;

    // Moving a node to another parent takes it out of the first, so no two parents own it.
    root->AddChild(neuron);
    EXPECT_EQ(Names(root->GetChildren()), "bodysolid neuron");
    EXPECT_EQ(limb->GetChildCount(), 0u);
    EXPECT_EQ(neuron->GetParent(), root.get());

    // The root is an ancestor of limb, so this link would close a loop. The text "RELEASE_ASSERT("
    // is 15 characters long; comparing just these leaves the rest of the assertion message open.
    EXPECT_EQ(Testing::MessageOf([&] { limb->AddChild(root.get()); }).substr(0, 15), "RELEASE_ASSERT(")
        << "a cycle is refused";
    // The refusal comes before any link is changed: the root still has no parent.
    EXPECT_TRUE(root->IsRoot());
}

TEST_F(GenomeNodeTest, SwappedSubtreesMoveWholeToTheEndOfTheOtherParent)
{
    // Starts as root with a, b and c, where a has a child of its own to show that a subtree moves
    // as a whole.
    std::unique_ptr<GenomeNode> root(Node("root"));
    GenomeNode* a = Node("a", root.get());
    Node("a1", a);
    GenomeNode* b = Node("b", root.get());
    Node("c", root.get());
    // Neither node takes the other's old place. Both are taken out and appended, which leaves c in
    // front.
    GenomeNode::SwapSubtrees(a, b);
    EXPECT_EQ(Shape(root.get()), "root( c() b() a( a1()))") << "same parent: b, then a, at the end";

    GenomeNode* x = Node("x", root.get());
    GenomeNode* y = Node("y", x);
    Node("z", x);
    // Here the parents differ: a goes to the end of x, behind z, and y goes to the end of root,
    // behind x.
    GenomeNode::SwapSubtrees(a, y);
    EXPECT_EQ(Shape(root.get()), "root( c() b() x( z() a( a1())) y())");

    // Both refused swaps could not end in a tree: the root has no parent to give to the other
    // node, and a node inside x cannot trade places with x.
    EXPECT_EQ(Testing::MessageOf([&] { GenomeNode::SwapSubtrees(root.get(), a); }).substr(0, 15),
              "RELEASE_ASSERT(")
        << "the root has no parent";
    EXPECT_EQ(Testing::MessageOf([&] { GenomeNode::SwapSubtrees(x, a); }).substr(0, 15), "RELEASE_ASSERT(")
        << "a inside x";
    // The shape is the same as before the two refused swaps, so nothing was moved before the
    // checks.
    EXPECT_EQ(Shape(root.get()), "root( c() b() x( z() a( a1())) y())");
}

TEST_F(GenomeNodeTest, WalksVisitEveryNodeOnceInPreOrderAndLeaveThemMarked)
{
    // The branches have different depths, so a walk level by level would give another order than
    // the expected one.
    std::unique_ptr<GenomeNode> root = Parse("<r><a><a1/><a2><a21/></a2></a><b/><c><c1/></c></r>");
    std::vector<GenomeNode*> visited;
    // NextUnmarked goes by the marks stored in the nodes, so they must be cleared before a full
    // walk. Each call marks the node it returns, and a null pointer ends the loop.
    root->ClearMarks();
    while (GenomeNode* node = root->NextUnmarked())
        visited.push_back(node);
    EXPECT_EQ(Names(visited), "r a a1 a2 a21 b c c1");

    std::vector<GenomeNode*> walked;
    // The loop above has left all the nodes marked, yet this walk visits each of them again:
    // WalkPreOrder clears the marks itself.
    root->WalkPreOrder([&](GenomeNode* node) { walked.push_back(node); });
    EXPECT_EQ(walked, visited);
    EXPECT_EQ(root->NextUnmarked(), nullptr) << "a walk leaves every node marked";

    // Clearing one subtree's marks makes the next walk from the root visit that subtree only.
    GenomeNode* a2 = visited[3];
    a2->ClearMarks();
    // The marks on r and a stop these two from being returned but not the search below them,
    // otherwise a2 would not be reached.
    std::vector<GenomeNode*> again;
    while (GenomeNode* node = root->NextUnmarked())
        again.push_back(node);
    EXPECT_EQ(Names(again), "a2 a21");
}

TEST_F(GenomeNodeTest, AttributesAreKeptInNameOrder)
{
    // SetAttribute returns true when it adds a name and false when it replaces a value.
    // ReplaceAttribute returns true when the name exists and otherwise adds nothing, so gamma
    // stays absent.
    GenomeNode node;
    EXPECT_TRUE(node.SetAttribute("zeta", "1"));
    EXPECT_TRUE(node.SetAttribute("Alpha", "2"));
    EXPECT_TRUE(node.SetAttribute("beta", "3"));
    EXPECT_FALSE(node.SetAttribute("beta", "4")) << "replaced";
    EXPECT_TRUE(node.ReplaceAttribute("zeta", "5"));
    EXPECT_FALSE(node.ReplaceAttribute("gamma", "6"));
    EXPECT_FALSE(node.HasAttribute("gamma"));
    ASSERT_EQ(node.GetAttributeCount(), 3u);
    std::string order;
    for (std::size_t i = 0; i < node.GetAttributeCount(); i++)
        order += node.GetAttributeAt(i).first + "=" + node.GetAttributeAt(i).second + " ";
    EXPECT_EQ(order, "Alpha=2 beta=4 zeta=5 ") << "byte order: capitals first";
    // With three attributes the valid positions are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(Testing::MessageOf([&] { node.GetAttributeAt(3); }).substr(0, 15), "RELEASE_ASSERT(");
}

// One attribute value with what each way of reading it must give.
struct NumberCase
{
    const char* myValue;
    // Expected with and without a default, since the attribute exists in both cases.
    double myNumber;
    bool myParameter; // read as a parameter name
    // The one trace of the reads, which names the attribute and what it reads as; "" for none.
    const char* myTrace;
};

class GenomeNumberTest : public GenomeTest, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(GenomeNumberTest, ReadsTheNumericPrefixOrAParameterName)
{
    // The node is made by hand, so the trace can name only the attribute and not a file, line or
    // element.
    const NumberCase& c = GetParam();
    GenomeNode node;
    node.SetAttribute("v", c.myValue);
    // IsNumeric and the reading as a parameter name exclude each other; an empty value counts as
    // numeric.
    EXPECT_EQ(node.IsNumeric("v"), !c.myParameter);
    EXPECT_DOUBLE_EQ(node.GetNumber("v"), c.myNumber);
    // The default of 7 stands in for an absent attribute only. A value that cannot be read keeps
    // its own fallback, 0 for a bad number and 1 for an unknown parameter.
    EXPECT_DOUBLE_EQ(node.GetNumber("v", 7.0), c.myNumber);
    if (*c.myTrace)
    {
        // The value has been read twice by now but must have left a single trace.
        ASSERT_EQ(myTraces.myLines.size(), 1u) << "traced once, however often it is read";
        EXPECT_EQ(myTraces.myLines[0].myText, c.myTrace);
    }
    else
        EXPECT_TRUE(myTraces.myLines.empty());
}

// Among these values, one that begins with a digit, minus or point is read as a number up to the
// first character that does not fit, so "3.5cm" gives 3.5. A plus, a blank or a letter in front
// makes it a parameter name, and since none is defined here the result is 1. A blank after the
// number is accepted without a trace.
INSTANTIATE_TEST_SUITE_P(
    Values, GenomeNumberTest,
    ::testing::Values(
        NumberCase{"2.5", 2.5, false, ""}, NumberCase{"-0.25e1", -2.5, false, ""},
        NumberCase{"7 ", 7.0, false, ""},
        NumberCase{"3.5cm", 3.5, false, "Value 3.5cm is not a number (v=\"3.5cm\" reads as 3.5)\n"},
        NumberCase{"-", 0.0, false, "Value - is not a number (v=\"-\" reads as 0)\n"},
        NumberCase{".", 0.0, false, "Value . is not a number (v=\".\" reads as 0)\n"},
        NumberCase{"", 0.0, false, ""},
        NumberCase{"+1", 1.0, true, "Parameter +1 not found (v=\"+1\" reads as 1)\n"},
        NumberCase{" 4", 1.0, true, "Parameter  4 not found (v=\" 4\" reads as 1)\n"},
        NumberCase{"width", 1.0, true, "Parameter width not found (v=\"width\" reads as 1)\n"}));

TEST_F(GenomeNodeTest, AValueThatDoesNotReadNamesItsFileLineAndElement)
{
    // Nodes made by the loader know their position, so here the trace can give the line, the
    // element and its name attribute.
    GenomeLoader loader;
    ASSERT_TRUE(
        loader.LoadString("<vibbet>\n<bodysolid name=\"tail\" theta=\"abc\" phi=\"9O\"/>\n</vibbet>"));
    const GenomeNode* tail = loader.GetRoot()->GetChild(0);
    // The results are dropped, as only the traces matter. In phi the second character is the
    // letter O, so reading stops after the 9.
    tail->GetNumber("theta");
    tail->GetNumber("phi");
    EXPECT_TRUE(myTraces.Has(
        "Parameter abc not found (Genome, line 2: bodysolid \"tail\": theta=\"abc\" reads as 1)\n"));
    EXPECT_TRUE(myTraces.Has(
        "Value 9O is not a number (Genome, line 2: bodysolid \"tail\": phi=\"9O\" reads as 9)\n"));
}

TEST_F(GenomeNodeTest, TypedReadsConvertOnlyAttributesThatExist)
{
    // The values are picked for the borders of conversion: leading blanks, trailing letters,
    // prefixes of other bases, a number too large for an int and words in different case.
    GenomeNode node;
    node.SetAttribute("count", " 12abc");
    node.SetAttribute("negative", "-3");
    node.SetAttribute("word", "many");
    node.SetAttribute("hex", "0x1F");
    node.SetAttribute("octal", "010");
    node.SetAttribute("huge", "99999999999");
    node.SetAttribute("yes", "yes");
    node.SetAttribute("true", "true");
    node.SetAttribute("True", "True");
    node.SetAttribute("one", "1");
    node.SetAttribute("name", "head");

    // Blanks in front are skipped and reading stops at the first character that is no digit, so "
    // 12abc" gives 12. Without any digit the result is 0, and a number beyond the range is held at
    // INT_MAX.
    EXPECT_EQ(node.GetInteger("count"), 12);
    EXPECT_EQ(node.GetInteger("negative"), -3);
    EXPECT_EQ(node.GetInteger("word"), 0);
    EXPECT_EQ(node.GetInteger("hex"), 0) << "base 10 stops at the x";
    EXPECT_EQ(node.GetInteger("octal"), 10);
    EXPECT_EQ(node.GetInteger("huge"), INT_MAX);
    EXPECT_EQ(node.GetInteger("absent", 5), 5);
    // Here the prefix selects the base: 0x1F is 1 * 16 + 15 = 31, and the leading zero makes 010
    // octal, which is 8. The count without a prefix stays decimal.
    EXPECT_EQ(node.GetIntegerAnyBase("hex"), 31);
    EXPECT_EQ(node.GetIntegerAnyBase("octal"), 8);
    EXPECT_EQ(node.GetIntegerAnyBase("count"), 12);
    EXPECT_EQ(node.GetIntegerAnyBase("absent", -1), -1);

    // Of these values only the lower-case words yes and true count as true; "1" and "True" do not.
    EXPECT_TRUE(node.GetBool("yes"));
    EXPECT_TRUE(node.GetBool("true"));
    EXPECT_FALSE(node.GetBool("True"));
    EXPECT_FALSE(node.GetBool("one"));
    EXPECT_TRUE(node.GetBool("absent", true));
    EXPECT_FALSE(node.GetBool("True", true)) << "an existing value is converted, not defaulted";

    EXPECT_EQ(node.GetString("name"), "head");
    EXPECT_EQ(node.GetString("absent", "x"), "x");
    EXPECT_EQ(node.GetStringOrEmpty("absent"), "");

    // Without a default the attribute is compulsory, and every typed read throws the same message.
    // The wrapper type discards the different return types so that the reads fit in one list.
    for (auto read : std::vector<std::function<void()>>{[&] { node.GetString("absent"); },
                                                        [&] { node.GetNumber("absent"); },
                                                        [&] { node.GetInteger("absent"); },
                                                        [&] { node.GetIntegerAnyBase("absent"); },
                                                        [&] { node.GetBool("absent"); }})
        EXPECT_EQ(Testing::MessageOf(read), "Compulsory attribute absent doesn't exist");
}

TEST_F(GenomeNodeTest, VectorsReadTheirComponentsLastFirstAndDefaultEachOnItsOwn)
{
    // Only x is set, so y and z come from their own components of the default. Without a default
    // the read fails at z, the first component tried, although y is missing too.
    GenomeNode node;
    node.SetAttribute("scalex", "2");
    Vector partial = node.GetVector("scale", Vector(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(partial, Vector(2.0f, 6.0f, 7.0f));
    EXPECT_EQ(Testing::MessageOf([&] { node.GetVector("scale"); }),
              "Compulsory attribute scalez doesn't exist");

    // The order of the two traces shows the order of the reads. The value of z is a plain number
    // and leaves no trace.
    GenomeNode named;
    named.SetAttribute("posx", "px");
    named.SetAttribute("posy", "py");
    named.SetAttribute("posz", "0.1");
    EXPECT_EQ(named.GetVector("pos"), Vector(1.0f, 1.0f, 0.1f));
    ASSERT_EQ(myTraces.myLines.size(), 2u);
    EXPECT_EQ(myTraces.myLines[0].myText, "Parameter py not found (posy=\"py\" reads as 1)\n")
        << "z, then y, then x";
    EXPECT_EQ(myTraces.myLines[1].myText, "Parameter px not found (posx=\"px\" reads as 1)\n");
    EXPECT_TRUE(myTraces.myLines[0].myChannels.Contains("release"));
}

TEST_F(GenomeNodeTest, ParametersAreFoundInTheNearestFirstBlockUpTheTree)
{
    // The root's block defines size as 10 and the body's first block defines it as 4, so each
    // result below shows which block was searched. A block is recognised by the start of its name,
    // which is why parametersGlobal counts as one.
    std::unique_ptr<GenomeNode> root = Parse(R"(
        <vibbet>
            <parametersGlobal>
                <parameter name="size" value="10"/>
                <parameter name="shared" value="3"/>
                <parameter name="empty"/>
                <parameter name="tie">
                    <alternative weight="2" value="20"/>
                    <note/>
                    <alternative weight="2" value="21"/>
                    <alternative weight="1" value="22"/>
                </parameter>
                <parameter name="hopeless">
                    <alternative weight="-1000" value="5"/>
                </parameter>
                <parameter name="indirect">
                    <alternative weight="low" value="size"/>
                    <alternative weight="0.5" value="6"/>
                </parameter>
                <parameter name="low" value="0.75"/>
            </parametersGlobal>
            <bodysolid size="size" scale="shared" a="tie" b="hopeless" c="empty" d="indirect" e="local">
                <parameters>
                    <parameter name="size" value="4"/>
                    <parameterish name="local" value="9"/>
                </parameters>
                <parameters>
                    <parameter name="local" value="8"/>
                </parameters>
            </bodysolid>
        </vibbet>)");
    // Child 0 is the parametersGlobal block, so the body is child 1.
    const GenomeNode* body = root->GetChild(1);
    EXPECT_DOUBLE_EQ(body->GetNumber("size"), 4.0) << "the node's own definition wins";
    EXPECT_DOUBLE_EQ(body->GetNumber("scale"), 3.0) << "found at the ancestor";
    // The note element between the alternatives is passed over. Weights 2, 2 and 1 leave the
    // second alternative, 21, as the winner.
    EXPECT_DOUBLE_EQ(body->GetNumber("a"), 21.0) << "equal weights: the later one";
    EXPECT_DOUBLE_EQ(body->GetNumber("b"), 0.0) << "no alternative reaches -999";
    // A parameter with neither a value nor alternatives counts as found and reads as 0, unlike an
    // unknown name, which reads as 1.
    EXPECT_DOUBLE_EQ(body->GetNumber("c"), 0.0);
    // The weight low reads as 0.75 and beats 0.5, so the value is the parameter size. That gives
    // 10 and not 4: names inside a parameter are looked up from where it is defined, not from the
    // body that asked for it.
    EXPECT_DOUBLE_EQ(body->GetNumber("d"), 10.0) << "weight and value name parameters too";
    EXPECT_DOUBLE_EQ(body->GetNumber("e"), 1.0) << "neither the look-alike element nor the second block";
    EXPECT_TRUE(myTraces.Has("Parameter local not found ("));

    // The search goes upwards only. From the root the body's block is out of sight, so size is 10
    // here.
    double value = 0.0;
    EXPECT_FALSE(root->FindNumberParameter("nothing", value));
    EXPECT_TRUE(root->FindNumberParameter("size", value));
    EXPECT_DOUBLE_EQ(value, 10.0);
}

TEST_F(GenomeNodeTest, StringParametersUseTheirStringAttribute)
{
    std::unique_ptr<GenomeNode> root = Parse(R"(
        <vibbet>
            <parameters>
                <parameter name="plain" string="bare"/>
                <parameter name="nothing"/>
                <parameter name="choice">
                    <alternative weight="1" string="first"/>
                    <alternative weight="1" string="second"/>
                </parameter>
                <parameter name="none">
                    <alternative weight="-2000" string="never"/>
                </parameter>
                <parameter name="broken">
                    <alternative weight="1"/>
                </parameter>
            </parameters>
            <parameters><parameter value="1"/></parameters>
        </vibbet>)");
    std::string value;
    EXPECT_TRUE(root->FindStringParameter("plain", value));
    EXPECT_EQ(value, "bare");
    // A parameter with neither a string nor alternatives is still found, but gives a fixed text.
    // One whose alternatives all weigh too little is found as well and gives an empty string.
    EXPECT_TRUE(root->FindStringParameter("nothing", value));
    EXPECT_EQ(value, "unknown string");
    EXPECT_TRUE(root->FindStringParameter("choice", value));
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(root->FindStringParameter("none", value));
    EXPECT_EQ(value, "");
    // The second block holds a parameter without a name, which would make the search throw. The
    // plain false shows that only the first block was looked at.
    EXPECT_FALSE(root->FindStringParameter("other", value));
    // The element at fault is named, with its line.
    EXPECT_EQ(Testing::MessageOf([&] { root->FindStringParameter("broken", value); }),
              "Genome, line 14: alternative: Compulsory attribute string doesn't exist");

    // The block holds five parameters at positions 0 to 4, so the added node is at 5. It belongs
    // to the block and did not come from the parser, so the message names no file or line.
    GenomeNode* parameters = root->GetChild(0);
    parameters->AddChild(new GenomeNode);
    parameters->GetChild(5)->SetName("parameter");
    EXPECT_EQ(Testing::MessageOf([&] { root->FindStringParameter("missing", value); }),
              "parameter: Compulsory attribute name doesn't exist")
        << "every parameter before a match needs a name";
}

TEST_F(GenomeNodeTest, ParametersThatReferToThemselvesAreRefusedQuickly)
{
    // a and b name each other and would go on forever. The chain from w0 to w10 has no loop and
    // only 11 levels, far below 64, but each level looks up the next one at least four times, for
    // three weights and the winner's value. That makes 4^10 = 1048576 lookups at the end, so the
    // bound on lookups is what stops it.
    std::unique_ptr<GenomeNode> root = Parse(R"(
        <vibbet loop="a" wide="w0" good="w10">
            <parameters>
                <parameter name="a" value="b"/>
                <parameter name="b" value="a"/>
                <parameter name="w0"><alternative weight="w1" value="w1"/><alternative weight="w1" value="w1"/>
                    <alternative weight="w1" value="w1"/></parameter>
                <parameter name="w1"><alternative weight="w2" value="w2"/><alternative weight="w2" value="w2"/>
                    <alternative weight="w2" value="w2"/></parameter>
                <parameter name="w2"><alternative weight="w3" value="w3"/><alternative weight="w3" value="w3"/>
                    <alternative weight="w3" value="w3"/></parameter>
                <parameter name="w3"><alternative weight="w4" value="w4"/><alternative weight="w4" value="w4"/>
                    <alternative weight="w4" value="w4"/></parameter>
                <parameter name="w4"><alternative weight="w5" value="w5"/><alternative weight="w5" value="w5"/>
                    <alternative weight="w5" value="w5"/></parameter>
                <parameter name="w5"><alternative weight="w6" value="w6"/><alternative weight="w6" value="w6"/>
                    <alternative weight="w6" value="w6"/></parameter>
                <parameter name="w6"><alternative weight="w7" value="w7"/><alternative weight="w7" value="w7"/>
                    <alternative weight="w7" value="w7"/></parameter>
                <parameter name="w7"><alternative weight="w8" value="w8"/><alternative weight="w8" value="w8"/>
                    <alternative weight="w8" value="w8"/></parameter>
                <parameter name="w8"><alternative weight="w9" value="w9"/><alternative weight="w9" value="w9"/>
                    <alternative weight="w9" value="w9"/></parameter>
                <parameter name="w9"><alternative weight="w10" value="w10"/><alternative weight="w10" value="w10"/>
                    <alternative weight="w10" value="w10"/></parameter>
                <parameter name="w10" value="1"/>
            </parameters>
        </vibbet>)");
    // Both refusals share this part of the message, whichever bound was reached.
    const std::string refused = " refers to itself or needs more than 64 levels or 100000 lookups";
    EXPECT_THAT(Testing::MessageOf([&] { root->GetNumber("loop"); }), ::testing::HasSubstr(refused));
    EXPECT_THAT(Testing::MessageOf([&] { root->GetNumber("wide"); }), ::testing::HasSubstr(refused))
        << "3^10 and more reads are cut short";
    // This read follows two that used up a bound. It would be refused too if their counts were
    // carried over.
    EXPECT_DOUBLE_EQ(root->GetNumber("good"), 1.0) << "the counters start again";
}

// Writes its name to the log when it is destroyed, so the log shows which objects went and in what
// order. It keeps a reference, so the log has to outlive every probe.
struct Probe : GCObject
{
    Probe(std::vector<std::string>& log, const std::string& name) : myLog(log), myName(name) {}
    ~Probe() override { myLog.push_back(myName); }
    std::vector<std::string>& myLog;
    std::string myName;
};

TEST_F(GenomeNodeTest, DeletingATreeLetsGoOfTheChildrensObjectsFirst)
{
    // Declared first and so destroyed last: the pointer kept below lets go of its probe at the end
    // of the test, which still writes to the log.
    std::vector<std::string> log;
    auto* root = new GenomeNode;
    GenomeNode* child = Node("child", root);
    // The links are set in another order than the expected one, so the log reflects the order in
    // which the node lets go of them and not the order of assignment.
    root->myPhysical = GCPtr<GCObject>(new Probe(log, "root physical"));
    root->myGeometry = GCPtr<GCObject>(new Probe(log, "root geometry"));
    root->myVisual = GCPtr<GCObject>(new Probe(log, "root visual"));
    root->myNeuralBag = GCPtr<GCObject>(new Probe(log, "root bag"));
    root->myConnector = GCPtr<GCObject>(new Probe(log, "root connector"));
    child->myPhysical = GCPtr<GCObject>(new Probe(log, "child physical"));
    // A second holder for the visual object, which is therefore missing from the expected log.
    GCPtr<GCObject> kept = root->myVisual;
    // Deletes the child as well, which is why its probe is in the log without a separate delete.
    delete root;
    std::vector<std::string> expected = {"child physical", "root bag", "root connector", "root physical",
                                         "root geometry"};
    EXPECT_EQ(log, expected) << "a link still held elsewhere keeps its object";
    EXPECT_TRUE(kept.IsValid());
}

TEST_F(GenomeNodeTest, ReleasingAndDestroyingTheExpressionSpareGeometryAndConnector)
{
    // The log is declared before the node because the node's remaining links are let go at the end
    // of the test and still write to it.
    std::vector<std::string> log;
    GenomeNode node;
    // Sets every link anew, so the same starting state can be used for both calls. Whatever the
    // links held before is let go, which may add to the log.
    auto fill = [&]
    {
        node.myPhysical = GCPtr<GCObject>(new Probe(log, "physical"));
        node.myVisual = GCPtr<GCObject>(new Probe(log, "visual"));
        node.myNeuralBag = GCPtr<GCObject>(new Probe(log, "bag"));
        node.myGeometry = GCPtr<GCObject>(new Probe(log, "geometry"));
        node.myConnector = GCPtr<GCObject>(new Probe(log, "connector"));
        // Any address that is not null will do, as the test only checks that the pointer is
        // cleared. It does not point to a neuron and must not be followed.
        node.myNeuron = reinterpret_cast<Neuron*>(&node);
    };
    fill();
    // With this second holder, releasing the node's link leaves the visual object alive, so it
    // does not show up in the log.
    GCPtr<GCObject> visual = node.myVisual;
    node.ReleaseExpression();
    EXPECT_EQ(log, (std::vector<std::string>{"physical", "bag"}));
    EXPECT_TRUE(visual.IsValid()) << "released, not destroyed";
    EXPECT_FALSE(node.myPhysical.IsValid());
    EXPECT_TRUE(node.myGeometry.IsValid());
    EXPECT_TRUE(node.myConnector.IsValid());
    EXPECT_EQ(node.myNeuron, nullptr);

    // Emptying the log once is not enough. Resetting visual destroys the first visual object, and
    // filling again replaces the geometry and connector that the release had spared. All three
    // write their names, hence the second clear after fill.
    log.clear();
    visual.Reset();
    fill();
    log.clear();
    // Held from outside just as in the first half, so the only difference is the call that
    // follows.
    visual = node.myVisual;
    node.DestroyExpression();
    // The visual object is now in the log, between physical and bag, although it still had a
    // holder. That holder's pointer turns invalid instead of dangling.
    EXPECT_EQ(log, (std::vector<std::string>{"physical", "visual", "bag"}));
    EXPECT_FALSE(visual.IsValid()) << "destroyed whoever holds it";
    EXPECT_TRUE(node.myGeometry.IsValid());
    EXPECT_EQ(node.myNeuron, nullptr);
}
} // namespace
