/*
 * Parses the hand-written description lines into tables, compares those tables with what the
 * libraries register, and renders both as one Markdown page. ParseDescriptions comes first: the
 * Find functions and RenderReference work from the tables it fills, which are keyed by name.
 * Registrations hold the functions without a prefix under an empty library name and the
 * descriptions hold them under kBasicFunctionsKey, so library lookups translate between the two.
 * Problems come back as lines of text for the caller to print.
 */
#include "ScriptReference/ReferenceText.h"

#include "Vozeru/Components/KeyNames.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace
{
// The spaces belong to the separator: a choice of types such as "number|nil" in a signature does
// not end it.
const char kSeparator[] = " | ";

std::string Trim(const std::string& text)
{
    // The carriage return counts as blank, so a file with CRLF line ends gives the same names and
    // texts as one without.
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

// Turns a registered library name into its key in the descriptions; FindStale does the reverse.
std::string LibraryKey(const std::string& library)
{
    return library.empty() ? kBasicFunctionsKey : library;
}

// Turns the place bits into words in a fixed order: 5 (kBootScript and kWorldAgents) gives "boot,
// world", and a component with 4 gives "world (embedding)".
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

// Both the link in the library table and the section heading take their text from here, so that
// the anchor made from it matches.
std::string LibraryHeading(const std::string& library)
{
    return library.empty() ? "Basic functions" : library;
}

// GitHub's anchor of a heading.
std::string Anchor(const std::string& heading)
{
    // "Basic functions" becomes "basic-functions". The casts to unsigned char are needed because
    // the character functions are undefined for negative values.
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

// A line that cannot be read adds an error and is left out of the tables, and parsing goes on, so
// one run reports the bad lines together.
DescriptionFile ParseDescriptions(const std::string& text)
{
    DescriptionFile file;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank lines and remarks are skipped, so that the number matches the line
        // in the file.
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
        // sizeof counts the terminating zero of the array, hence the minus one.
        description.myText = Trim(trimmed.substr(separator + sizeof(kSeparator) - 1));
        description.myLine = number;
        // An opening parenthesis makes the line a function, even with no arguments: "Trace()" is a
        // function, "Trace" a library. Without one, substr takes the whole form as the name.
        std::size_t open = form.find('(');
        description.myName = Trim(form.substr(0, open));
        if (open != std::string::npos)
            description.mySignature = form.substr(open);
        // A line such as "(a: number) | text" fails here because nothing stands before the
        // parenthesis.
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
        // Libraries and functions have separate tables, so one name may stand in both.
        auto& table = open == std::string::npos ? file.myLibraries : file.myFunctions;
        // emplace keeps the first description; the later one is only reported.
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
    // The question marks are no known type, so a function line pasted in unchanged is still
    // reported by FindUntypedArguments until it is filled in.
    for (const auto& [name, function] : registrations.myFunctions)
        if (descriptions.myFunctions.count(name) == 0)
            lines.push_back(name + "(?) -> ? | ?");
    return lines;
}

std::vector<std::string> FindStale(const Registrations& registrations, const DescriptionFile& descriptions)
{
    std::vector<std::string> names;
    // The key is translated for the lookup only; the name reported is the one written in the file.
    for (const auto& [key, description] : descriptions.myLibraries)
        if (registrations.myLibraries.count(key == kBasicFunctionsKey ? std::string() : key) == 0)
            names.push_back(key);
    for (const auto& [name, description] : descriptions.myFunctions)
        if (registrations.myFunctions.count(name) == 0)
            names.push_back(name);
    return names;
}

namespace
{
// Each part between bars must be a known type, in exact letter case: "Vector|nil" passes, while
// "vector" and "number|" fail, the latter because its last part is empty.
bool IsKnownType(const std::string& type)
{
    static const char* const kTypes[] = {"number", "string", "flag",       "table", "function", "nil",
                                         "false",  "any",    "Vector",     "Quatn", "Matrix",   "Spot",
                                         "Agent",  "World",  "Attributes", "Bin"};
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

// The parts of a list between commas and the word "or" (which separates the forms a function
// takes, "[m: Matrix] or [scale: Vector, ...]", and the values a result may be, "1 or false"),
// brackets left out.
std::vector<std::string> SplitList(const std::string& list)
{
    // Brackets go first because they may stand beside a separator: "a: number [, b: string]"
    // becomes "a: number , b: string", which splits into two trimmed items.
    std::string flat;
    for (char c : list)
        if (c != '[' && c != ']')
            flat += c;
    std::vector<std::string> parts;
    std::string current;
    // Ends the current item. Empty items are dropped, so "()" has no arguments.
    auto finish = [&]
    {
        current = Trim(current);
        if (!current.empty())
            parts.push_back(current);
        current.clear();
    };
    for (std::size_t i = 0; i < flat.size(); i++)
    {
        if (flat[i] == ',')
            finish();
        else if (flat.compare(i, 4, " or ") == 0)
        {
            finish();
            // Together with the loop's own step this passes the four characters of " or ".
            i += 3;
        }
        else
            current += flat[i];
    }
    finish();
    return parts;
}

// The arguments of "(a: number [, b: string]) -> ...".
std::vector<std::string> ArgumentsOf(const std::string& signature)
{
    // Relies on the signature beginning with "(", which holds for every entry ParseDescriptions
    // puts in myFunctions. With the closing parenthesis at index 10, the 9 characters from index 1
    // are the arguments.
    std::size_t close = signature.find(')');
    return SplitList(signature.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The results after "->"; none when there is no arrow.
std::vector<std::string> ResultsOf(const std::string& signature)
{
    // The search starts at the closing parenthesis, so an arrow inside the argument list is not
    // taken for the one before the results.
    std::size_t arrow = signature.find("->", signature.find(')'));
    return arrow == std::string::npos ? std::vector<std::string>() : SplitList(signature.substr(arrow + 2));
}

// "name: type" with a known type.
bool IsTypedName(const std::string& item)
{
    std::size_t colon = item.find(':');
    return colon != std::string::npos && !Trim(item.substr(0, colon)).empty() &&
           IsKnownType(Trim(item.substr(colon + 1)));
}

// A result may also be a bare type or a fixed value (1, -1, false, nil).
bool IsTypedResult(const std::string& item)
{
    if (IsTypedName(item) || IsKnownType(item))
        return true;
    // Skips one leading minus. A lone "-" then has nothing left and is refused, while "-1" passes.
    std::size_t digits = item.rfind('-', 0) == 0 ? 1 : 0;
    return digits < item.size() && item.find_first_not_of("0123456789.", digits) == std::string::npos;
}
} // namespace

std::vector<std::string> FindUntypedArguments(const DescriptionFile& descriptions)
{
    std::vector<std::string> lines;
    for (const auto& [name, description] : descriptions.myFunctions)
    {
        const std::string place = "line " + std::to_string(description.myLine) + ": " + name;
        // Positions run on through all forms and count "..." too: in "([m: Matrix] or [scale])"
        // the untyped "scale" is argument 2.
        int position = 0;
        for (const std::string& argument : ArgumentsOf(description.mySignature))
        {
            position++;
            if (argument != "..." && !IsTypedName(argument))
                lines.push_back(place + " argument " + std::to_string(position) + " \"" + argument +
                                "\" needs \"name: type\"" +
                                (argument.find(':') == std::string::npos ? "" : " with a known type"));
        }
        position = 0;
        for (const std::string& result : ResultsOf(description.mySignature))
        {
            // Results are numbered from 1 again, apart from the arguments.
            position++;
            if (result != "..." && !IsTypedResult(result))
                lines.push_back(place + " result " + std::to_string(position) + " \"" + result +
                                "\" needs a type, \"name: type\" or a fixed value");
        }
    }
    return lines;
}

// The maps are walked in name order and nothing such as a date is written, so equal input gives an
// equal page; the caller compares it with the file on disk to see whether it is up to date.
std::string RenderReference(const Registrations& registrations, const DescriptionFile& descriptions,
                            const std::string& conventions)
{
    // A missing description shows as "?" instead of stopping the page.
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
    // The sections follow the same order as the table above. This text stands outside a table, so
    // its bars need no escape.
    for (const auto& [name, library] : registrations.myLibraries)
    {
        page << "\n## " << LibraryHeading(name) << "\n\n"
             << textOf(descriptions.myLibraries, LibraryKey(name)) << "\n";
        bool any = false;
        // Goes through all functions for each library, as they are kept by full name and not by
        // library.
        for (const auto& [functionName, function] : registrations.myFunctions)
        {
            if (function.myLibrary != name)
                continue;
            // The table head waits for the first function, so a library without any gets its text
            // but no empty table.
            if (!any)
                page << "\n| function | where | what it does |\n|---|---|---|\n";
            any = true;
            auto found = descriptions.myFunctions.find(functionName);
            std::string signature =
                found == descriptions.myFunctions.end() ? "(?)" : found->second.mySignature;
            // Name and signature are escaped together, since a bar in "number|nil" would split the
            // row even between backquotes.
            page << "| `" << Cell(functionName + signature) << "` | "
                 << (function.myIsStandIn ? "not available yet"
                                          : Places(function.myPlaces, function.myIsComponent))
                 << " | " << Cell(textOf(descriptions.myFunctions, functionName)) << " |\n";
        }
    }
    page << "\n## Input key names\n\n"
            "The numbers that `Input.RegisterKey`, `Input.IsKeyDown`, `SystemKeyDown` and `SystemKeyUp` "
            "use, under the names the Input library gives them (`Input.KEY_ESCAPE` is 1). Keyboard keys are "
            "numbered by their scan codes; the mouse and joystick buttons follow them.\n\n"
            "| name | number |\n|---|---|\n";
    for (const KeyName* key = GetKeyNames(); key < GetKeyNames() + GetKeyNameCount(); ++key)
        page << "| `Input." << key->myName << "` | " << key->myCode << " |\n";
    return page.str();
}
