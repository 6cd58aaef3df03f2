// Reads fuzzed genome documents: the first byte picks text in memory or a file read in chunks;
// the rest is the document. What loads is read the ways morphogenesis and mutation read it, is
// written back, and must read back as the same tree.
#include "../ScratchFolder.h"
#include "Core/Foundation/Exception.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeWriter.h"
#include "Vozeru/Genome/MutationPopulation.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
std::string Shape(const GenomeNode* node)
{
    std::string text = "<" + node->GetName();
    for (const auto& [name, value] : node->GetAttributes())
        text += " " + name + "=" + value;
    text += ">";
    for (std::size_t i = 0; i < node->GetChildCount(); i++)
        text += Shape(node->GetChild(i));
    return text + "</>";
}

// Every attribute read as a number, a string parameter and a vector, and every rule parsed.
void ReadAll(GenomeNode* root, MutationPopulation& population)
{
    root->WalkPreOrder(
        [&](GenomeNode* node)
        {
            for (const auto& [name, value] : node->GetAttributes())
            {
                try
                {
                    node->GetNumber(name);
                    std::string text;
                    node->FindStringParameter(value, text);
                }
                catch (const Exception&)
                {
                }
            }
            try
            {
                node->GetVector("scale", Vector(1.0f, 1.0f, 1.0f));
                if (node->GetName() == "Classifier")
                    population.AddClassifier(node);
            }
            catch (const Exception&)
            {
            }
        });
}

std::string FilePath()
{
    static const std::string ourPath = FuzzScratch::MakeFolder("genome") + "/genome.xml";
    return ourPath;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string document(reinterpret_cast<const char*>(data + 1), size - 1);
    GenomeLoader loader;
    bool loaded = false;
    if (data[0] & 1)
    {
        std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << document;
        loaded = loader.LoadFile(FilePath());
    }
    else
        loaded = loader.LoadString(document);
    if (!loaded || !loader.GetRoot())
        return 0;

    MutationPopulation population;
    ReadAll(loader.GetRoot(), population);
    for (int i = 0; i < population.GetSize(); i++)
        population.Match(loader.GetRoot());

    // The writer may refuse names that the parser took from another encoding, but what it
    // writes must read back the same.
    std::string text;
    try
    {
        GenomeWriter::WriteNode(text, loader.GetRoot());
    }
    catch (const Exception&)
    {
        return 0;
    }
    GenomeLoader again;
    if (!again.LoadString(text) || Shape(again.GetRoot()) != Shape(loader.GetRoot()))
    {
        std::fprintf(stderr, "the written text reads back as another tree:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
