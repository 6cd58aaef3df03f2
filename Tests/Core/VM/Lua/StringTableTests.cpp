// The string table: one string for each text, however the text is made.
#include "ScriptRunner.h"

#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Lengths on both sides of where the table's hash changes how it reads a text: its 16-byte
// chunks, the longest text it reads whole, and long texts of which it reads only samples.
const size_t kLengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 79, 80, 81, 200, 1001, 5000};

std::string TextOf(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; i++)
        text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
}

// The text cut at the given places into pieces, empty ones among them where cuts repeat.
std::vector<StringPiece> Cut(const std::string& text, std::vector<size_t> cuts)
{
    std::vector<StringPiece> pieces;
    size_t from = 0;
    cuts.push_back(text.size());
    for (size_t cut : cuts)
    {
        cut = cut < text.size() ? cut : text.size();
        cut = cut > from ? cut : from;
        pieces.push_back({text.data() + from, cut - from});
        from = cut;
    }
    return pieces;
}

class StringTableTest : public ::testing::TestWithParam<size_t>
{
protected:
    lua_State* L() { return myRunner.State(); }

    TString* FromPieces(const std::string& text, const std::vector<size_t>& cuts)
    {
        std::vector<StringPiece> pieces = Cut(text, cuts);
        return luaS_newpieces(L(), pieces.data(), static_cast<int>(pieces.size()), text.size());
    }

    ScriptRunner myRunner;
};

TEST_P(StringTableTest, ATextMadeAnyWayIsOneString)
{
    const size_t length = GetParam();
    const std::string text = TextOf(length);
    TString* whole = luaS_newlstr(L(), text.data(), text.size());
    ASSERT_EQ(whole->len, length);
    EXPECT_EQ(std::string(whole->str, whole->len), text);
    const std::vector<std::vector<size_t>> cutsList = {{},
                                                       {1},
                                                       {length / 2},
                                                       {length - 1},
                                                       {15, 16, 17},
                                                       {31, 33},
                                                       {0, 0, 5},
                                                       {length - 17},
                                                       {length / 3, 2 * length / 3},
                                                       {48, 64, 80},
                                                       {length - 32, length - 31, length - 1}};
    for (const std::vector<size_t>& cuts : cutsList)
        EXPECT_EQ(FromPieces(text, cuts), whole) << "cut at " << ::testing::PrintToString(cuts);

    // Made before the whole text: the whole is then found.
    const std::string other = TextOf(length + 3).substr(3);
    TString* made = FromPieces(other, {length / 2, length / 2 + 1});
    EXPECT_EQ(luaS_newlstr(L(), other.data(), other.size()), made);
}

TEST_P(StringTableTest, RepetitionsAreTheStringsOfTheirText)
{
    const size_t length = GetParam();
    for (const std::string& unit : {std::string("x"), std::string("ab"), TextOf(17)})
    {
        std::string text;
        while (text.size() + unit.size() <= length)
            text += unit;
        const size_t copies = text.size() / unit.size();
        TString* repeated = luaS_newrepeated(L(), unit.data(), unit.size(), copies);
        EXPECT_EQ(luaS_newlstr(L(), text.data(), text.size()), repeated) << copies << " of " << unit;
        EXPECT_EQ(std::string(repeated->str, repeated->len), text);
    }
}

TEST_P(StringTableTest, TextsThatDifferAnywhereAreDifferentStrings)
{
    // One byte changed at every place, also those that the table's hash does not read.
    const size_t length = GetParam();
    const std::string text = TextOf(length);
    TString* original = luaS_newlstr(L(), text.data(), text.size());
    for (size_t at = 0; at<length; at += length> 100 ? 37 : 1)
    {
        std::string changed = text;
        changed[at] = '#';
        TString* other = FromPieces(changed, {at});
        EXPECT_NE(other, original) << "changed at " << at;
        EXPECT_EQ(std::string(other->str, other->len), changed);
        EXPECT_EQ(luaS_newlstr(L(), changed.data(), changed.size()), other);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringTableTest, ::testing::ValuesIn(kLengths));

TEST(StringTable, KeysMadeAnyWayFindTheirEntries)
{
    // A key stored from one making of its text is found from every other, in the script.
    ScriptRunner runner;
    ScriptResult result = runner.Run("local t = {}\n"
                                     "local long = String.strrep(\"ab\", 60)\n"
                                     "t[long] = 1 t[\"k\" .. 12] = 2 t[long .. long] = 3\n"
                                     "local a, b = String.strsub(long, 1, 50), String.strsub(long, 51)\n"
                                     "print(t[a .. b], t.k12, t[\"k1\" .. 2], t[String.strrep(long, 2)], "
                                     "t[long .. \"x\"])");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "1\t2\t2\t3\tnil\n");
}
} // namespace
