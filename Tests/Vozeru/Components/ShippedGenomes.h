// The genomes the default content and the examples ship, for the tests that grow every one of
// them; built with WENDAX_SOURCE_DIR naming the source folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KarmaTesting
{
// A file of the source folder, by its path relative to it.
inline std::string ReadSource(const std::string& relative)
{
    std::ifstream file(std::string(WENDAX_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Relative to the source folder, in order.
inline std::vector<std::string> ShippedGenomes()
{
    std::vector<std::string> genomes;
    const std::filesystem::path root(WENDAX_SOURCE_DIR);
    for (const char* folder : {"Content/Agents/World/Evo", "Examples"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
        {
            // Only genomes: a folder may also hold other XML, such as a mutation population.
            const std::string relative = std::filesystem::relative(entry.path(), root).string();
            if (entry.is_regular_file() && entry.path().extension() == ".xml" &&
                ReadSource(relative).find("<vibbet") != std::string::npos)
                genomes.push_back(relative);
        }
    }
    std::sort(genomes.begin(), genomes.end());
    return genomes;
}
} // namespace KarmaTesting
