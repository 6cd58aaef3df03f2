// The header grammar of class definitions and its exact error texts.
#include "AgentTestSupport.h"

#include "Vozeru/Agents/AgentClass.h"

namespace
{
// Runs a table of class header texts through AgentClass::ParseDefinition and compares the result,
// the error text and the stored fields with what each row expects. Every row gets its own run of
// HeaderTest, with a fresh definition and the same two known components. Trailing fields that a
// row leaves out default to empty or zero, so a failing row also shows how far the parse got
// before it stopped. A separate test calls NextDefinitionToken directly to pin down where the read
// position comes to rest.
struct HeaderCase
{
    const char* myText;
    bool myParses;
    const char* myError;
    const char* myClassName = "";
    const char* myParentName = "";
    // 0 when no qualifier was read, 1 for abstract, 2 for final. It is stored before the rest of
    // the line is checked, so the failing row with "final Log" still expects 2.
    int myQualifier = 0;
    const char* myComponents = "";
};

// Joins the names in the order the map yields them, which is sorted and not the order of the
// header: "embeds Net,Log" gives "Log,Net".
std::string Components(const AgentClassDefinition& definition)
{
    std::string names;
    for (const auto& [name, component] : definition.myComponents)
        names += (names.empty() ? "" : ",") + name;
    return names;
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

// The parse needs a line end: "#Leaf specializes Base" fails where the text stops, while the same
// header followed by \r\n passes. A tab does not part two words but becomes part of the name.
// Positions in the reports count from 0, after spaces are skipped: in "embeds Log Net" the N of
// Net is at 34, and in the row that stops after Log the text ends at 33.
const HeaderCase kHeaders[] = {
    {"#Leaf specializes Agent\nx = 1", true, "", "Leaf", "Agent"},
    {"#   Leaf specializes   Base    \n", true, "", "Leaf", "Base"},
    {"#Leaf specializes Base\r\n", true, "", "Leaf", "Base"},
    {"#Leaf specializes Base abstract\n", true, "", "Leaf", "Base", 1},
    {"#Leaf specializes Base final\n", true, "", "Leaf", "Base", 2},
    {"#Leaf specializes Base embeds Log , Net\n", true, "", "Leaf", "Base", 0, "Log,Net"},
    {"#Leaf specializes Base final embeds Net,Log\r\n", true, "", "Leaf", "Base", 2, "Log,Net"},
    {"", false, "No agent class definition."},
    {"Leaf specializes Base\n", false, "No agent class definition."},
    {"#\n", false, ""},
    {"#", false, "Invalid token: . Must begin with a capital letter."},
    {"#Leaf\n", false, "", "Leaf"},
    {"#Leaf specializes\n", false, "", "Leaf"},
    {"#leaf specializes Base\n", false, "Invalid token: leaf. Must begin with a capital letter.", "leaf"},
    {"#Leaf Specializes Base\n", false, "Bad token :Specializes. specializes expected.", "Leaf"},
    {"#Leaf specializes base\n", false, "Invalid token: base. Must begin with a capital letter.", "Leaf",
     "base"},
    {"#Leaf specializes 9Base\n", false, "Invalid token: 9Base. Must begin with a letter.", "Leaf", "9Base"},
    {"#Leaf\tspecializes Base\n", false,
     "Invalid token: Leaf\tspecializes. Must contain alpha numeric characters only.", "Leaf\tspecializes"},
    {"#Leaf specializes Base", false,
     "Bad token :. Optional inheritance qualifier or embedding expected expected.", "Leaf", "Base"},
    {"#Leaf specializes Base \r\n", false,
     "Bad token :. Optional inheritance qualifier or embedding expected expected.", "Leaf", "Base"},
    {"#Leaf specializes Base sealed\n", false,
     "Bad token :sealed. Optional inheritance qualifier or embedding expected expected.", "Leaf", "Base"},
    {"#Leaf specializes Base x-y\n", false,
     "Invalid token: x-y. Must contain alpha numeric characters only.Bad token :x-y. Optional inheritance "
     "qualifier or embedding expected expected.",
     "Leaf", "Base"},
    {"#Leaf specializes Base final Log\n", false, "Bad token :Log. Optional embedding expected.", "Leaf",
     "Base", 2},
    {"#Leaf specializes Base embeds\n", false, "End of line reached, component name expected.", "Leaf",
     "Base"},
    {"#Leaf specializes Base embeds Log,\n", false, "End of line reached, component name expected.", "Leaf",
     "Base", 0, "Log"},
    {"#Leaf specializes Base embeds L_g\n", false,
     "Invalid token: L_g. Must contain alpha numeric characters only.Bad token:L_g component name expected.",
     "Leaf", "Base"},
    {"#Leaf specializes Base embeds Sound\n", false, "Bad token:Sound. Component does not exist.", "Leaf",
     "Base"},
    {"#Leaf specializes Base embeds Log, Net, Log\n", false,
     "Bad token:Log. Component already listed in class specification.", "Leaf", "Base", 0, "Log,Net"},
    {"#Leaf specializes Base embeds Log Net\n", false,
     "Bad token in class definition at position: 34. Seperator (,) or end of line expected.", "Leaf", "Base",
     0, "Log"},
    {"#Leaf specializes Base embeds Log", false,
     "Bad token in class definition at position: 33. Seperator (,) or end of line expected.", "Leaf", "Base",
     0, "Log"},
    {"#Leaf specializes Base embeds Log,,Net\n", false, "Bad token:. Component does not exist.", "Leaf",
     "Base", 0, "Log"},
};

TEST_P(HeaderTest, ParsesOrReportsExactly)
{
    const HeaderCase& header = GetParam();
    // Sound is left out on purpose, as one row needs a well-formed component name that is not
    // registered.
    ComponentMap components;
    components["Log"] = GCPtr<ScriptHandlerBase>(new NamedComponent("Log"));
    components["Net"] = GCPtr<ScriptHandlerBase>(new NamedComponent("Net"));
    AgentClassDefinition definition;
    definition.myScriptText = header.myText;
    std::string error;
    EXPECT_EQ(AgentClass::ParseDefinition(definition, components, error), header.myParses);
    // The whole string is compared because one parse can leave two messages run together, as the
    // x-y row expects.
    EXPECT_EQ(error, header.myError);
    // What a failed parse stored stays: the manager relies on it.
    EXPECT_EQ(definition.myClassName, header.myClassName);
    EXPECT_EQ(definition.myParentName, header.myParentName);
    EXPECT_EQ(definition.myQualifier, header.myQualifier);
    EXPECT_EQ(Components(definition), header.myComponents);
    EXPECT_EQ(definition.myScriptText, header.myText) << "the header stays in the script text";
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderTest, ::testing::ValuesIn(kHeaders));

TEST(ClassFileTokens, EmptyTokensPassAndLineEndsStay)
{
    std::string error;
    // Starts non-empty, so the check for an empty token proves that the call overwrote it.
    std::string token = "x";
    std::size_t position = 0;
    EXPECT_EQ(AgentClass::NextDefinitionToken(",,", position, token, error), AgentClass::kTokenRead);
    EXPECT_EQ(token, "");
    // The comma is left unread, so the caller has to step over it; otherwise the next call would
    // yield the same empty token again.
    EXPECT_EQ(position, 0u);
    position = 2;
    EXPECT_EQ(AgentClass::NextDefinitionToken("a  \nb", position, token, error), AgentClass::kTokenLineEnd);
    // The space at 2 is skipped and the position rests on the newline itself, not on the "b" after
    // it.
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(error, "");
}
} // namespace
