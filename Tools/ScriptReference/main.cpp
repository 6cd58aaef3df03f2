// wendax-script-reference: makes the script reference, Docs/script-reference.md, from the
// functions the engine's libraries register and the descriptions in Docs/ScriptReference/.
//   wendax-script-reference [--check] DOCS_FOLDER
// With --check it writes nothing and fails when the page would change. Either way it fails,
// naming them, when a registered function or library has no description, a description names
// nothing that is registered, or an argument or result has no type.
#include "ScriptReference/FunctionList.h"
#include "ScriptReference/ReferenceText.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
const char kUsage[] = "usage: wendax-script-reference [--check] DOCS_FOLDER\n"
                      "Writes DOCS_FOLDER/script-reference.md from the registered script functions and\n"
                      "DOCS_FOLDER/ScriptReference/functions.txt and conventions.md; with --check only\n"
                      "tells whether the page is up to date.\n";

// Returns false and leaves text as it was when the file cannot be opened. An empty file counts as
// read and gives an empty text.
bool ReadFile(const std::string& path, std::string& text)
{
    // Binary mode keeps line ends as they are, so the later comparison of the page is byte for
    // byte.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    text = bytes.str();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // The option is recognised only before the folder, and only when both are given.
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 && !check)
    {
        std::fputs(kUsage, stderr);
        // 2 marks a command line that cannot be used, 1 a failure in the work itself.
        return 2;
    }
    // The folder is the last word in both forms of the command.
    std::string docs = argv[argc - 1];
    std::string functionsPath = docs + "/ScriptReference/functions.txt";
    std::string conventionsPath = docs + "/ScriptReference/conventions.md";
    std::string pagePath = docs + "/script-reference.md";
    std::string functionsText;
    std::string conventions;
    // Either file may be the one that failed, and the second is not tried after the first fails,
    // so the message names both.
    if (!ReadFile(functionsPath, functionsText) || !ReadFile(conventionsPath, conventions))
    {
        std::fprintf(stderr, "wendax-script-reference: cannot read %s and %s\n", functionsPath.c_str(),
                     conventionsPath.c_str());
        return 1;
    }

    Registrations registrations = ListRegistrations();
    DescriptionFile descriptions = ParseDescriptions(functionsText);
    // Problems with the descriptions set the status without returning, so one run shows all of
    // them and still compares or writes the page.
    int status = 0;
    for (const std::string& error : descriptions.myErrors)
    {
        std::fprintf(stderr, "%s: %s\n", functionsPath.c_str(), error.c_str());
        status = 1;
    }
    for (const std::string& untyped : FindUntypedArguments(descriptions))
    {
        std::fprintf(stderr, "%s: %s\n", functionsPath.c_str(), untyped.c_str());
        status = 1;
    }
    // These lines are in the form ParseDescriptions reads, ready to be pasted and filled in.
    std::vector<std::string> missing = FindUndescribed(registrations, descriptions);
    if (!missing.empty())
    {
        std::fprintf(stderr, "Add these descriptions to %s:\n", functionsPath.c_str());
        for (const std::string& line : missing)
            std::fprintf(stderr, "%s\n", line.c_str());
        status = 1;
    }
    std::vector<std::string> stale = FindStale(registrations, descriptions);
    if (!stale.empty())
    {
        std::fprintf(stderr, "Remove these descriptions from %s, nothing registers them:\n",
                     functionsPath.c_str());
        for (const std::string& name : stale)
            std::fprintf(stderr, "%s\n", name.c_str());
        status = 1;
    }

    // Made even after the problems above; what has no description appears in it as "?".
    std::string page = RenderReference(registrations, descriptions, conventions);
    std::string current;
    // A page that does not exist yet cannot be read and so counts as different: --check fails, and
    // a normal run creates it.
    bool same = ReadFile(pagePath, current) && current == page;
    if (check)
    {
        if (!same)
        {
            std::fprintf(stderr, "%s is out of date: run Scripts/make-script-reference.sh\n",
                         pagePath.c_str());
            status = 1;
        }
        return status;
    }
    // An unchanged page is not rewritten, which leaves its modification time alone.
    if (!same)
    {
        std::ofstream out(pagePath, std::ios::binary | std::ios::trunc);
        out << page;
        // A failed open leaves the stream in a failed state, so this one test after the output
        // covers it as well.
        if (!out)
        {
            std::fprintf(stderr, "wendax-script-reference: cannot write %s\n", pagePath.c_str());
            return 1;
        }
    }
    std::printf("%s: %zu functions in %zu libraries\n", pagePath.c_str(), registrations.myFunctions.size(),
                registrations.myLibraries.size());
    // Can be 1 although the page was written, when the descriptions had problems.
    return status;
}
