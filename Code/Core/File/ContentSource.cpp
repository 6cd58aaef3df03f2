#include "Core/File/ContentSource.h"

#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Both absolute and lexically normal, so that a prefix test says whether a path lies inside.
fs::path ourStaged;
fs::path ourSource;

fs::path Normal(const fs::path& path)
{
    return path.lexically_normal();
}

// The path relative to the staged folder, or empty when it lies outside.
fs::path InsideStaged(const std::string& path)
{
    fs::path full = Normal(fs::path(path).is_absolute() ? fs::path(path) : ourStaged / path);
    fs::path relative = full.lexically_relative(ourStaged);
    if (relative.empty() || *relative.begin() == "..")
        return fs::path();
    return relative;
}
} // namespace

void WriteContentSource(const std::string& stagedFolder, const std::string& sourceFolder)
{
    fs::path marker = fs::path(stagedFolder) / kContentSourceName;
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << Normal(fs::absolute(sourceFolder)).generic_string() << "\n";
    out.close();
    if (!out)
        ThrowException("Cannot write '%s'", marker.string().c_str());
}

void LoadContentSource(const std::string& stagedFolder)
{
    ForgetContentSource();
    std::error_code error;
    fs::path staged = Normal(fs::absolute(stagedFolder, error));
    std::ifstream in(staged / kContentSourceName, std::ios::binary);
    std::string line;
    if (error || !in || !std::getline(in, line) || line.empty() || !fs::path(line).is_absolute())
        return;
    ourStaged = staged;
    ourSource = Normal(line);
}

void ForgetContentSource()
{
    ourStaged.clear();
    ourSource.clear();
}

std::string UserPathOf(const std::string& path)
{
    if (ourSource.empty() || path.empty())
        return path;
    fs::path relative = InsideStaged(path);
    if (relative.empty() || relative == ".")
        return path;
    fs::path own = ourSource / relative;
    std::error_code error;
    // A file only the staged folder has (the engine's images, the program) is named where it is.
    if (!fs::exists(own, error) && fs::exists(ourStaged / relative, error))
        return path;
    return own.generic_string();
}

std::string UserPathsIn(const std::string& text)
{
    if (ourSource.empty())
        return text;
    const std::string prefix = ourStaged.generic_string() + "/";
    static const char kEnds[] = " \t\n'\":,;()[]";
    std::string shown;
    std::size_t from = 0;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, from))
    {
        shown.append(text, from, at - from);
        // A path never runs past its line.
        const std::size_t line = std::min(text.find('\n', at), text.size());
        std::vector<std::size_t> ends;
        for (std::size_t end = text.find_first_of(kEnds, at); end < line;
             end = text.find_first_of(kEnds, end + 1))
            ends.push_back(end);
        ends.push_back(line);
        std::size_t chosen = ends.front();
        std::error_code error;
        for (auto end = ends.rbegin(); end != ends.rend(); ++end)
            if (fs::is_regular_file(text.substr(at, *end - at), error))
            {
                chosen = *end;
                break;
            }
        const std::string path = text.substr(at, chosen - at);
        // A path that climbs out of the copy ("COPY/Models/../../x") is written as the user would
        // write it from their own folder.
        if (InsideStaged(path).empty())
            shown += ourSource.generic_string() + "/" + UserPathsIn(path.substr(prefix.size()));
        else
            shown += UserPathOf(path);
        from = chosen;
    }
    shown.append(text, from, std::string::npos);
    return shown;
}
