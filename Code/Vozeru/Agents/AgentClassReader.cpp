// The class-file reader: the header line of a class definition and the naming rules that a
// class script's member functions keep.
#include "Core/VM/CoreAccess.h"
#include "Core/VM/FixedString.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClass.h"

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace
{
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char kAlphaNumerics[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const char kSpecializes[] = "specializes";
const char kAbstract[] = "abstract";
const char kFinal[] = "final";
const char kEmbeds[] = "embeds";
const char kErrorHookName[] = "_ERRORMESSAGE";

bool IsOneOf(char c, const char* set)
{
    // strchr also matches the terminating zero of the set, so without the first test a zero byte
    // inside a name would count as a member of every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Refuses the empty name too, which CheckToken lets through, so a header that stops before a class
// or parent name fails here.
bool BeginsWithCapital(const std::string& name, std::string& error)
{
    if (!name.empty() && IsOneOf(name[0], kCapitals))
        return true;
    error += "Invalid token: " + name + ". Must begin with a capital letter.";
    return false;
}

void SkipSpaces(const std::string& text, std::size_t& position)
{
    while (position < text.size() && text[position] == ' ')
        position++;
}

// The member-rule text for a name, or null when the name keeps the rules.
const char* NamingRuleBroken(const std::string& name)
{
    // The pair is barred anywhere in the name, not just at its start. A single underscore passes,
    // which _ERRORMESSAGE depends on.
    if (name.find("__") != std::string::npos)
        return ". Uses double underscore reserved for inheritance.";
    // Only the bare prefix is refused: "Message" fails while "MessageHello" passes. The three
    // tests below work the same way.
    if (name == "Message")
        return ". Message function must end with a message name";
    if (name == "Timer")
        return ". Timer function must end with a timer name.";
    if (name == "System")
        return ". System function must end with a system name.";
    if (name == "Static")
        return ". Static function must end with a system name.";
    return nullptr;
}
} // namespace

bool AgentClass::ReadClassFile(const std::string& path, AgentClassDefinition& definition,
                               const ComponentMap& components, std::string& error)
{
    std::string text;
    try
    {
        VM::ReadScriptFile(path, text);
    }
    catch (const std::exception& failure)
    {
        // An unreadable or undecipherable file parses as an empty text; say why first.
        text.clear();
        error += failure.what();
        error += "\n";
    }
    // Text and path are stored before parsing, so they are set even when the header is refused.
    // After a failed read the text is empty, and error holds the reason, a line break and then "No
    // agent class definition."
    definition.myScriptText = std::move(text);
    definition.myFilePath = path;
    return ParseDefinition(definition, components, error);
}

bool AgentClass::CheckToken(const std::string& token, std::string& error)
{
    // An empty token passes here and is left to the callers: it matches no keyword, and
    // BeginsWithCapital refuses it.
    if (token.empty())
        return true;
    // "Lives9" passes and "9Lives" does not. Since underscores are refused as well, no name in a
    // header can contain the "__" of the inheritance names.
    if (!IsOneOf(token[0], kLetters))
    {
        error += "Invalid token: " + token + ". Must begin with a letter.";
        return false;
    }
    for (char c : token)
    {
        if (!IsOneOf(c, kAlphaNumerics))
        {
            error += "Invalid token: " + token + ". Must contain alpha numeric characters only.";
            return false;
        }
    }
    return true;
}

// Reads one token and leaves position on the delimiter behind it, so that the caller can still see
// a comma or line end. In "#Guard specializes Agent", a call at position 1 yields "Guard" and
// leaves position at 6. A line end is reported but not consumed; after an invalid token, position
// stays at that token's start.
int AgentClass::NextDefinitionToken(const std::string& text, std::size_t& position, std::string& token,
                                    std::string& error)
{
    token.clear();
    SkipSpaces(text, position);
    if (position < text.size() && text[position] == '\n')
        return kTokenLineEnd;
    std::size_t end = text.find_first_of(" ,\n", position);
    // At the end of the text the token comes out empty and the result is kTokenRead, not
    // kTokenLineEnd. ParseDefinition succeeds only on a line break, so a header needs one even
    // with no script below it.
    if (end == std::string::npos)
        end = text.size();
    token = text.substr(position, end - position);
    // With CRLF line ends the last word carries the carriage return, which CheckToken would
    // refuse. Position still moves past it, onto the line break.
    if (!token.empty() && token.back() == '\r')
        token.pop_back();
    if (!CheckToken(token, error))
        return kTokenInvalid;
    position = end;
    return kTokenRead;
}

// Accepts headers such as "#Guard specializes Agent final embeds Radar, Sound", where the
// qualifier and the embeds list are each optional but keep this order. Fields are filled as they
// are read, so a refused header leaves the definition partly set. The component map is not emptied
// first: a definition that already lists a component would have it refused as a duplicate.
bool AgentClass::ParseDefinition(AgentClassDefinition& definition, const ComponentMap& components,
                                 std::string& error)
{
    const std::string& text = definition.myScriptText;
    // The "#" must be the very first character; a blank line or space before it makes the text no
    // definition.
    if (text.empty() || text[0] != '#')
    {
        error += "No agent class definition.";
        return false;
    }
    std::size_t position = 1;
    if (NextDefinitionToken(text, position, definition.myClassName, error) != kTokenRead)
        return false;
    if (!BeginsWithCapital(definition.myClassName, error))
        return false;

    std::string token;
    if (NextDefinitionToken(text, position, token, error) != kTokenRead)
        return false;
    if (token != kSpecializes)
    {
        error += "Bad token :" + token + ". " + kSpecializes + " expected.";
        return false;
    }

    if (NextDefinitionToken(text, position, definition.myParentName, error) != kTokenRead)
        return false;
    if (!BeginsWithCapital(definition.myParentName, error))
        return false;

    int result = NextDefinitionToken(text, position, token, error);
    if (result == kTokenLineEnd)
    {
        definition.myQualifier = kQualifierNone;
        return true;
    }
    // Keywords are compared exactly, so "Final" or "Embeds" is a bad token.
    if (result == kTokenRead && token == kEmbeds)
        definition.myQualifier = kQualifierNone;
    else
    {
        if (result == kTokenRead && token == kAbstract)
            definition.myQualifier = kQualifierAbstract;
        else if (result == kTokenRead && token == kFinal)
            definition.myQualifier = kQualifierFinal;
        else
        {
            // An invalid token also ends up here, so its message from CheckToken stands in error
            // ahead of this one.
            error +=
                "Bad token :" + token + ". Optional inheritance qualifier or embedding expected expected.";
            return false;
        }
        result = NextDefinitionToken(text, position, token, error);
        if (result == kTokenLineEnd)
            return true;
        if (result != kTokenRead || token != kEmbeds)
        {
            error += "Bad token :" + token + ". Optional embedding expected.";
            return false;
        }
    }

    // Each pass takes one component and what follows it. For "Radar, Sound" the first pass stores
    // Radar and steps over the comma, the second stores Sound and returns at the line break. A
    // line end where a name is due, after "embeds" or after a trailing comma, is an error.
    while (true)
    {
        std::string component;
        result = NextDefinitionToken(text, position, component, error);
        if (result == kTokenLineEnd)
        {
            error += "End of line reached, component name expected.";
            return false;
        }
        if (result == kTokenInvalid)
        {
            error += "Bad token:" + component + " component name expected.";
            return false;
        }
        auto registered = components.find(component);
        if (registered == components.end())
        {
            error += "Bad token:" + component + ". Component does not exist.";
            return false;
        }
        // emplace would silently keep the first entry, so a repeated name has to be caught before
        // it.
        if (definition.myComponents.count(component))
        {
            error += "Bad token:" + component + ". Component already listed in class specification.";
            return false;
        }
        definition.myComponents.emplace(component, registered->second);
        // Lets spaces stand before the comma or the line end, as in "Radar , Sound".
        SkipSpaces(text, position);
        if (position < text.size() && text[position] == '\n')
            return true;
        if (position < text.size() && text[position] == ',')
        {
            position++;
            continue;
        }
        error += "Bad token in class definition at position: " + std::to_string(position) +
                 ". Seperator (,) or end of line expected.";
        return false;
    }
}

bool AgentClass::CheckMemberFunctions(const TObject& scriptTable, const TObject& classGlobals,
                                      std::string& error)
{
    std::vector<std::string> names;
    CoreForEachEntry(scriptTable,
                     [&names](const TObject& key, const TObject& value)
                     {
                         // The length is passed along so that a name with a zero byte inside is
                         // copied whole.
                         if (ttype(&key) == LUA_TSTRING && ttype(&value) == LUA_TFUNCTION)
                             names.emplace_back(svalue(&key), tsvalue(&key)->len);
                         return true;
                     });
    for (const std::string& name : names)
    {
        FixedString bounded(name);
        const char* rule = NamingRuleBroken(name);
        // The error hook alone may be defined although the class globals already hold a function
        // of that name. For other names only a function there is a clash; a value of another type
        // is not.
        if (!rule && name != kErrorHookName)
        {
            TObject existing = CoreRawGetString(VM::ourState, classGlobals, name);
            if (ttype(&existing) == LUA_TFUNCTION)
                rule = ". Function of same name already exists in VM and can not be overridden.";
        }
        if (rule)
        {
            // The first broken rule ends the check, so error names one function even if several
            // are wrong.
            error += bounded.c_str();
            error += rule;
            return false;
        }
    }
    return true;
}
