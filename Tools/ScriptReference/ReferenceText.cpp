#include "ScriptReference/ReferenceText.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace
{
const char kSeparator[] = " | ";

std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A table cell: a bar would end it.
std::string Cell(const std::string& text)
{
    std::string cell;
    for (char c : text)
    {
        if (c == '|')
            cell += '\\';
        cell += c;
    }
    return cell;
}

std::string LibraryKey(const std::string& library)
{
    return library.empty() ? kBasicFunctionsKey : library;
}

std::string Places(unsigned places, bool isComponent)
{
    std::vector<std::string> parts;
    if (places & kBootScript)
        parts.push_back("boot");
    if (places & kGovernorAgents)
        parts.push_back("governor");
    if (places & kWorldAgents)
        parts.push_back("world");
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    if (isComponent)
        text += " (embedding)";
    return text;
}

std::string LibraryHeading(const std::string& library)
{
    return library.empty() ? "Basic functions" : library;
}

// GitHub's anchor of a heading.
std::string Anchor(const std::string& heading)
{
    std::string anchor;
    for (char c : heading)
    {
        if (c == ' ')
            anchor += '-';
        else if (std::isalnum(static_cast<unsigned char>(c)))
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return anchor;
}
} // namespace

DescriptionFile ParseDescriptions(const std::string& text)
{
    DescriptionFile file;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        number++;
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        auto fail = [&](const std::string& why)
        { file.myErrors.push_back("line " + std::to_string(number) + ": " + why + ": " + trimmed); };
        std::size_t separator = trimmed.find(kSeparator);
        if (separator == std::string::npos)
        {
            fail("no \" | \" between the name and the description");
            continue;
        }
        Description description;
        std::string form = Trim(trimmed.substr(0, separator));
        description.myText = Trim(trimmed.substr(separator + sizeof(kSeparator) - 1));
        description.myLine = number;
        std::size_t open = form.find('(');
        description.myName = Trim(form.substr(0, open));
        if (open != std::string::npos)
            description.mySignature = form.substr(open);
        if (description.myName.empty() || description.myText.empty() ||
            description.myName.find(' ') != std::string::npos)
        {
            fail("a name without spaces and a description are needed");
            continue;
        }
        if (open != std::string::npos && form.find(')', open) == std::string::npos)
        {
            fail("the argument list has no closing parenthesis");
            continue;
        }
        auto& table = open == std::string::npos ? file.myLibraries : file.myFunctions;
        if (!table.emplace(description.myName, description).second)
            fail("described twice");
    }
    return file;
}

std::vector<std::string> FindUndescribed(const Registrations& registrations,
                                         const DescriptionFile& descriptions)
{
    std::vector<std::string> lines;
    for (const auto& [name, library] : registrations.myLibraries)
        if (descriptions.myLibraries.count(LibraryKey(name)) == 0)
            lines.push_back(LibraryKey(name) + " | ?");
    for (const auto& [name, function] : registrations.myFunctions)
        if (descriptions.myFunctions.count(name) == 0)
            lines.push_back(name + "(?) -> ? | ?");
    return lines;
}

std::vector<std::string> FindStale(const Registrations& registrations, const DescriptionFile& descriptions)
{
    std::vector<std::string> names;
    for (const auto& [key, description] : descriptions.myLibraries)
        if (registrations.myLibraries.count(key == kBasicFunctionsKey ? std::string() : key) == 0)
            names.push_back(key);
    for (const auto& [name, description] : descriptions.myFunctions)
        if (registrations.myFunctions.count(name) == 0)
            names.push_back(name);
    return names;
}

const std::vector<std::string>& TypedLibraries()
{
    static const std::vector<std::string> ourLibraries = {"Camera", "Genome", "GUI",
                                                          "Karma",  "Visual", "XML"};
    return ourLibraries;
}

namespace
{
bool IsKnownType(const std::string& type)
{
    static const char* const kTypes[] = {"number", "string", "flag",   "table",      "function",
                                         "nil",    "any",    "Vector", "Quatn",      "Matrix",
                                         "Spot",   "Agent",  "World",  "Attributes", "Bin"};
    std::size_t start = 0;
    for (;;)
    {
        std::size_t bar = type.find('|', start);
        std::string one = type.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (std::find(std::begin(kTypes), std::end(kTypes), one) == std::end(kTypes))
            return false;
        if (bar == std::string::npos)
            return true;
        start = bar + 1;
    }
}

// The arguments of "(a: number [, b: string])": the parts between commas, brackets left out.
std::vector<std::string> ArgumentsOf(const std::string& signature)
{
    std::vector<std::string> arguments;
    std::size_t close = signature.find(')');
    std::string inside = signature.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    std::string current;
    for (char c : inside + ",")
    {
        if (c == '[' || c == ']')
            continue;
        if (c != ',')
        {
            current += c;
            continue;
        }
        current = Trim(current);
        if (!current.empty())
            arguments.push_back(current);
        current.clear();
    }
    return arguments;
}
} // namespace

std::vector<std::string> FindUntypedArguments(const DescriptionFile& descriptions)
{
    std::vector<std::string> lines;
    for (const auto& [name, description] : descriptions.myFunctions)
    {
        std::string library = name.substr(0, name.find('.'));
        const std::vector<std::string>& typed = TypedLibraries();
        if (std::find(typed.begin(), typed.end(), library) == typed.end())
            continue;
        int position = 0;
        for (const std::string& argument : ArgumentsOf(description.mySignature))
        {
            position++;
            if (argument == "...")
                continue;
            std::size_t colon = argument.find(':');
            std::string type = colon == std::string::npos ? std::string() : Trim(argument.substr(colon + 1));
            if (colon == std::string::npos || Trim(argument.substr(0, colon)).empty() || !IsKnownType(type))
                lines.push_back("line " + std::to_string(description.myLine) + ": " + name + " argument " +
                                std::to_string(position) + " \"" + argument + "\" needs \"name: type\"" +
                                (type.empty() ? "" : " with a known type"));
        }
    }
    return lines;
}

std::string RenderReference(const Registrations& registrations, const DescriptionFile& descriptions,
                            const std::string& conventions)
{
    auto textOf = [](const std::map<std::string, Description>& table, const std::string& key)
    {
        auto found = table.find(key);
        return found == table.end() ? std::string("?") : found->second.myText;
    };
    std::ostringstream page;
    page << "<!-- Made by wendax-script-reference from the functions the libraries register and from\n"
            "     Docs/ScriptReference/; edit those and run Scripts/make-script-reference.sh. -->\n\n";
    page << conventions;
    if (!conventions.empty() && conventions.back() != '\n')
        page << "\n";
    page << "\n## Libraries\n\n"
            "Where: the boot script (and other scripts the governor runs), governor agents, world agents; "
            "\"(embedding)\" marks a component, whose functions only agents of a class that embeds it "
            "have.\n\n"
            "| library | where | what it is |\n|---|---|---|\n";
    for (const auto& [name, library] : registrations.myLibraries)
    {
        std::string heading = LibraryHeading(name);
        page << "| [" << heading << "](#" << Anchor(heading) << ") | "
             << (library.myIsStandIn ? "not available yet" : Places(library.myPlaces, library.myIsComponent))
             << " | " << Cell(textOf(descriptions.myLibraries, LibraryKey(name))) << " |\n";
    }
    for (const auto& [name, library] : registrations.myLibraries)
    {
        page << "\n## " << LibraryHeading(name) << "\n\n"
             << textOf(descriptions.myLibraries, LibraryKey(name)) << "\n";
        bool any = false;
        for (const auto& [functionName, function] : registrations.myFunctions)
        {
            if (function.myLibrary != name)
                continue;
            if (!any)
                page << "\n| function | where | what it does |\n|---|---|---|\n";
            any = true;
            auto found = descriptions.myFunctions.find(functionName);
            std::string signature =
                found == descriptions.myFunctions.end() ? "(?)" : found->second.mySignature;
            page << "| `" << Cell(functionName + signature) << "` | "
                 << (function.myIsStandIn ? "not available yet"
                                          : Places(function.myPlaces, function.myIsComponent))
                 << " | " << Cell(textOf(descriptions.myFunctions, functionName)) << " |\n";
        }
    }
    return page.str();
}
