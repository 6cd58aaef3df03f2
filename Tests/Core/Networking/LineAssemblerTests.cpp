// Cutting received bytes into lines: backspaces, carriage returns, pieces split anywhere, and
// the bound on what a peer can make the reader hold.
#include "Core/Networking/LineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct LineCase
{
    const char* myName;
    std::vector<std::string> myReads;
    std::vector<std::string> myLines;
    std::string myPending;
};

class LineAssemblerCases : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(LineAssemblerCases, CutsReadsIntoLines)
{
    const LineCase& test = GetParam();
    LineAssembler assembler;
    std::vector<std::string> lines;
    for (const std::string& read : test.myReads)
        ASSERT_TRUE(assembler.Add(read.data(), read.size(), lines));
    EXPECT_EQ(lines, test.myLines);
    EXPECT_EQ(assembler.GetPending(), test.myPending);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineAssemblerCases,
    ::testing::Values(LineCase{"TwoLinesInOneRead", {"one\ntwo\n"}, {"one", "two"}, ""},
                      LineCase{"BackspaceTakesBackALetter", {"ab\bc\n"}, {"ac"}, ""},
                      LineCase{"BackspaceFirstInLineStays", {"\bx\n"}, {"\bx"}, ""},
                      LineCase{"BackspaceAfterLineFeedOfSameRead", {"ab\n\bc\n"}, {"abc"}, ""},
                      LineCase{"BackspaceInNextReadKeepsTheLine", {"ab\n", "\bc\n"}, {"ab", "\bc"}, ""},
                      LineCase{"CarriageReturnStays", {"a\r\n"}, {"a\r"}, ""},
                      LineCase{"EmptyLines", {"\n\n"}, {"", ""}, ""},
                      LineCase{"SplitAnywhere", {"he", "llo\nwo", "rld"}, {"hello"}, "world"},
                      LineCase{"ZeroBytesKept", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}, ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.myName; });

TEST(LineAssemblerTest, RefusesLinesAndPendingBytesBeyondTheLimit)
{
    std::vector<std::string> lines;
    LineAssembler pending(4);
    EXPECT_TRUE(pending.Add("abcd", 4, lines));
    EXPECT_FALSE(pending.Add("e", 1, lines));
    EXPECT_EQ(pending.GetPending(), "");

    // A too-long line in the middle of a read: the good line before it is not given out either,
    // since the session is closed for it.
    LineAssembler inRead(4);
    EXPECT_FALSE(inRead.Add("ok\ntoolong\nx\n", 13, lines));
    EXPECT_TRUE(lines.empty());

    LineAssembler exact(4);
    EXPECT_TRUE(exact.Add("abcd\n", 5, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"abcd"});
}
} // namespace
