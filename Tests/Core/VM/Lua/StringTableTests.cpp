// The string table: one string for each text, however the text is made.
#include "ScriptRunner.h"
#include "SprockHost.h"

#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Lengths on both sides of where the table's hash changes how it reads a text: its 16-byte
// chunks, the longest text it reads whole, and long texts of which it reads only samples.
// Beside them, the longest text whose string is a pool's block, and the next.
const size_t kLengths[] = {0,  1,  7,  8,  11, 12, 15, 16, 17,  31,   32,
                           33, 63, 64, 65, 66, 79, 80, 81, 200, 1001, 5000};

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
    // The empty text's key hash is 0, which a string has until it first becomes a key.
    ScriptResult result = runner.Run("local t = {}\n"
                                     "local long = String.strrep(\"ab\", 60)\n"
                                     "t[long] = 1 t[\"k\" .. 12] = 2 t[long .. long] = 3\n"
                                     "t[String.strsub(long, 2, 1)] = 4\n"
                                     "local a, b = String.strsub(long, 1, 50), String.strsub(long, 51)\n"
                                     "print(t[a .. b], t.k12, t[\"k1\" .. 2], t[String.strrep(long, 2)], "
                                     "t[long .. \"x\"], t[\"\"], t[String.strrep(\"ab\", 0)])");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "1\t2\t2\t3\tnil\t4\t4\n");
}

TEST(StringTable, StringsThatLiveThroughCollectionsAreFoundAgain)
{
    // Strings taken out of their chains' fronts, middles and ends, some chains emptied: each
    // survivor must still be the string of its text, or the table would hold a second one and
    // a key made again would miss its entry. Each row keeps the strings whose number the
    // first divisor divides, then, once as many newer strings stand before them in their
    // chains, of those the ones the second divides.
    struct Row
    {
        int count;
        int keep;
        int keepAgain;
    };
    const Row rows[] = {{3000, 3, 2}, {3000, 2, 5}, {500, 7, 1}, {4000, 1, 3}, {64, 64, 1}};
    for (const Row& row : rows)
    {
        ScriptRunner runner;
        DriveSprockCollection(runner.State()); // a step at each collectgarbage
        const std::string source =
            "count, keep, again = " + std::to_string(row.count) + ", " + std::to_string(row.keep) + ", " +
            std::to_string(row.keepAgain) +
            "\n"
            "function collect() for step = 1, 50 do collectgarbage() end end\n"
            "function check(t, prefix, every)\n"
            "  local bad = 0\n"
            "  for i = 1, count do\n"
            "    local v = t[prefix .. i]\n"
            "    if (Number.mod(i, every) == 0 and v ~= i) or (Number.mod(i, every) ~= 0 and v ~= nil) then\n"
            "      bad = bad + 1\n"
            "    end\n"
            "  end\n"
            "  return bad\n"
            "end\n"
            "t, u = {}, {}\n"
            "for i = 1, count do local s = \"k\" .. i if Number.mod(i, keep) == 0 then t[s] = i end end\n"
            "collect()\n"
            "local first = check(t, \"k\", keep)\n"
            "-- newer strings in front of the older ones in their chains, which then go\n"
            "for i = 1, count do u[\"j\" .. i] = i end\n"
            "local fewer = {}\n"
            "for i = 1, count do if Number.mod(i, keep * again) == 0 then fewer[\"k\" .. i] = i end end\n"
            "t = fewer\n"
            "collect()\n"
            "print(first, check(t, \"k\", keep * again), check(u, \"j\", 1))\n";
        ScriptResult result = runner.Run(source);
        EXPECT_EQ(result.errors, "") << row.count << " " << row.keep << " " << row.keepAgain;
        EXPECT_EQ(result.output, "0\t0\t0\n") << row.count << " " << row.keep << " " << row.keepAgain;

        // Every link still says what it leads to: a string of its bucket, with its hash's tag,
        // followed exactly when another string comes after it.
        const stringtable& table = runner.State()->strt;
        int wrongBucket = 0;
        int wrongTag = 0;
        int wrongFollowed = 0;
        for (int b = 0; b < table.size; b++)
            for (StringLink link = table.hash[b]; link != 0; link = luaS_target(link)->nexthash)
            {
                const TString* ts = luaS_target(link);
                wrongBucket += luaS_bucketof(table, ts) != b;
                wrongTag += !luaS_linkmatches(link, luaS_linktag(ts->u.s.bucket));
                // Plain links (the sanitizer's build) say that every string may be followed.
                bool followed = kTaggedStringLinks ? ts->nexthash != 0 : true;
                wrongFollowed += luaS_linkfollowed(link) != followed;
            }
        EXPECT_EQ(wrongBucket, 0);
        EXPECT_EQ(wrongTag, 0);
        EXPECT_EQ(wrongFollowed, 0);
    }
}
} // namespace
