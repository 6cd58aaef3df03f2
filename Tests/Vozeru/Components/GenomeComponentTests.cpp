// The "Genome" component on a container agent: genome parts and their tables, the record of
// expressed segments, gene edits, mutation, crossover, and the errors of every function.
#include "DocumentComponentTest.h"

#include "Vozeru/Components/GenomePart.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gmock/gmock.h>

namespace
{
// The attribute values are picked to be told apart after reading: theta names the parameter len
// and so becomes 2.5, scalex is a plain number, and colour="+1" names no parameter, which leaves a
// trace and reads as 1. Double quotes inside let a test wrap the whole text in single quotes for a
// script string. Changing a value here breaks the expected tables, logs and find strings below.
const char kGenome[] =
    "<vibbet><parameters><parameter name=\"len\" value=\"2.5\"/></parameters>"
    "<bodysolid name=\"b\" theta=\"len\" scalex=\"1.5\" colour=\"+1\" mesh=\"Blob\"/></vibbet>";

// Tests act through scripts and look at the stored part from C++, so a result can be checked both
// as a script sees it and as the agent's container holds it.
class GenomeComponentTest : public DocumentComponentTest
{
protected:
    // Asks the agent's container afresh on each call, because a load replaces the part and a
    // pointer kept from before it would refer to the old one.
    GCPtr<GenomePart> Part()
    {
        GCPtr<GenomePart> part;
        GCPtr<GCObject> stored;
        myAgent->myContainer.GetPart(GenomeComponent::ourPartId, stored);
        // The slot is also where a plain XML document ends up. The cast fails for that, so an
        // empty result means that no genome is held, not that the slot is empty.
        part.DynamicCast(stored);
        return part;
    }

    // What an expression would have recorded: the tree's body solid as the given number.
    GenomeNode* RecordBodySolid(int number)
    {
        // Needs a genome loaded beforehand, since Part() is used without a check. The node belongs
        // to the genome, so the returned pointer is of use only until the next load or reset.
        GenomeNode* bodySolid = Part()->GetRoot()->FindChildStartingWith("bodysolid");
        Part()->Record(number, bodySolid);
        return bodySolid;
    }
};

TEST_F(GenomeComponentTest, GenomeTablesCarryTheShapeAttributesAsNumbers)
{
    WriteDoc("genome.xml", kGenome);
    // The dump lists keys in alphabetical order, which is why colour comes before element_type.
    // The parameter's own value stays the string "2.5", while theta, which refers to it, comes out
    // as the number 2.5.
    const std::string genomeTable =
        "{children={[1]={children={[1]={children={},element_type=\"parameter\",name=\"len\",value=\"2.5\"}},"
        "element_type=\"parameters\"},[2]={children={},colour=1,element_type=\"bodysolid\",mesh=\"Blob\","
        "name=\"b\",scalex=1.5,theta=2.5}},element_type=\"vibbet\"}";
    Run("Genome.Load(" + Quoted("genome.xml") + ")");
    ASSERT_TRUE(Part().IsValid());
    EXPECT_EQ(Dumped("Genome.GetAsTable()"), genomeTable);
    EXPECT_TRUE(myTraces.Has("Parameter +1 not found ("));
    EXPECT_EQ(Dumped("XML.GetAsTable()"), genomeTable);
    // The same text was found two lines up, so this can hold only if the trace list covers what
    // came after the first dump. The second dump reads the same element and must not look up +1
    // with a new trace.
    EXPECT_FALSE(myTraces.Has("Parameter +1 not found (")) << "traced once for the element";

    // An XML part of the same document keeps every value a string, and is no genome.
    Run("XML.Load(" + Quoted("genome.xml") + ")");
    // The document now in the slot is not a GenomePart, yet Genome.GetAsTable still answers from
    // it in the next line, with theta left as the name "len" instead of 2.5.
    EXPECT_FALSE(Part().IsValid());
    EXPECT_NE(Dumped("Genome.GetAsTable()").find("theta=\"len\""), std::string::npos);

    Run(std::string("Genome.LoadString('") + kGenome + "')");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), genomeTable);
    // A text that does not parse is traced as an error and discarded. The document loaded before
    // it must survive, which the unchanged table shows.
    Run("Genome.LoadString('<broken>')");
    EXPECT_TRUE(myTraces.Has("Error: XMLComponent::Load - XML string could not be parsed"));
    EXPECT_EQ(Dumped("XML.GetAsTable()"), genomeTable);
}

TEST_F(GenomeComponentTest, ResettingAGenomeDeletesTheNumberedSegmentsItRecorded)
{
    Run(std::string("Genome.LoadString('") + kGenome + "')");
    // Number 0 stands for root_segment and a number n above it for genome_segment n. The segments
    // are made by hand because nothing is grown here, and genome_segment2 is left out of the
    // record on purpose.
    GCPtr<Segment> root = CreateSegment(myAgent, "root_segment");
    GCPtr<Segment> first = CreateSegment(myAgent, "genome_segment1");
    GCPtr<Segment> unrecorded = CreateSegment(myAgent, "genome_segment2");
    GCPtr<Segment> third = CreateSegment(myAgent, "genome_segment3");
    // One node goes in under three numbers, which is enough here: the deletion goes by the
    // recorded numbers, not by how many different elements there are.
    RecordBodySolid(0);
    RecordBodySolid(1);
    RecordBodySolid(3);
    EXPECT_EQ(GenomeSegmentName(0), "root_segment");
    EXPECT_EQ(GenomeSegmentName(3), "genome_segment3");

    // Setting from a table resets the part, which deletes genome_segment1 and genome_segment3. The
    // root segment stays although 0 was recorded, and genome_segment2 stays because nobody
    // recorded it. The handles turn invalid when their segment is deleted, so no lookup by name is
    // needed.
    Run("Genome.SetFromTable({element_type = 'vibbet'})");
    EXPECT_TRUE(root.IsValid());
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(unrecorded.IsValid());
    EXPECT_FALSE(third.IsValid());
    ASSERT_TRUE(Part().IsValid());
    EXPECT_TRUE(Part()->GetSegmentNodes().empty());
    EXPECT_TRUE(Part()->GetNodeSegments().empty());
    EXPECT_EQ(Dumped("Genome.GetAsTable()"), "{children={},element_type=\"vibbet\"}");

    // A load replaces the part without touching the creature's segments.
    RecordBodySolid(2);
    // Segment 2 has just been recorded, despite the variable's name. If a load cleaned up as a
    // reset does, the segment would be gone here; instead only the record is dropped with the old
    // part.
    Run(std::string("Genome.LoadString('") + kGenome + "')");
    EXPECT_TRUE(unrecorded.IsValid());
    EXPECT_TRUE(Part()->GetSegmentNodes().empty());
}

TEST_F(GenomeComponentTest, AGeneOfAnExpressedElementChangesOnlyWhenItExists)
{
    Run(std::string("Genome.LoadString('") + kGenome + "')");
    GenomeNode* bodySolid = RecordBodySolid(4);
    Run("Genome.ModifyBodySolid(4, 'scalex', '3')");
    EXPECT_EQ(bodySolid->GetString("scalex"), "3");
    // The element has no scaley, and an edit must not add a gene that was absent. The fraction
    // matters too: rounding 4.9 would give 5, a number that is not in the record, as the next
    // check shows.
    Run("Genome.ModifyBodySolid(4.9, 'scaley', '3')");
    EXPECT_FALSE(bodySolid->HasAttribute("scaley"));
    EXPECT_EQ(ErrorOf("Genome.ModifyBodySolid(5, 'scalex', '1')"), "Genome segment 5 was not expressed");

    // Growing again needs a world to grow in; the record stays as it was.
    EXPECT_THAT(ErrorOf("Genome.ReExpress(4, 0)"), ::testing::EndsWith("No active scene"));
    EXPECT_EQ(Part()->FindSegmentNode(4), bodySolid);
    // Number 4 got as far as the missing scene, while 7 is refused for not being recorded. The
    // record is therefore looked up before the scene is asked for.
    EXPECT_EQ(ErrorOf("Genome.ReExpress(7, 0)"), "Genome segment 7 was not expressed");
}

TEST_F(GenomeComponentTest, MutationChangesTheGenomeInPlaceAndReturnsTheLog)
{
    Run(std::string("Genome.LoadString('") + kGenome + "')");
    // Lower and upper bound are both 2, so a randomised gene can come out as nothing but 2 and the
    // log can be compared word for word.
    WriteDoc("population.xml", "<Population><Classifier weight=\"1\"><Match><bodysolid name=\"\"/></Match>"
                               "<Mutation><attribute name=\"scalex\" type=\"randomise\"/>"
                               "<bounded lower=\"2\" upper=\"2\"/></Mutation></Classifier></Population>");
    Run("log = Genome.Mutate(" + Quoted("population.xml") + ", '', 1)");
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "log"),
              "On Node bodysolid called \"b\", Setting Gene \"scalex\" to \"2.000000\"\n");
    // The comma belongs to the search: it ends the number, so a value such as 2.5 would not pass
    // for 2. Finding it in the table shows that the loaded genome itself was changed.
    EXPECT_NE(Dumped("Genome.GetAsTable()").find("scalex=2,"), std::string::npos);
    Run("log = Genome.Mutate(" + Quoted("population.xml") + ", '', 0.7)");
    // The script stores into the same variable as before, so an empty text also shows that the
    // first call's log is not carried over.
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "log"), "");
    EXPECT_EQ(ErrorOf("Genome.Mutate(" + Quoted("none.xml") + ", '', 1)"),
              "Genome file not found " + Doc("none.xml"));
}

TEST_F(GenomeComponentTest, CrossoverReadsThePartnerAndThenRefuses)
{
    Run(std::string("Genome.LoadString('") + kGenome + "')");
    WriteDoc("partner.xml", "<vibbet/>");
    std::string refusal = ErrorOf("Genome.RandomCrossover(" + Quoted("partner.xml") + ", 'key')");
    // Calling rfind with position 0 tests for a prefix. What follows it in the message is left out
    // of the comparison but printed on failure.
    EXPECT_EQ(refusal.rfind("RELEASE_ASSERT(false) failed...", 0), 0u) << refusal;
    EXPECT_NE(Dumped("Genome.GetAsTable()").find("theta=2.5"), std::string::npos);
    // A missing partner gives its own error in place of the assertion, so the file is looked for
    // before the crossover is refused.
    EXPECT_EQ(ErrorOf("Genome.RandomCrossover(" + Quoted("none.xml") + ", 'key')"),
              "Genome file not found " + Doc("none.xml"));
}

TEST_F(GenomeComponentTest, EveryFunctionChecksItsArgumentsAndTheGenome)
{
    // This call has the right number and types of arguments, so the error it raises comes from the
    // surroundings: first from the missing genome, then from the missing scene.
    const std::string express =
        "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Vector.New(1, 1, 1), 0, 'tex')";
    std::string readRefusal;
    // The expected refusal is taken from the file system's own check, so the cases follow its
    // wording instead of repeating it.
    FileSystem::CheckReadPath("/outside/p.xml", readRefusal);
    const struct
    {
        // Without a genome that complaint wins over a wrong argument list: Genome.Mutate() with no
        // arguments still says "Genome not found". Load and LoadString need no genome and go
        // straight to their arguments. The cases with a genome spoil one argument at a time, and a
        // digit string such as '2' is refused where a number is wanted, although Lua would convert
        // it.
        bool myGenome;
        std::string myScript;
        std::string myError;
    } cases[] = {
        {false, express, "Genome not found"},
        {false, "Genome.ReExpress(0, 0)", "Genome not found"},
        {false, "Genome.ModifyBodySolid(0, 'a', 'b')", "Genome not found"},
        {false, "Genome.RandomCrossover('p', 'k')", "Genome not found"},
        {false, "Genome.Mutate()", "Genome not found"},
        {false, "Genome.Load()", "Invalid number of arguments, 1, 2,  expected, 0 got"},
        {false, "Genome.LoadString(1)", "Invalid argument 1."},
        // Outside a world there is no scene to grow the creature in.
        {true, express, "No active scene"},
        {true, "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Vector.New(1, 1, 1), 0)",
         "Invalid number of arguments, 5 expected, 4 got."},
        {true, "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Vector.New(1, 1, 1), 0, 'a', 1)",
         "Invalid number of arguments, 5 expected, 6 got."},
        {true, "Genome.Express(1, Quatn.New(), Vector.New(1, 1, 1), 0, 'tex')", "Invalid argument 1."},
        {true, "Genome.Express(Vector.New(0, 0, 0), Vector.New(), Vector.New(1, 1, 1), 0, 'tex')",
         "Invalid argument 2."},
        {true, "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Quatn.New(), 0, 'tex')",
         "Invalid argument 3."},
        {true, "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Vector.New(1, 1, 1), '2', 'tex')",
         "Invalid argument 4."},
        {true, "Genome.Express(Vector.New(0, 0, 0), Quatn.New(), Vector.New(1, 1, 1), 0, 5)",
         "Invalid argument 5."},
        {true, "Genome.ReExpress(0)", "Invalid number of arguments, 2 expected, 1 got."},
        {true, "Genome.ReExpress('0', 0)", "Invalid argument 1."},
        {true, "Genome.ReExpress(0, '0')", "Invalid argument 2."},
        {true, "Genome.ModifyBodySolid(0, 'a')", "Invalid number of arguments, 3 expected, 2 got."},
        {true, "Genome.ModifyBodySolid('0', 'a', 'b')", "Invalid argument 1."},
        {true, "Genome.ModifyBodySolid(0, 1, 'b')", "Invalid argument 2."},
        {true, "Genome.ModifyBodySolid(0, 'a', 2)", "Invalid argument 3."},
        {true, "Genome.RandomCrossover('p')", "Invalid number of arguments, 2 expected, 1 got."},
        {true, "Genome.RandomCrossover(1, 'k')", "Invalid argument 1."},
        {true, "Genome.RandomCrossover('p', 1)", "Invalid argument 2."},
        {true, "Genome.RandomCrossover('/outside/p.xml', 'k')", readRefusal},
        {true, "Genome.Mutate('p', 'k')", "Invalid number of arguments, 3 expected, 2 got."},
        {true, "Genome.Mutate(1, 'k', 1)", "Invalid argument 1."},
        {true, "Genome.Mutate('p', 1, 1)", "Invalid argument 2."},
        {true, "Genome.Mutate('p', 'k', '1')", "Invalid argument 3."},
        {true, "Genome.Mutate('/outside/p.xml', 'k', 1)", readRefusal},
    };
    for (const auto& test : cases)
    {
        // The state is set up anew for each case, so no case depends on the one before it. For the
        // cases without a genome, a plain XML document fills the slot, which is a stricter setting
        // than an empty one.
        if (test.myGenome)
            Run(std::string("Genome.LoadString('") + kGenome + "')");
        else
            Run("XML.FromString('<vibbet/>')");
        // Just the end is compared, which leaves room for whatever the script engine puts before
        // the message.
        EXPECT_THAT(ErrorOf(test.myScript), ::testing::EndsWith(test.myError)) << test.myScript;
    }
}
} // namespace
