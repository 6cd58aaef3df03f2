// The genome reference, Docs/genome-reference.md, held to the code: its genomes grow in a world
// without a mistake, and the elements and attributes it lists are those that growing a genome
// (and reading a mutation population) reads, no more and no fewer.
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "Vozeru/Components/GenomeComponent.h"
#include "Vozeru/Components/GenomePart.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeModifier.h"
#include "Vozeru/Genome/GenomeVocabulary.h"
#include "Vozeru/Genome/MutationPopulation.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using KarmaTesting::KarmaWorldTest;

namespace
{
using Names = std::set<std::string>;
// Element name -> attribute names, for one part of the reference or of what the code read.
using Vocabulary = std::map<std::string, Names>;

constexpr const char* kCreatureSections[] = {"Creature elements", "The brain", "Connections", "Parameters"};
constexpr const char* kPopulationSection = "Mutation population files";

std::string ReferenceText()
{
    std::ifstream file(WENDAX_SOURCE_DIR "/Docs/genome-reference.md");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The elements of the sections named: each heading "### `name` ..." begins one (headings of the
// same name add up), and the first cell of its tables' rows names its attributes.
Vocabulary ReferenceVocabulary(const std::string& text, const std::vector<std::string>& sections)
{
    Vocabulary vocabulary;
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    std::string element;
    const std::regex heading("^### `([^`]+)`");
    const std::regex row("^\\| ([^|]*)\\|");
    const std::regex name("`([^`]+)`");
    while (std::getline(lines, line))
    {
        std::smatch match;
        if (line.rfind("## ", 0) == 0)
        {
            inSection = std::find(sections.begin(), sections.end(), line.substr(3)) != sections.end();
            element.clear();
        }
        else if (inSection && std::regex_search(line, match, heading))
        {
            element = match[1];
            vocabulary[element];
        }
        else if (inSection && !element.empty() && std::regex_search(line, match, row))
        {
            std::string cell = match[1];
            for (std::sregex_iterator at(cell.begin(), cell.end(), name), end; at != end; ++at)
                vocabulary[element].insert((*at)[1]);
        }
    }
    return vocabulary;
}

std::vector<std::string> XmlBlocks(const std::string& text)
{
    std::vector<std::string> blocks;
    const std::string open = "```xml\n";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at))
    {
        at += open.size();
        std::size_t close = text.find("```", at);
        blocks.push_back(text.substr(at, close - at));
        at = close;
    }
    return blocks;
}

// What the code asked for on each kind of element of the tree, the label left out.
Vocabulary ReadVocabulary(const GenomeNode& root)
{
    Vocabulary read;
    std::function<void(const GenomeNode&)> visit = [&](const GenomeNode& node)
    {
        Names& names = read[node.GetName()];
        for (const std::string& asked : node.GetQueriedNames())
            if (asked != GenomeVocabulary::kLabel)
                names.insert(asked);
        for (std::size_t i = 0; i < node.GetChildCount(); i++)
            visit(*node.GetChild(i));
    };
    visit(root);
    return read;
}

Vocabulary WithoutLabels(Vocabulary vocabulary)
{
    for (auto& [element, names] : vocabulary)
        names.erase(GenomeVocabulary::kLabel);
    return vocabulary;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Show(const Vocabulary& vocabulary)
{
    std::string text;
    for (const auto& [element, names] : vocabulary)
    {
        text += element + ":";
        for (const std::string& name : names)
            text += " " + name;
        text += "\n";
    }
    return text;
}

// Every kind of creature element, each where it is read, with the attributes that must be there.
const char kEveryElement[] = R"(<vibbet>
  <parameters><parameter name="long" value="1.5"/>
    <parameter name="chosen"><alternative weight="1" value="0.2"/><alternative weight="2" value="0.3"/></parameter>
  </parameters>
  <bodysolid name="trunk" scalez="long">
    <Attributes><Attribute name="Trunk"/></Attributes>
    <intrusionsensor name="feeler" theta="90"/>
    <brain>
      <neuron name="source"><transferfunction_bound/><accumulatorfunction_sum/>
        <axon destination="y_rotation" destination_body="hinged"/>
      </neuron>
      <neuron name="aim"><transferfunction_offset/><accumulatorfunction_target/></neuron>
      <neuron name="look"><transferfunction_sine/><accumulatorfunction_vector/></neuron>
      <neuron name="a"><transferfunction_invert/><accumulatorfunction_multiply/></neuron>
      <neuron name="b"><transferfunction_MaxVel/><accumulatorfunction_timer/></neuron>
      <neuron name="c"><transferfunction_velocity/><accumulatorfunction_stepper/></neuron>
      <neuron name="d"><transferfunction_spike/><accumulatorfunction_sawtooth/></neuron>
      <neuron name="e"><transferfunction_map><point x="0" y="0"/><point x="1" y="chosen"/></transferfunction_map>
        <accumulatorfunction_sum/></neuron>
      <neuron name="f"><transferfunction_scale/><accumulatorfunction_sum/></neuron>
      <neuron name="g"><transferfunction_latch/><accumulatorfunction_sum/></neuron>
    </brain>
    <bodysolid name="rodded" theta="90"><rodconnector/></bodysolid>
    <bodysolid name="hinged" theta="180"><hingeconnector/></bodysolid>
    <bodysolid name="bent" phi="90"><bendtwistconnector/></bodysolid>
    <bodysolid name="carded" phi="-90"><cardanconnector/>
      <brain>
        <neuron name="drive"><transferfunction_bound/><accumulatorfunction_sum/>
          <axon><ancestor destination_body="trunk" destination_name="source"/></axon>
          <dendrite><source_explicit source_name="y_rotation"/><ancestor source_body="trunk" source_name="a"/></dendrite>
        </neuron>
      </brain>
    </bodysolid>
  </bodysolid>
</vibbet>)";

const char kEveryRule[] = R"(<population>
  <Classifier weight="1"><Match><bodysolid/></Match>
    <Mutation><attribute name="scalex" type="randomise"/><bounded lower="1" upper="2"/>
      <increment up="0.1" down="-0.1"/><hard_limits upper="3" lower="0"/></Mutation>
  </Classifier>
</population>)";

class GenomeReference : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        Define("Ground", KarmaTesting::kGround);
        StartWorld();
        myGround = Make("Ground");
        Run(myGround, "Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(40, 2, 40))");
        myText = ReferenceText();
        ASSERT_FALSE(myText.empty()) << "Docs/genome-reference.md";
    }

    // Grows the genome from a file beside the class, over the floor, and gives its tree.
    GenomeNode* Grow(const std::string& file, const std::string& genome)
    {
        WritePlain("Agents/World/Test/" + file, genome);
        myCreature = Make("Tester");
        myCreatures.push_back(myCreature);
        Run(myCreature, "Genome.Load(Agent.GetPath() .. '" + file +
                            "')\nGenome.Express(V(0, 2, 0), Q(), V(1, 1, 1), 0, 'Textures')");
        GCPtr<XMLComponent::XMLPart> part = XMLComponent::FindXMLPart(myCreature, GenomeComponent::ourPartId);
        return part.IsValid() ? part->GetRoot() : nullptr;
    }

    std::string myText;
    GCPtr<ContainerAgent> myGround;
    GCPtr<ContainerAgent> myCreature;
    // Every creature grown, held by the test as a script holds its agents.
    std::vector<GCPtr<ContainerAgent>> myCreatures;
};

TEST_F(GenomeReference, ItsGenomesGrowWithoutAMistakeAndMove)
{
    int grown = 0;
    for (const std::string& genome : XmlBlocks(myText))
    {
        if (genome.rfind("<vibbet", 0) != 0)
            continue;
        grown++;
        myTraces.Clear();
        GenomeNode* root = Grow("example" + std::to_string(grown) + ".xml", genome);
        ASSERT_NE(root, nullptr) << genome;
        Step(100);
        EXPECT_EQ(myTraces.Errors(), "") << genome;
        EXPECT_FALSE(myTraces.Has("is ignored") || myTraces.Has("is not read") || myTraces.Has("left out") ||
                     myTraces.Has("didn't manage") || myTraces.Has("not found"))
            << Joined(myTraces.On("release")) << genome;
        EXPECT_TRUE(FindIgnoredParts(*root).empty()) << genome;
        // Every example has a body above the floor and its segments.
        EXPECT_GT(Number(myCreature, "Y(Karma.GetPosition(Segment.GetId('root_segment')))"), 0.0) << genome;
        EXPECT_GT(Number(myCreature, "Segment.GetId('genome_segment1')"), 0.0) << genome;
        // Gone before the next one comes, as a script would let a creature go.
        Run(myCreature, "Agent.Destroy()");
    }
    EXPECT_EQ(grown, 4) << "one genome per connector kind";
}

TEST_F(GenomeReference, ListsExactlyTheElementsAndAttributesThatGrowingReads)
{
    GenomeNode* root = Grow("every.xml", kEveryElement);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(myTraces.Errors(), "");
    std::vector<std::string> sections(std::begin(kCreatureSections), std::end(kCreatureSections));
    Vocabulary listed = WithoutLabels(ReferenceVocabulary(myText, sections));
    Vocabulary read = ReadVocabulary(*root);
    EXPECT_EQ(Show(listed), Show(read)) << "Docs/genome-reference.md (first) against what growing reads";

    // The elements the vocabulary knows by name are the ones listed.
    for (const auto* names :
         {&GenomeVocabulary::ElementNames(), &GenomeVocabulary::TransferFunctionNames(),
          &GenomeVocabulary::AccumulatorFunctionNames(), &GenomeVocabulary::PrefixNames()})
        for (const std::string& name : *names)
            EXPECT_EQ(listed.count(name), 1u) << name << " is not in the reference";
}

TEST_F(GenomeReference, ListsExactlyWhatAMutationPopulationReads)
{
    GenomeLoader loader;
    ASSERT_TRUE(loader.LoadString(kEveryRule));
    std::unique_ptr<GenomeNode> rules = loader.TakeRoot();
    MutationPopulation population;
    population.AddClassifier(rules->GetChild(0));
    Vocabulary read = ReadVocabulary(*rules);
    read.erase("population");
    read.erase("bodysolid"); // the pattern is copied, not read
    EXPECT_EQ(Show(WithoutLabels(ReferenceVocabulary(myText, {kPopulationSection}))), Show(read));

    // The reference's own population file lengthens or shortens the tail of its wagger.
    std::vector<std::string> blocks = XmlBlocks(myText);
    auto find = [&](const std::string& start)
    {
        for (const std::string& block : blocks)
            if (block.find(start) != std::string::npos)
                return block;
        return std::string();
    };
    WritePlain("Agents/World/Test/rules.xml", find("<population>"));
    ASSERT_NE(Grow("wagger.xml", find("<vibbet name=\"wagger\">")), nullptr);
    std::string log = String(myCreature, "Genome.Mutate('rules.xml', '', 3)");
    EXPECT_THAT(log,
                ::testing::StartsWith("On Node bodysolid called \"tail\", Setting Gene \"scalez\" to \""));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}
} // namespace
