#include "Core/File/ContentSource.h"

#include "Core/Foundation/Exception.h"

#include <filesystem>
#include <fstream>
#include <string>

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
