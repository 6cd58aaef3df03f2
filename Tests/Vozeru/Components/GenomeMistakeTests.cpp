// Mistakes in a genome as its author meets them: growing it either stops with a script error
// that names the file, the line, the element and the value, or goes on and traces, once, what
// it ignored or could not connect.
#include "Core/File/ContentSource.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using KarmaTesting::KarmaWorldTest;

namespace
{
// The wagger of the examples, one element to a line, with a mistake put in at a marker.
std::string Wagger(const std::string& body, const std::string& tail, const std::string& inTail,
                   const std::string& axon = "<axon destination=\"y_rotation\"/>")
{
    // The numbers at the right are lines of the finished text, and the expected messages cite
    // them, so an inserted piece must not contain a line break. The body piece lands inside the
    // start tag: it can be an attribute, or, as "><hingeconnector/", it closes the tag and opens a
    // child that the following ">" completes. The tail piece is an element name, used in both its
    // start and end tag to keep the XML well formed.
    return "<vibbet name=\"wagger\">\n"                                            // 1
           "<bodysolid name=\"body\" scalex=\"1\" scaley=\"0.5\" scalez=\"1.4\"" + // 2
           body +
           ">\n<" + tail + " name=\"tail\" theta=\"180\" scalex=\"0.2\">\n" + // 3
           inTail + "\n" +                                                    // 4
           "<brain>\n"                                                        // 5
           "<neuron name=\"clock\">\n"                                        // 6
           "<accumulatorfunction_timer timeinterval=\"0.03\"/>\n"             // 7
           "<transferfunction_sine/>\n" +                                     // 8
           axon +
           "\n" + // 9
           "</neuron>\n</brain>\n</" + tail + ">\n</bodysolid>\n</vibbet>\n";
}

const char kJoint[] = "<cardanconnector y_minangle=\"-40\" y_maxangle=\"40\"/>";

// The wagger with its cardan, its first "from" replaced by "to".
std::string Changed(const std::string& from, const std::string& to)
{
    // The text to replace must occur in the wagger, for replace throws when find comes back with
    // npos. Only the first hit changes: scalex="0.2" meets the tail, scaley="0.5" the body.
    std::string genome = Wagger("", "bodysolid", kJoint);
    return genome.replace(genome.find(from), from.size(), to);
}

// One row of the table. The two expectations are independent: a mistake may stop the growth, leave
// a trace, or do both.
struct Mistake
{
    // Used as the label of a failed check, so a broken row can be found without counting.
    const char* myWhat;
    std::string myGenome;
    // The beginning of the script error of Genome.Express after "Genome FILE, line ", or "" when
    // it grows.
    const char* myError;
    // A trace line it leaves, after "Genome FILE, line " where it names the genome's place.
    const char* myTrace;
};

class GenomeMistakes : public KarmaWorldTest
{
protected:
    // The world has no ground and takes no steps in these tests, since they end with the growing
    // itself.
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        StartWorld();
    }

    // Held by the test as a script holds its agents.
    std::vector<GCPtr<ContainerAgent>> myCreatures;

    // Load and growth run as one script, so an error from either comes back as the result, and
    // "(no error)" means that both went through. The genome is written to a file first because the
    // messages under test name one.
    std::string Express(const std::string& file, const std::string& genome,
                        const GCPtr<ContainerAgent>& agent)
    {
        WritePlain("Agents/World/Test/" + file, genome);
        return ErrorOf(agent, "Genome.Load(Agent.GetPath() .. '" + file +
                                  "')\nGenome.Express(V(0, 2, 0), Q(), V(1, 1, 1), 0, 'Textures')");
    }
};

TEST_F(GenomeMistakes, EachIsNamedWhereTheAuthorFindsIt)
{
    const Mistake mistakes[] = {
        {"a misspelt joint", Wagger("", "bodysolid", "<cardanconector/>"), "",
         "4: element cardanconector is not part of the genome vocabulary here and is ignored, with "
         "everything "
         "in it"},
        {"an unread attribute", Wagger(" colour_rde=\"0.5\"", "bodysolid", kJoint), "",
         "2: attribute colour_rde=\"0.5\" of bodysolid \"body\" is not read and is ignored"},
        {"a colour number beside a colour", Wagger(" colour_red=\"1\" colour=\"0.5\"", "bodysolid", kJoint),
         "", "2: attribute colour=\"0.5\" of bodysolid \"body\" is not read"},
        {"an axon to a misspelt neuron", Wagger("", "bodysolid", kJoint, "<axon destination=\"y_rotaton\"/>"),
         "", "Axon from clock didn't manage to find neuron y_rotaton (Genome "},
        {"a misspelt body solid", Wagger("", "bodysolyd", kJoint),
         "4: cardanconnector: a connector must lie in the bodysolid it joins, but it lies in bodysolyd "
         "\"tail\"",
         "3: element bodysolyd \"tail\" is not part of the genome vocabulary here"},
        {"a joint on the first body", Wagger("><hingeconnector/", "bodysolid", kJoint),
         "2: hingeconnector: it lies in bodysolid \"body\", the creature's first body solid", nullptr},
        {"a flat tail", Changed("scalex=\"0.2\"", "scalex=\"0\""),
         "3: bodysolid \"tail\": scalex is 0 (scalex=\"0\"): a scale must be greater than 0", nullptr},
        {"an ancestor without its neuron",
         Wagger("", "bodysolid", kJoint, "<axon><ancestor destination_body=\"body\"/></axon>"),
         "9: ancestor: Compulsory attribute destination_name doesn't exist", nullptr},
        {"a neuron in the body solid itself",
         Wagger("><neuron><transferfunction_bound/><accumulatorfunction_sum/></neuron", "bodysolid", kJoint),
         "", "2: element neuron is left out: a neuron lies two levels below its bodysolid"},
        {"a second transfer function",
         Changed("<transferfunction_sine/>", "<transferfunction_invert/><transferfunction_sine/>"), "",
         "8: element transferfunction_sine is ignored: the neuron's first transferfunction element is the "
         "one it uses"},
        {"an unknown transfer function", Changed("sine", "sinus"), "",
         "8: element transferfunction_sinus is no transfer function"},
        {"a ball-and-socket joint", Wagger("", "bodysolid", "<ballandsocketconnector/>"), "",
         "4: element ballandsocketconnector is not grown"},
        {"a sensor of no size", Wagger("", "bodysolid", "<intrusionsensor name=\"feeler\" radius=\"0\"/>"),
         "4: intrusionsensor \"feeler\": radius is 0 (radius=\"0\"): a sensor's radius must be greater than "
         "0",
         nullptr},
        {"a sensor of negative size",
         Wagger("", "bodysolid", "<intrusionsensor name=\"feeler\" radius=\"-0.5\"/>"),
         "4: intrusionsensor \"feeler\": radius is -0.5 (radius=\"-0.5\")", nullptr},
        {"a word for an angle", Changed("theta=\"180\"", "theta=\"abc\""), "",
         "3: bodysolid \"tail\": theta=\"abc\" reads as 1)"},
        {"a number with a typing slip", Changed("theta=\"180\"", "theta=\"18o\""), "",
         "3: bodysolid \"tail\": theta=\"18o\" reads as 18)"},
        {"a size that is no number", Changed("scaley=\"0.5\"", "scaley=\"-\""),
         "2: bodysolid \"body\": scaley is 0 (scaley=\"-\"): a scale must be greater than 0", nullptr},
        {"no creature", "<genome>\n<bodysolid name=\"loose\"/>\n</genome>\n",
         "2: bodysolid \"loose\": Body solid loose lies in no creature root",
         "1: element genome is not a creature"},
    };
    int number = 0;
    for (const Mistake& mistake : mistakes)
    {
        // A file of its own for each row keeps the places apart, so a trace from an earlier
        // mistake cannot be taken for this one's.
        std::string file = "mistake" + std::to_string(++number) + ".xml";
        std::string place = "Genome " + ClassFolder() + file + ", line ";
        myCreatures.push_back(Make("Tester"));
        std::string error = Express(file, mistake.myGenome, myCreatures.back());
        // An empty expectation demands that the creature grows. The pointer is read without a
        // check, so a row must give "" here and never nullptr, which is allowed for the trace
        // alone.
        if (*mistake.myError)
            EXPECT_THAT(error, ::testing::StartsWith(place + mistake.myError)) << mistake.myWhat;
        else
            EXPECT_EQ(error, "(no error)") << mistake.myWhat;
        if (mistake.myTrace)
        {
            std::string trace = mistake.myTrace;
            // Traces that start with a line number get the place put in front. The axon message
            // names its genome further on and is compared as it stands. The search is case
            // sensitive, so "genome vocabulary" in lower case does not count as naming the place.
            bool placed =
                trace.find("Genome ") == std::string::npos && trace.find("Axon") == std::string::npos;
            // Exactly one, so a warning that is missing fails the row just as one that is repeated
            // does.
            EXPECT_EQ(myTraces.Count(placed ? place + trace : trace), 1) << mistake.myWhat;
        }
        // Gone before the next one comes, as a script would let a creature go.
        Run(myCreatures.back(), "Agent.Destroy()");
    }
}

TEST_F(GenomeMistakes, EachIgnoredNameIsTracedOnceForALoadedGenome)
{
    // Three unread attributes of one name, and a misspelt joint in each of two legs.
    std::string genome = "<vibbet>\n<bodysolid name=\"body\" shade=\"1\">\n"
                         "<bodysolid name=\"left\" phi=\"90\" shade=\"1\"><cardanconector/></bodysolid>\n"
                         "<bodysolid name=\"right\" phi=\"-90\" shade=\"1\"><cardanconector/></bodysolid>\n"
                         "</bodysolid>\n</vibbet>\n";
    GCPtr<ContainerAgent> creature = Make("Tester");
    // The legs have lost their joints to the misspelling, yet the creature still grows, because an
    // ignored element is no error.
    ASSERT_EQ(Express("legs.xml", genome, creature), "(no error)");
    std::string place = "Genome " + ClassFolder() + "legs.xml, line ";
    EXPECT_EQ(myTraces.Count(place +
                             "2: attribute shade=\"1\" of bodysolid \"body\" is not read and is ignored "
                             "(and 2 more like it)"),
              1);
    EXPECT_EQ(myTraces.Count(place +
                             "3: element cardanconector is not part of the genome vocabulary here and "
                             "is ignored, with everything in it (and 1 more like it)"),
              1);
    // Searches without a place, so it would also catch a separate message for the left or right
    // leg.
    EXPECT_EQ(myTraces.Count("is not read"), 1);

    // Growing the same genome again says nothing more; loading it anew does.
    ASSERT_EQ(ErrorOf(creature, "Genome.Express(V(4, 2, 0), Q(), V(1, 1, 1), 0, 'Textures')"), "(no error)");
    // What has been said is remembered with the loaded genome, not with the growth, so a second
    // creature grown from it elsewhere stays silent.
    EXPECT_EQ(myTraces.Count("Genome "), 0);
    // The file and its text are the same as before; loading alone is what makes the warnings due
    // again.
    ASSERT_EQ(Express("legs.xml", genome, creature), "(no error)");
    EXPECT_EQ(myTraces.Count("is not read"), 1);
}

TEST_F(GenomeMistakes, AScaleOfNoSizeIsRefusedByTheCall)
{
    WritePlain("Agents/World/Test/wagger.xml", Wagger("", "bodysolid", kJoint));
    GCPtr<ContainerAgent> creature = Make("Tester");
    Run(creature, "Genome.Load(Agent.GetPath() .. 'wagger.xml')");
    // In Lua 0/0 gives NaN, for which a test like "value <= 0" is false, so it has to be refused
    // by asking whether the value is greater than 0. How NaN prints differs between platforms, so
    // the expected text stops just before it.
    const std::pair<const char*, const char*> scales[] = {
        {"V(0, 1, 1)", "(0, 1, 1)"}, {"V(1, -1, 1)", "(1, -1, 1)"}, {"V(1, 1, 0/0)", "(1, 1, "}};
    for (const auto& [scale, shown] : scales)
        EXPECT_THAT(
            ErrorOf(creature, std::string("Genome.Express(V(0, 2, 0), Q(), ") + scale + ", 0, 'Textures')"),
            ::testing::StartsWith(
                std::string("Genome.Express: the scale needs three values greater than 0, got ") + shown))
            << scale;
    // An id of -1 means that there is no such segment. The scale must be checked before the root
    // segment is made, or a refused call would leave part of a creature behind.
    EXPECT_EQ(Number(creature, "Segment.GetId('root_segment')"), -1) << "nothing is grown";
}

// Content runs from a staged copy of the user's folder: what goes wrong in loading names the
// user's own file, the one to mend.
TEST_F(GenomeMistakes, LoadFailuresNameTheUsersOwnFile)
{
    // A second tree plays the user's folder, while the fixture's own tree plays the staged copy
    // that the content runs from.
    Testing::ContentTree mine("karma-mine");
    const std::string test = "Agents/World/Test/";
    const std::string unclosed =
        Wagger("", "bodysolid", kJoint).substr(0, Wagger("", "bodysolid", kJoint).rfind("</vibbet>"));
    // Both trees get the same files, so a message differs by nothing but the folder it names. The
    // shape file's text is built with its length, 11, because it contains zero bytes and would
    // otherwise end at the first of them.
    for (const Testing::ContentTree* tree : {myTree.get(), &mine})
    {
        tree->WritePlain(test + "unclosed.xml", unclosed);
        tree->WritePlain(test + "wagger.xml", Wagger("", "bodysolid", kJoint));
        // A triangle soup where a hull is wanted: "ipf", version 1, type 1, no points.
        tree->WritePlain(test + "soup.ipf", std::string("ipf\1\0\1\0\0\0\0\0", 11));
    }
    // The link between the two folders is written into the running tree and then loaded from
    // there, so the order of these two calls matters.
    WriteContentSource(myTree->GetFolder().string(), mine.GetFolder().string());
    LoadContentSource(myTree->GetFolder().string());
    const std::string own = mine.Path(test);

    GCPtr<ContainerAgent> creature = Make("Tester");
    const std::string load = "Genome.Load(Agent.GetPath() .. 'unclosed.xml')\n";
    const std::string express = "Genome.Express(V(0, 2, 0), Q(), V(1, 1, 1), 0, 'Textures')";
    // A parse failure does not stop the script at the load. It is noted, and the error comes from
    // the first call that needs the genome, with the noted reason added.
    EXPECT_EQ(ErrorOf(creature, load + express),
              "Genome not found: loading " + own + "unclosed.xml failed (no element found at line 14)")
        << "the reason the genome is missing, not only that it is";
    EXPECT_EQ(myTraces.Count("XML file could not be parsed: " + own + "unclosed.xml"), 1);
    EXPECT_EQ(myTraces.Count(ClassFolder()), 0) << "the staged copy is named nowhere";
    // This is a new script on the same creature, so the note outlives the script that made it and
    // serves other functions besides Express.
    EXPECT_EQ(ErrorOf(creature, "Genome.GetAsTable()"),
              "Genome not found: loading " + own + "unclosed.xml failed (no element found at line 14)");

    // A genome that loads forgets the failure; one that fails after it leaves the genome in place.
    ASSERT_EQ(ErrorOf(creature, "Genome.Load(Agent.GetPath() .. 'wagger.xml')"), "(no error)");
    // The load fails again here, but the wagger from the line before is still held, so Express has
    // something to grow and raises nothing.
    EXPECT_EQ(ErrorOf(creature, load + express), "(no error)");

    // A fresh agent has neither a genome nor a noted failure, which the plain "Genome not found"
    // below depends on.
    GCPtr<ContainerAgent> other = Make("Tester");
    // Unlike a file that does not parse, a missing file raises its error at once. Nothing is noted
    // for later, and the next Express gives no reason.
    EXPECT_EQ(ErrorOf(other, "Genome.Load(Agent.GetPath() .. 'none.xml')"),
              "Genome file not found " + own + "none.xml");
    EXPECT_EQ(ErrorOf(other, express), "Genome not found")
        << "a load that raised its own error notes nothing";
    // A text has no file to name, so the message speaks of the text loaded and gives the parser's
    // reason with a line counted within that text.
    EXPECT_EQ(ErrorOf(other, "Genome.LoadString('<vibbet>')\n" + express),
              "Genome not found: the text loaded did not parse (no element found at line 1)");
    // The file is found and read here, and refused for what it holds: a body needs a convex hull,
    // and the message says which type was met instead.
    EXPECT_EQ(ErrorOf(other, "Karma.CreateBody('b', 'soup', 1, V(0, 0, 0), Q(), V(1, 1, 1))"),
              "IPF shape type is not a convex hull: shape file " + own +
                  "soup.ipf holds type 1 (a triangle soup)");
    EXPECT_EQ(ErrorOf(other, "Karma.CreateBody('b', 'gone', 1, V(0, 0, 0), Q(), V(1, 1, 1))"),
              "Can't find file " + own + "gone.ipf");
    // Named with its extension, the file is the same one, and the error is said once.
    for (const char* name : {"gone.ipf", "gone.IPF"})
    {
        // Both spellings lead to the same file, and the message shows it with one lower-case .ipf,
        // so the extension is neither doubled nor repeated as the script wrote it.
        EXPECT_EQ(ErrorOf(other, std::string("Karma.CreateBody('b', '") + name +
                                     "', 1, V(0, 0, 0), Q(), V(1, 1, 1))"),
                  "Can't find file " + own + "gone.ipf")
            << name;
        EXPECT_EQ(myTraces.Count("Can't find file"), 1) << myTraces.Errors();
    }
    // The counterpart for a file that exists: giving the extension must lead to the same refusal
    // as the bare name did above.
    EXPECT_EQ(ErrorOf(other, "Karma.CreateBody('b', 'soup.ipf', 1, V(0, 0, 0), Q(), V(1, 1, 1))"),
              "IPF shape type is not a convex hull: shape file " + own +
                  "soup.ipf holds type 1 (a triangle soup)");
    // The link is held outside the fixture's own members, so it is dropped here, or a later test
    // in this process would see its paths mapped to a folder of this one.
    ForgetContentSource();
}
} // namespace
