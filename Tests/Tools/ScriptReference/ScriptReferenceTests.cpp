// The script reference against what the libraries register: every function and library has its
// description and no description is left over, the page in Docs/ is the one the tool makes, and
// the list knows where each function is.
#include "ScriptReference/FunctionList.h"
#include "ScriptReference/ReferenceText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
// The build has to define WENDAX_DOCS_FOLDER as a string literal, because the path is formed by
// joining adjacent literals.
const char kDescriptionsFile[] = WENDAX_DOCS_FOLDER "/ScriptReference/functions.txt";

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// in the checks on the text. Binary mode keeps line ends as they are stored.
std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The registrations are gathered on the first call and then shared by the tests, which can only
// read them through the const reference.
const Registrations& Registered()
{
    static const Registrations ourRegistrations = ListRegistrations();
    return ourRegistrations;
}

const DescriptionFile& Described()
{
    static const DescriptionFile ourDescriptions = ParseDescriptions(ReadFile(kDescriptionsFile));
    return ourDescriptions;
}

TEST(ScriptReferenceTest, TheDescriptionsAreWellFormed)
{
    EXPECT_TRUE(Described().myErrors.empty()) << kDescriptionsFile << ":\n" << Lines(Described().myErrors);
}

TEST(ScriptReferenceTest, EveryRegisteredFunctionAndLibraryIsDescribed)
{
    // The result holds ready-made lines for the description file, which is why the failure text
    // can tell the reader to paste them in.
    std::vector<std::string> missing = FindUndescribed(Registered(), Described());
    EXPECT_TRUE(missing.empty()) << "Add these lines to " << kDescriptionsFile
                                 << ", with the arguments, results and a line of description in place of "
                                    "the question marks, then run Scripts/make-script-reference.sh:\n"
                                 << Lines(missing);
}

TEST(ScriptReferenceTest, EveryDescriptionNamesSomethingRegistered)
{
    // This is the reverse of the check for undescribed names; only when both pass do the
    // registered and described names agree.
    std::vector<std::string> stale = FindStale(Registered(), Described());
    EXPECT_TRUE(stale.empty()) << "Nothing registers these any more; remove their lines from "
                               << kDescriptionsFile << ", then run Scripts/make-script-reference.sh:\n"
                               << Lines(stale);
}

TEST(ScriptReferenceTest, EveryArgumentOfTheTypedLibrariesHasItsType)
{
    // The second call sits in the streamed message, which runs only when the expectation fails.
    EXPECT_TRUE(FindUntypedArguments(Described()).empty())
        << "Write these arguments as \"name: type\" in " << kDescriptionsFile << ":\n"
        << Lines(FindUntypedArguments(Described()));
}

TEST(ScriptReferenceTest, AnArgumentOfATypedLibraryWithoutAKnownTypeIsNamed)
{
    // Each row is one description line with the complaints it must cause. In "Karma.D(a, b:
    // number)" the type of b does not carry back to a, so one complaint names argument 1. In
    // "Quatn.H(q: Quatn or v)" the count runs on across the "or" forms, so v is argument 2.
    const struct
    {
        const char* myLine;
        std::size_t myRefused;
        // The start of the first complaint only; it stays empty for rows that expect none, and
        // later complaints are checked by count alone.
        const char* myFirst;
    } cases[] = {
        {"Karma.A(a: number [, b: Vector|string [, c: flag]], ...) -> x: number | Typed.", 0, ""},
        {"Karma.B() | No arguments.", 0, ""},
        {"Agent.C(a, b) | Every library is typed.", 2,
         "line 1: Agent.C argument 1 \"a\" needs \"name: type\""},
        {"Matrix.N([m: Matrix] or [s: Vector, r: Quatn]) -> Matrix | Forms.", 0, ""},
        {"Bin.Compare(a: Bin, b: Bin) -> -1, 0 or 1 | Fixed values.", 0, ""},
        {"Agent.S() -> 1 or false, n: number|false, ... | Truth values.", 0, ""},
        {"Agent.R() -> agent | An untyped result.", 1, "line 1: Agent.R result 1 \"agent\" needs a type"},
        {"Quatn.G(q: Quatn) -> x, y: number | One of two.", 1, "line 1: Quatn.G result 1 \"x\""},
        {"Quatn.H(q: Quatn or v) | A form without its type.", 1, "line 1: Quatn.H argument 2 \"v\""},
        {"Karma.D(a, b: number) | One without.", 1, "line 1: Karma.D argument 1 \"a\" needs \"name: type\""},
        {"Visual.E(a: numbr) | A misspelt type.", 1,
         "line 1: Visual.E argument 1 \"a: numbr\" needs \"name: type\" with"},
        {"Genome.F(: Vector, b: Quatn|Vectr) | Two.", 2, "line 1: Genome.F argument 1"},
    };
    for (const auto& test : cases)
    {
        std::vector<std::string> refused = FindUntypedArguments(ParseDescriptions(test.myLine));
        ASSERT_EQ(refused.size(), test.myRefused) << test.myLine << "\n" << Lines(refused);
        if (!refused.empty())
        {
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix and leaves the rest of the message free.
            EXPECT_EQ(refused[0].rfind(test.myFirst, 0), 0u) << refused[0];
        }
    }
}

TEST(ScriptReferenceTest, TheCommittedPageIsTheOneTheToolMakes)
{
    std::string made = RenderReference(Registered(), Described(),
                                       ReadFile(WENDAX_DOCS_FOLDER "/ScriptReference/conventions.md"));
    // Comparing inside EXPECT_TRUE keeps two whole pages out of the failure output. The match is
    // byte for byte, so even a differing line end fails.
    EXPECT_TRUE(made == ReadFile(WENDAX_DOCS_FOLDER "/script-reference.md"))
        << "Docs/script-reference.md is out of date: run Scripts/make-script-reference.sh";
}

struct PlaceCase
{
    const char* myName;
    // The exact set of place flags, not a minimum: a function that turns up in an additional place
    // fails as well.
    unsigned myPlaces;
    bool myIsComponent;
    bool myIsStandIn;
};

// A sample from every kind of registration: the base functions and the core's libraries, each
// place's own Agent library, governor-only libraries, components of one place and of both, and a
// stand-in function in a built library.
const PlaceCase kPlaces[] = {
    {"Trace", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"tinsert", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"Number.sin", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"String.format", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"Agent.Create", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"Agent.SetTimer", kGovernorAgents | kWorldAgents, false, false},
    {"Agent.Zap", kBootScript | kGovernorAgents, false, false},
    {"Agent.SetWorldAgentPoolSize", kBootScript, false, false},
    {"World.Create", kBootScript | kGovernorAgents, false, false},
    {"World.SimTime", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"System.MainLoop", kBootScript | kGovernorAgents, false, false},
    {"System.BuildString", kBootScript | kGovernorAgents | kWorldAgents, false, false},
    {"UI.SingleFrame.Create", kGovernorAgents, true, false},
    {"Input.RegisterKey", kGovernorAgents | kWorldAgents, true, false},
    {"Karma.CreateBody", kWorldAgents, true, false},
    {"Karma.CreateHinge", kWorldAgents, true, false},
    {"Camera.Pick", kGovernorAgents | kWorldAgents, true, false},
    {"GUI.CreateButton", kGovernorAgents | kWorldAgents, true, false},
    {"Visual.Create", kGovernorAgents | kWorldAgents, true, false},
};

TEST(ScriptReferenceTest, TheListKnowsWhereEachFunctionIs)
{
    for (const PlaceCase& test : kPlaces)
    {
        auto found = Registered().myFunctions.find(test.myName);
        // Stops the test before the end iterator could be dereferenced below.
        ASSERT_NE(found, Registered().myFunctions.end()) << test.myName;
        EXPECT_EQ(found->second.myPlaces, test.myPlaces) << test.myName;
        EXPECT_EQ(found->second.myIsComponent, test.myIsComponent) << test.myName;
        EXPECT_EQ(found->second.myIsStandIn, test.myIsStandIn) << test.myName;
    }
    // Libraries that are not built yet register a refusing prefix and no function; the built
    // ones are no stand-ins.
    for (const char* built : {"Camera", "GUI", "Karma", "Visual"})
    {
        // The count is asserted first because at() throws for a missing name.
        ASSERT_EQ(Registered().myLibraries.count(built), 1u) << built;
        EXPECT_FALSE(Registered().myLibraries.at(built).myIsStandIn) << built;
    }
    for (const auto& [name, function] : Registered().myFunctions)
    {
        auto library = Registered().myLibraries.find(function.myLibrary);
        if (library != Registered().myLibraries.end())
        {
            EXPECT_FALSE(library->second.myIsStandIn) << name;
        }
    }
}

struct BadLineCase
{
    const char* myLine;
    // A fragment that may stand anywhere in the message, since the line number is checked
    // separately.
    const char* myError;
};

// The last row does contain a bar but has no text after it, and is expected to be reported like a
// line without the separator.
const BadLineCase kBadLines[] = {
    {"Agent.Create(className) -> agent", "no \" | \""},
    {"Agent.Create(className | Makes one.", "no closing parenthesis"},
    {"() | Nameless.", "a name without spaces"},
    {"Agent Create() | Two words.", "a name without spaces"},
    {"Agent.Me() | ", "no \" | \""},
};

TEST(ScriptReferenceTest, MalformedDescriptionLinesAreNamedWithTheirNumbers)
{
    for (const BadLineCase& test : kBadLines)
    {
        // The comment and the blank line yield no errors but still count, which puts the bad line
        // at number 3.
        DescriptionFile file = ParseDescriptions("# a comment\n\n" + std::string(test.myLine) + "\n");
        ASSERT_EQ(file.myErrors.size(), 1u) << test.myLine;
        EXPECT_EQ(file.myErrors[0].rfind("line 3: ", 0), 0u) << file.myErrors[0];
        EXPECT_NE(file.myErrors[0].find(test.myError), std::string::npos) << file.myErrors[0];
    }
    DescriptionFile twice = ParseDescriptions("Agent.Me() -> agent | One.\nAgent.Me() -> agent | Two.\n");
    ASSERT_EQ(twice.myErrors.size(), 1u);
    EXPECT_NE(twice.myErrors[0].find("line 2: described twice"), std::string::npos);

    // A name without parentheses is filed as a library and one with them as a function. The
    // signature keeps everything from the opening parenthesis to the bar, so "Agent.Me() -> agent"
    // leaves "() -> agent".
    DescriptionFile good = ParseDescriptions("Agent | Agents.\nAgent.Me() -> agent | The running agent.\n");
    EXPECT_TRUE(good.myErrors.empty());
    EXPECT_EQ(good.myLibraries.at("Agent").myText, "Agents.");
    EXPECT_EQ(good.myFunctions.at("Agent.Me").mySignature, "() -> agent");
    EXPECT_EQ(good.myFunctions.at("Agent.Me").myText, "The running agent.");
}

TEST(ScriptReferenceTest, ThePageListsLibrariesAndFunctionsWithTheirPlaces)
{
    // Hand-made registrations keep the expected page independent of what the real libraries
    // register.
    Registrations registrations;
    // The library with the empty name holds the functions without a prefix. Its description comes
    // from the "*" line and its heading on the page is "Basic functions".
    registrations.myLibraries[""] = {"", kBootScript | kGovernorAgents | kWorldAgents, false, false};
    // Being a component is what separates this row from the basic functions on the page: its place
    // is expected as "world (embedding)" instead of plain "world".
    registrations.myLibraries["Ball"] = {"Ball", kWorldAgents, true, false};
    registrations.myLibraries["Later"] = {"Later", kWorldAgents, true, true};
    registrations.myFunctions["Trace"] = {"Trace", "", kBootScript | kGovernorAgents | kWorldAgents, false,
                                          false};
    registrations.myFunctions["Ball.Bounce"] = {"Ball.Bounce", "Ball", kWorldAgents, true, false};
    registrations.myFunctions["Ball.Spin"] = {"Ball.Spin", "Ball", kWorldAgents, true, true};
    // Only the first bar in the Ball.Bounce line separates signature from text. The second belongs
    // to the text "Up | down." and must come out as "\|", or it would end the table cell early.
    DescriptionFile descriptions = ParseDescriptions("* | Everywhere.\n"
                                                     "Ball | Balls.\n"
                                                     "Later | Soon.\n"
                                                     "Trace(text) | Writes a line.\n"
                                                     "Ball.Bounce(height) -> 1 or false | Up | down.\n"
                                                     "Ball.Spin() | Turns.\n");
    std::string page = RenderReference(registrations, descriptions, "# Title\n");
    // The 5 is the length of "-->" and two newlines, so the title must directly follow the closing
    // of the leading comment. If both were missing the check would still fail, as npos + 5 wraps
    // round to 4 and does not equal npos.
    EXPECT_EQ(page.find("# Title\n"), page.find("-->\n\n") + 5) << page;
    for (const char* expected : {
             "| [Basic functions](#basic-functions) | boot, governor, world | Everywhere. |\n",
             "| [Ball](#ball) | world (embedding) | Balls. |\n",
             "| [Later](#later) | not available yet | Soon. |\n",
             "## Basic functions\n\nEverywhere.\n",
             "| `Trace(text)` | boot, governor, world | Writes a line. |\n",
             "| `Ball.Bounce(height) -> 1 or false` | world (embedding) | Up \\| down. |\n",
             "| `Ball.Spin()` | not available yet | Turns. |\n",
         })
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
    // The fragment ends with the bar that would open a table, so the heading and text of Later may
    // appear as long as no table follows them.
    EXPECT_EQ(page.find("## Later\n\nSoon.\n\n|"), std::string::npos) << "a stand-in library has no table";
}
} // namespace
