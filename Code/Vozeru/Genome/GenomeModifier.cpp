/*
 * Changes a borrowed genome tree in place: rules are matched against its nodes, pairs are drawn
 * from that one set, and a drawn rule of the randomise type writes a number as text into a gene
 * and logs it. A genome has to be set before Mutate, because a draw from the empty set ends in
 * PickMutation's assertion.
 */
#include "Vozeru/Genome/GenomeModifier.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Random.h"

#include <cstdio>

namespace
{
std::string FormatFixed(double value)
{
    // The first call only measures. A gene keeps six decimals, so 0.5 is stored as "0.500000".
    int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}
} // namespace

void GenomeModifier::SetGenome(GenomeNode* root)
{
    myGenome = root;
    myGenomeSet = true;
}

void GenomeModifier::LoadPopulation(const std::string& path, const std::string& key)
{
    myPopulation.Load(path, key);
    myMatchGroup.SetPopulation(&myPopulation);
}

void GenomeModifier::LoadPopulation(const Files::Beneath& place, const std::string& key)
{
    myPopulation.Load(place, key);
    myMatchGroup.SetPopulation(&myPopulation);
}

void GenomeModifier::Mutate(int count)
{
    // The set is not rebuilt between draws, so a pair can come up twice, and a later draw then
    // starts from the value an earlier one left.
    MatchGenome();
    for (int i = 0; i < count; i++)
    {
        GenomeMatch match = myMatchGroup.PickMutation();
        ApplyMutation(match.first, match.second);
    }
}

void GenomeModifier::MatchGenome()
{
    myMatchGroup.Clear();
    if (!myGenomeSet || !myGenome)
        return;
    myGenome->WalkPreOrder(
        [&](GenomeNode* node)
        {
            for (const GenomeMatch& match : myPopulation.Match(node))
            {
                if (myMatchGroup.GetSize() >= kMaxMutationMatches)
                    ThrowException("Mutation: more than %zu suggested mutations", kMaxMutationMatches);
                myMatchGroup.Add(match.first, match.second);
            }
        });
}

void GenomeModifier::ApplyMutation(int index, GenomeNode* node)
{
    const MutationClassifier& classifier = myPopulation.Get(index).myClassifier;
    // Drawn before the type is checked, so a rule of another type uses up a random number too.
    double u = static_cast<double>(NextRandom()) * kMutationRandomScale;
    if (classifier.GetType() != MutationClassifier::kTypeRandomise)
        return;
    const std::string& gene = classifier.GetGeneName();
    double value = u;
    if (classifier.IsBounded())
        value = classifier.GetLower() + (classifier.GetUpper() - classifier.GetLower()) * u;
    else if (classifier.IsIncrement())
    {
        if (!node->HasAttribute(gene))
            return;
        // With a gene of 10, down -2, up 2 and u 0.25 this gives 10 - 2 + 4 * 0.25 = 9.
        value =
            node->GetNumber(gene) + classifier.GetDown() + (classifier.GetUp() - classifier.GetDown()) * u;
    }
    SetGene(node, gene, classifier.ApplyHardLimits(value));
}

void GenomeModifier::SetGene(GenomeNode* node, const std::string& gene, double value)
{
    std::string text = FormatFixed(value);
    node->ReplaceAttribute(gene, text);
    myLog += "On Node " + node->GetName() + " called \"" + node->GetString("name", "unnamed") +
             "\", Setting Gene \"" + gene + "\" to \"" + text + "\"\n";
}

void GenomeModifier::Clear()
{
    myMatchGroup.Clear();
    myLog.clear();
}
