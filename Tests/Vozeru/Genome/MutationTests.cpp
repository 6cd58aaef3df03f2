// Genome mutation: population files, pattern matching, the weighted draw and the new values.
#include "Vozeru/Genome/GenomeTestSupport.h"

#include "Core/Foundation/Random.h"
#include "Support/TestSupport.h"
#include "Vozeru/Genome/GenomeModifier.h"

#include <gmock/gmock.h>

#include <cstdlib>

using ::testing::HasSubstr;

namespace
{
// Rules reach the code under test through a file written to disk and loaded again, so these tests
// cover the reading of a population as well as the mutation that follows from it.
class MutationTest : public GenomeTest
{
protected:
    // A population file of the given Classifier elements.
    std::string Population(const std::string& classifiers)
    {
        // The counter goes up before it is used, so the names run population1.xml, population2.xml
        // and so on. A test that writes several populations keeps each file, and can still compare
        // an error message against the path it got earlier.
        return Write("population" + std::to_string(++myFiles) + ".xml",
                     "<population>" + classifiers + "</population>");
    }

    // One rule: weight, pattern element, attribute name and the optional range elements.
    static std::string Rule(const std::string& weight, const std::string& pattern, const std::string& gene,
                            const std::string& ranges = "")
    {
        return "<Classifier weight=\"" + weight + "\"><Match>" + pattern +
               "</Match><Mutation><attribute name=\"" + gene + "\" type=\"randomise\"/>" + ranges +
               "</Mutation></Classifier>";
    }

    // The values the gene takes over many single mutations of a fresh genome.
    std::vector<double> Draws(const std::string& rule, const std::string& genome, int count)
    {
        // One file serves all the rounds, but each round parses the genome again. Otherwise an
        // increment would build on the result of the round before and the values would wander out
        // of the range under test.
        std::string path = Population(rule);
        std::vector<double> values;
        for (int i = 0; i < count; i++)
        {
            std::unique_ptr<GenomeNode> root = Parse(genome);
            GenomeModifier modifier;
            // The modifier is handed a plain pointer while root keeps ownership. As root is
            // declared first, it is destroyed after the modifier.
            modifier.SetGenome(root.get());
            modifier.LoadPopulation(path, "");
            modifier.Mutate(1);
            values.push_back(std::strtod(root->GetString("gene").c_str(), nullptr));
        }
        return values;
    }

    int myFiles = 0;
};

TEST_F(MutationTest, PatternsMatchByNameAndByTheAttributesTheyName)
{
    struct Case
    {
        const char* myPattern;
        const char* myElement;
        bool myMatches;
    };
    // The rules behind the rows: the element name must be equal in full, an empty attribute value
    // asks only that the attribute is present (an empty one will do), and any other value must be
    // equal, case included. Attributes the pattern does not name are ignored, and so are the
    // children of the pattern element.
    const Case cases[] = {
        {"<bodysolid/>", "<bodysolid name=\"a\" mesh=\"Blob\"/>", true},
        {"<bodysolid/>", "<bodysolidx/>", false},
        {"<bodysolid mesh=\"\"/>", "<bodysolid mesh=\"Blob\"/>", true},
        {"<bodysolid mesh=\"\"/>", "<bodysolid mesh=\"\"/>", true},
        {"<bodysolid mesh=\"\"/>", "<bodysolid name=\"a\"/>", false},
        {"<bodysolid mesh=\"Blob\" name=\"\"/>", "<bodysolid mesh=\"Blob\" name=\"head\"/>", true},
        {"<bodysolid mesh=\"Blob\"/>", "<bodysolid mesh=\"blob\"/>", false},
        {"<bodysolid mesh=\"Blob\"><ignored name=\"x\"/></bodysolid>", "<bodysolid mesh=\"Blob\"/>", true},
    };
    for (const Case& c : cases)
    {
        PotentialMutation entry;
        // The second child, other, shows that only the first child of Match serves as the pattern.
        // The elements tested have nothing of that name, and the matching rows must still match.
        std::unique_ptr<GenomeNode> match = Parse(std::string("<Match>") + c.myPattern + "<other/></Match>");
        entry.ParsePattern(match.get());
        std::unique_ptr<GenomeNode> element = Parse(c.myElement);
        EXPECT_EQ(entry.Matches(element.get()), c.myMatches) << c.myPattern << " " << c.myElement;
    }
}

TEST_F(MutationTest, EveryClassifierElementIsARuleAndMalformedOnesAreTraced)
{
    // The rules are numbered in document order, and the group does not hide those inside it. Rule
    // 0 is complete, 1 has no weight and no Mutation, 2 has no Match, 3 names no attribute, 4 has
    // the type "add" and 5 has an empty Match. The lower-case classifier is not counted, which
    // leaves six.
    std::string path = Write("rules.xml", R"(
        <population>
            <parameters><parameter name="often" value="5"/></parameters>
            <Classifier weight="often">
                <MatchAny><bodysolid/></MatchAny>
                <MutationOne><attribute name="scalex" type="randomise"/><bounded lower="1" upper="2"/>
                    <increment up="0.5" down="-0.5"/><hard_limits upper="1.5" lower="1.2"/></MutationOne>
            </Classifier>
            <group>
                <Classifier><Match><neuron/></Match></Classifier>
                <Classifier weight="2"><Mutation><attribute name="x" type="randomise"/></Mutation></Classifier>
            </group>
            <Classifier weight="1"><Match><neuron/></Match><Mutation><other/></Mutation></Classifier>
            <Classifier weight="1"><Match><neuron/></Match>
                <Mutation><attribute name="x" type="add"/></Mutation></Classifier>
            <Classifier weight="1"><Match></Match>
                <Mutation><attribute name="x" type="randomise"/></Mutation></Classifier>
            <classifier weight="9"/>
        </population>)");
    MutationPopulation population;
    population.Load(path, "");
    ASSERT_EQ(population.GetSize(), 6);
    EXPECT_TRUE(myTraces.Has("Number of PotentialMutations in the population = 6\n"));
    // Rules 1 to 5 account for the five traces. A malformed rule is reported but keeps its place,
    // so the indexes of the later rules do not shift.
    EXPECT_EQ(myTraces.Count("Malformed Mutation Population"), 5);

    const PotentialMutation& first = population.Get(0);
    EXPECT_DOUBLE_EQ(first.myWeight, 5.0) << "a parameter of the population document";
    const MutationClassifier& classifier = first.myClassifier;
    EXPECT_EQ(classifier.GetGeneName(), "scalex");
    EXPECT_EQ(classifier.GetType(), MutationClassifier::kTypeRandomise);
    EXPECT_DOUBLE_EQ(classifier.GetLower(), 1.0);
    EXPECT_DOUBLE_EQ(classifier.GetUpper(), 2.0);
    EXPECT_DOUBLE_EQ(classifier.GetUp(), 0.5);
    EXPECT_DOUBLE_EQ(classifier.GetDown(), -0.5);
    // A value outside the limits moves to the nearer one: 1.7 is above 1.5 and becomes 1.5, 1.0 is
    // below 1.2 and becomes 1.2, while 1.3 lies between them and stays.
    EXPECT_DOUBLE_EQ(classifier.ApplyHardLimits(1.7), 1.5);
    EXPECT_DOUBLE_EQ(classifier.ApplyHardLimits(1.0), 1.2);
    EXPECT_DOUBLE_EQ(classifier.ApplyHardLimits(1.3), 1.3);

    EXPECT_DOUBLE_EQ(population.GetWeight(1), 0.0) << "no weight";
    EXPECT_EQ(population.Get(1).myClassifier.GetType(), MutationClassifier::kTypeUnknown);
    EXPECT_EQ(population.Get(2).myPattern, nullptr);
    // The gene name is kept even though the type is not recognised, so an unknown type alone marks
    // the rule as one that cannot be applied.
    EXPECT_EQ(population.Get(4).myClassifier.GetType(), MutationClassifier::kTypeUnknown);
    EXPECT_EQ(population.Get(4).myClassifier.GetGeneName(), "x");
    // Rule 4 has neither a bounded nor an increment element, and asking for such a number asserts
    // instead of returning one. Only the start of the message is compared: the 26 characters are
    // the assertion text and the space after it.
    EXPECT_EQ(Testing::MessageOf([&] { population.Get(4).myClassifier.GetLower(); }).substr(0, 26),
              "RELEASE_ASSERT(myBounded) ");
    EXPECT_EQ(Testing::MessageOf([&] { population.Get(4).myClassifier.GetUp(); }).substr(0, 28),
              "RELEASE_ASSERT(myIncrement) ");

    std::unique_ptr<GenomeNode> neuron = Parse("<neuron/>");
    // Rules 1, 3 and 4 have the neuron pattern and match although their mutations are malformed,
    // since matching looks at the pattern alone. Rule 0 wants a bodysolid, and 2 and 5 have no
    // pattern.
    std::vector<GenomeMatch> matches = population.Match(neuron.get());
    ASSERT_EQ(matches.size(), 3u) << "rules without a pattern match nothing";
    EXPECT_EQ(matches[0], GenomeMatch(1, neuron.get()));
    EXPECT_EQ(matches[2], GenomeMatch(4, neuron.get()));
}

TEST_F(MutationTest, MissingNumbersAndFilesThrow)
{
    MutationPopulation population;
    EXPECT_EQ(Testing::MessageOf([&] { population.Load(Path("none.xml"), ""); }),
              "Genome file not found " + Path("none.xml"));
    // The first rule lacks upper and the second lacks down. Loading stops at the first fault, so
    // the message names bounded and says nothing of the increment.
    std::string path = Population(Rule("1", "<a/>", "g", "<bounded lower=\"1\"/>") +
                                  Rule("1", "<a/>", "g", "<increment up=\"1\"/>"));
    EXPECT_EQ(Testing::MessageOf([&] { population.Load(path, ""); }),
              "Genome " + path + ", line 1: bounded: Compulsory attribute upper doesn't exist");
    std::string noName = Population("<Classifier><Match><a/></Match><Mutation><attribute type=\"randomise\"/>"
                                    "</Mutation></Classifier>");
    EXPECT_EQ(Testing::MessageOf([&] { population.Load(noName, ""); }),
              "Genome " + noName + ", line 1: attribute: Compulsory attribute name doesn't exist");

    // A document that is not well-formed gives the rules read before the fault.
    MutationPopulation partial;
    // The second Classifier breaks off inside its opening tag and therefore never becomes a rule.
    // The load must not throw here, unlike the loads above.
    partial.Load(Write("partial.xml", "<p>" + Rule("1", "<a/>", "g") + "<Classifier weight=\"1\""), "");
    EXPECT_EQ(partial.GetSize(), 1);
}

TEST_F(MutationTest, MatchesListNodesInPreOrderAndRulesInFileOrder)
{
    std::unique_ptr<GenomeNode> genome = Parse("<vibbet><bodysolid name=\"a\"><neuron/></bodysolid>"
                                               "<bodysolid name=\"b\"/></vibbet>");
    GenomeModifier modifier;
    modifier.SetGenome(genome.get());
    modifier.LoadPopulation(Population(Rule("1", "<neuron/>", "g") + Rule("1", "<bodysolid/>", "g") +
                                       Rule("1", "<bodysolid name=\"\"/>", "g")),
                            "");
    // No mutation is asked for, yet the match set is built. That lets the test look at the matches
    // while the genome is still unchanged.
    modifier.Mutate(0);
    EXPECT_EQ(modifier.GetLog(), "");
    // This refers to the modifier's own set, so the rebuild further down shows through it without
    // fetching it again.
    const GenomeMatchGroup& group = modifier.GetMatchGroup();
    ASSERT_EQ(group.GetSize(), 5u);
    // A node appears once for each rule that matches it. Both bodysolid rules match node a, then
    // comes its child neuron, then node b with both rules again. The root vibbet matches no rule.
    std::vector<GenomeNode*> nodes = {genome->GetChild(0), genome->GetChild(0),
                                      genome->GetChild(0)->GetChild(0), genome->GetChild(1),
                                      genome->GetChild(1)};
    std::vector<int> rules = {1, 2, 0, 1, 2};
    for (std::size_t i = 0; i < group.GetSize(); i++)
        EXPECT_EQ(group.GetMatch(i), GenomeMatch(rules[i], nodes[i])) << i;
    EXPECT_EQ(Testing::MessageOf([&] { group.GetMatch(5); }).substr(0, 37),
              "RELEASE_ASSERT(index < matchSetSize) ");

    modifier.MatchGenome();
    EXPECT_EQ(group.GetSize(), 5u) << "built afresh, not appended";
}

TEST_F(MutationTest, DrawsFollowTheWeights)
{
    std::unique_ptr<GenomeNode> genome = Parse("<bodysolid gene=\"0\"/>");
    MutationPopulation population;
    // With weights 1 and 3 the second rule should take three quarters of the draws, about 3000 of
    // 4000 against 1000.
    population.Load(Population(Rule("1", "<bodysolid/>", "gene") + Rule("3", "<bodysolid/>", "gene")), "");
    GenomeMatchGroup group;
    group.SetPopulation(&population);
    for (const GenomeMatch& match : population.Match(genome.get()))
        group.Add(match.first, match.second);
    int counts[2] = {0, 0};
    for (int i = 0; i < 4000; i++)
        counts[group.PickMutation().first]++;
    // One standard deviation of the count is about 27 draws, which moves the ratio by roughly
    // 0.11. The tolerance of 0.35 is thus about three deviations wide.
    EXPECT_NEAR(static_cast<double>(counts[1]) / counts[0], 3.0, 0.35);
    EXPECT_TRUE(myTraces.Has("Number of suggested Mutations in the match set = 2\n"));

    GenomeMatchGroup unweighted;
    // Rule 1 is added before rule 0 so that the result tells the first pair added from the lowest
    // rule number.
    unweighted.Add(1, genome.get());
    unweighted.Add(0, genome.get());
    EXPECT_EQ(unweighted.PickMutation().first, 1) << "without a population the first pair";
}

TEST_F(MutationTest, ARuleOfWeightZeroIsDrawnOnlyByADrawOfZeroWhenItComesFirst)
{
    std::unique_ptr<GenomeNode> genome = Parse("<bodysolid/>");
    MutationPopulation population;
    // The weightless rule must come first in the file. It spans nothing of the total weight, so
    // only a draw of exactly zero can land on it, and every larger draw goes to rule 1.
    population.Load(Population(Rule("0", "<bodysolid/>", "gene") + Rule("1", "<bodysolid/>", "gene")), "");
    GenomeMatchGroup group;
    group.SetPopulation(&population);
    for (const GenomeMatch& match : population.Match(genome.get()))
        group.Add(match.first, match.second);
    int zeroDraws = 0;
    // A zero is rare, so the loop covers at least 1000 seeds and then goes on until two of them
    // have produced one. Both outcomes are therefore checked.
    for (unsigned int seed = 0; seed < 1000 || zeroDraws < 2; seed++)
    {
        // The generator is seeded twice with the same number. The first time its next value is
        // only looked at, the second time PickMutation consumes that same value, so the test knows
        // which rule must come out.
        SeedRandom(seed);
        bool zero = NextRandom() == 0;
        SeedRandom(seed);
        ASSERT_EQ(group.PickMutation().first, zero ? 0 : 1) << seed;
        zeroDraws += zero;
    }
    EXPECT_GT(zeroDraws, 0);
}

TEST_F(MutationTest, NewValuesComeFromTheRulesRange)
{
    struct Case
    {
        const char* myRanges;
        const char* myGene;
        double myLow;
        double myHigh;
    };
    // Each row gives the ranges, the starting value and the limits expected of the result. Bounds
    // 2 to 4 under hard limits 0 to 3 leave 2 to 3. An increment of 0.1 either way from 1.0 gives
    // 0.9 to 1.1. An increment of 5 would reach from -4 to 6, but the bounds cut it to 2 to 4.
    // Without bounds or increment the draw runs from 0 to 1 whatever the gene held, and hard
    // limits then narrow it.
    const Case cases[] = {
        {"<bounded lower=\"2\" upper=\"4\"/>", "7", 2.0, 4.0},
        {"<bounded lower=\"2\" upper=\"4\"/><hard_limits lower=\"0\" upper=\"3\"/>", "7", 2.0, 3.0},
        {"<increment up=\"0.1\" down=\"-0.1\"/>", "1.0", 0.9, 1.1},
        {"<increment up=\"0.1\" down=\"-0.1\"/>", "width", 0.9, 1.1}, // an unknown parameter reads 1.0
        {"<increment up=\"5\" down=\"-5\"/><bounded lower=\"2\" upper=\"4\"/>", "1.0", 2.0, 4.0},
        {"", "7", 0.0, 1.0},
        {"<hard_limits lower=\"0.4\" upper=\"0.6\"/>", "7", 0.4, 0.6},
    };
    for (const Case& c : cases)
    {
        std::vector<double> values = Draws(Rule("1", "<bodysolid/>", "gene", c.myRanges),
                                           std::string("<bodysolid gene=\"") + c.myGene + "\"/>", 200);
        double low = *std::min_element(values.begin(), values.end());
        double high = *std::max_element(values.begin(), values.end());
        EXPECT_GE(low, c.myLow) << c.myRanges;
        EXPECT_LE(high, c.myHigh) << c.myRanges;
        // The limits alone would not notice a gene that never changes: a start of 1.0 already lies
        // within 0.9 to 1.1. For that row the values must spread over more than 0.1.
        EXPECT_GT(high - low, (c.myHigh - c.myLow) * 0.5) << "spread over the range: " << c.myRanges;
    }
}

TEST_F(MutationTest, EveryChangeIsLoggedAndOnlyExistingGenesChange)
{
    std::unique_ptr<GenomeNode> genome = Parse("<vibbet><bodysolid name=\"head\" scalex=\"1\"/>"
                                               "<bodysolid/><neuron step=\"1.5\"/></vibbet>");
    GenomeModifier modifier;
    modifier.SetGenome(genome.get());
    // Both ranges are closed to a single outcome, so the results are known although the draws are
    // random: scalex can only become 3, and step can only grow by 1.
    modifier.LoadPopulation(
        Population(Rule("1", "<bodysolid/>", "scalex", "<bounded lower=\"3\" upper=\"3\"/>") +
                   Rule("1", "<neuron/>", "step", "<increment up=\"1\" down=\"1\"/>")),
        "");
    // The draws go to the first matches first; the log says which happened.
    modifier.Mutate(40);
    // Three pairs of equal weight are in the set. The chance that 40 draws all miss a given one is
    // (2/3) to the power 40, about one in ten million, so the log should mention all three.
    std::string log = modifier.GetLog();
    EXPECT_THAT(log,
                HasSubstr("On Node bodysolid called \"head\", Setting Gene \"scalex\" to \"3.000000\"\n"));
    // The second bodysolid has no name and no scalex. The log still gets its entry, so an entry
    // alone does not prove that the genome changed.
    EXPECT_THAT(log,
                HasSubstr("On Node bodysolid called \"unnamed\", Setting Gene \"scalex\" to \"3.000000\"\n"));
    EXPECT_EQ(genome->GetChild(0)->GetString("scalex"), "3.000000");
    EXPECT_FALSE(genome->GetChild(1)->HasAttribute("scalex")) << "a missing gene is not created";

    // Each increment reads the value the one before wrote.
    int increments = 0;
    // Searching on from one past the last hit counts each entry once.
    for (std::size_t at = log.find("Setting Gene \"step\""); at != std::string::npos;
         at = log.find("Setting Gene \"step\"", at + 1))
        increments++;
    ASSERT_GT(increments, 0);
    char expected[32];
    // The format with six decimals matches the text the mutation writes. After three increments,
    // for example, both read "4.500000".
    std::snprintf(expected, sizeof(expected), "%f", 1.5 + increments);
    EXPECT_EQ(genome->GetChild(2)->GetString("step"), expected);
    EXPECT_THAT(log, HasSubstr("On Node neuron called \"unnamed\", Setting Gene \"step\" to \"2.500000\"\n"));

    modifier.Clear();
    EXPECT_EQ(modifier.GetLog(), "");
    EXPECT_EQ(modifier.GetMatchGroup().GetSize(), 0u);
}

TEST_F(MutationTest, AnIncrementOnAMissingGeneAndAnUnusableRuleChangeNothing)
{
    // The neuron starts without attributes, so the count at the end catches any gene that either
    // rule might create. An increment has no old value to start from here, and the type "add" is
    // not one that can be applied.
    std::unique_ptr<GenomeNode> genome = Parse("<neuron/>");
    GenomeModifier modifier;
    modifier.SetGenome(genome.get());
    modifier.LoadPopulation(
        Population(Rule("1", "<neuron/>", "step", "<increment up=\"1\" down=\"1\"/>") +
                   "<Classifier weight=\"1\"><Match><neuron/></Match>"
                   "<Mutation><attribute name=\"step\" type=\"add\"/></Mutation></Classifier>"),
        "");
    modifier.Mutate(20);
    // An increment on a missing gene leaves no log entry, whereas the bounded rule on a missing
    // gene in the test above does.
    EXPECT_EQ(modifier.GetLog(), "");
    EXPECT_EQ(genome->GetAttributeCount(), 0u);
}

TEST_F(MutationTest, DrawingFromAnEmptyMatchSetFails)
{
    std::unique_ptr<GenomeNode> genome = Parse("<vibbet/>");
    GenomeModifier modifier;
    modifier.SetGenome(genome.get());
    // The rule is valid but its pattern fits no node, so the set is empty for want of a match and
    // not for want of rules.
    modifier.LoadPopulation(Population(Rule("1", "<bodysolid/>", "scalex")), "");
    EXPECT_EQ(Testing::MessageOf([&] { modifier.Mutate(1); }).substr(0, 27), "RELEASE_ASSERT(0) failed...");
    EXPECT_TRUE(myTraces.Has("empty match set!\n"));

    // A modifier that was never given a genome ends in the same assertion as one whose genome
    // matches nothing.
    GenomeModifier noGenome;
    noGenome.LoadPopulation(Population(Rule("1", "<vibbet/>", "scalex")), "");
    EXPECT_EQ(Testing::MessageOf([&] { noGenome.Mutate(1); }).substr(0, 27), "RELEASE_ASSERT(0) failed...");
    // This group has neither a population nor any pair, so the rule that the first pair is taken
    // without a population has nothing to fall back on.
    GenomeMatchGroup unset;
    EXPECT_EQ(Testing::MessageOf([&] { unset.PickMutation(); }).substr(0, 27), "RELEASE_ASSERT(0) failed...");
}
} // namespace
