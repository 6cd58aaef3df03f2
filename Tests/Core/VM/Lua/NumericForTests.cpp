// The numeric for loop counts its rounds and its index in integers while its start, step and
// every index it can reach are integers of 32 bits, and in doubles otherwise. Each case walks a loop at an
// edge of that range and prints every index exactly (%.17g), so a value that differs from what index + step
// makes in doubles shows; the expected lists follow the loop's rule: the index starts at the initial value,
// each round adds the step, and the loop goes on while step > 0 ? index <= limit : index >= limit. A body may
// assign the index, which changes the rounds.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

namespace
{
// Prints the indices of a loop, stopping after `most` rounds (for loops that never end).
#define WALK(head, most)                                                                                     \
    "local out, n = '', 0\n"                                                                                 \
    "for " head " do\n"                                                                                      \
    "  out = out .. String.format('%.17g ', i)\n"                                                            \
    "  n = n + 1\n"                                                                                          \
    "  if n == " #most " then break end\n"                                                                   \
    "end\n"                                                                                                  \
    "print(out)"

const ProgramCase kNumericForCases[] = {
    // Integer steps either way, and loops that do not run
    {"CountsUp", WALK("i = 1, 4", 99), "1 2 3 4 \n", ""},
    {"CountsDownByTwo", WALK("i = 5, 0, -2", 99), "5 3 1 \n", ""},
    {"EndsBeforeAPassedLimit", WALK("i = 1, 6, 2", 99), "1 3 5 \n", ""},
    {"EmptyUpward", WALK("i = 3, 2", 99), "\n", ""},
    {"EmptyDownward", WALK("i = 2, 3, -1", 99), "\n", ""},
    {"LimitAndInitialAsStrings", WALK("i = '2', '4'", 99), "2 3 4 \n", ""},

    // Fractional values: the sums of doubles, rounding and all
    {"FractionalStep", WALK("i = 0, 1, 0.25", 99), "0 0.25 0.5 0.75 1 \n", ""},
    {"StepThatRounds", WALK("i = 0, 0.35, 0.1", 99),
     "0 0.10000000000000001 0.20000000000000001 0.30000000000000004 \n", ""},
    {"FractionalStart", WALK("i = 0.5, 3", 99), "0.5 1.5 2.5 \n", ""},
    {"FractionalLimit", WALK("i = 1, 2.5", 99), "1 2 \n", ""},

    // A step of zero or below ends the loop once index < limit: a step of zero runs forever
    {"ZeroStepBelowLimitIsEmpty", WALK("i = 3, 5, 0", 3), "\n", ""},
    {"ZeroStepAtLimitRunsForever", WALK("i = 3, 3, 0", 3), "3 3 3 \n", ""},
    {"NegativeZeroStepKeepsNegativeZero",
     "local z = 0 * -1\nlocal out, n = '', 0\n"
     "for i = z, -1, z do out = out .. String.format('%g ', 1 / i) n = n + 1 if n == 3 then break end end\n"
     "print(out)",
     "-inf -inf -inf \n", ""},
    {"NegativeZeroStartThenIntegers",
     "local z = 0 * -1\nlocal out = ''\nfor i = z, 2 do out = out .. String.format('%g ', 1 / i) "
     "end\nprint(out)",
     "-inf 1 0.5 \n", ""},

    // Counted rounds: limits rounded towards the start, and the last indices 32 bits hold
    {"FractionalLimitBelowZero", WALK("i = -3, -0.5", 99), "-3 -2 -1 \n", ""},
    {"FractionalLimitCountingDown", WALK("i = 3, 0.5, -1", 99) "\n" WALK("i = 3, -1.5, -1", 99),
     "3 2 1 \n3 2 1 0 -1 \n", ""},
    {"LastIndexIsTheLargest32BitInteger", WALK("i = 2147483641, 2147483647, 3", 99),
     "2147483641 2147483644 2147483647 \n", ""},
    {"SmallestStepFromTheLargestIndex", WALK("i = 2147483647, -2147483648, -2147483648", 99),
     "2147483647 -1 \n", ""},
    {"MoreRoundsThan31BitsCount", WALK("i = -2147483648, 2147483647", 3),
     "-2147483648 -2147483647 -2147483646 \n", ""},

    // Past 32 bits and near 2^53, where a double no longer holds every integer
    {"CrossesTheLargest32BitInteger", WALK("i = 2147483646, 2147483649", 99),
     "2147483646 2147483647 2147483648 2147483649 \n", ""},
    {"CrossesTheSmallest32BitInteger", WALK("i = -2147483647, -2147483650, -1", 99),
     "-2147483647 -2147483648 -2147483649 -2147483650 \n", ""},
    {"LargestAndSmallest32BitSteps",
     WALK("i = 0, 5000000000, 2147483647", 99) "\n" WALK("i = 0, -5000000000, -2147483648", 99),
     "0 2147483647 4294967294 \n0 -2147483648 -4294967296 \n", ""},
    {"StepsOutOf32Bits", WALK("i = 1, 20000000000, 8589934592", 99), "1 8589934593 17179869185 \n", ""},
    {"StalledAt2To53", WALK("i = 9007199254740990, 9007199254740994", 5),
     "9007199254740990 9007199254740991 9007199254740992 9007199254740992 9007199254740992 \n", ""},
    {"EvenStepsPast2To53", WALK("i = 9007199254740992, 9007199254740998, 2", 99),
     "9007199254740992 9007199254740994 9007199254740996 9007199254740998 \n", ""},

    // NaN and infinite bounds
    {"NaNLimitNeverEnds", WALK("i = 1, 0 / 0", 3), "1 2 3 \n", ""},
    {"NaNStepTestsBelowLimit",
     "local n = 0\nfor i = 5, 1, 0 / 0 do n = n + 1 if n == 3 then break end end\nprint(n)", "3\n", ""},
    {"NaNStart",
     "local n, nans = 0, 0\nfor i = 0 / 0, 5 do n = n + 1 if i ~= i then nans = nans + 1 end "
     "if n == 3 then break end end\nprint(n, nans)",
     "3\t3\n", ""},
    {"InfiniteLimit", WALK("i = 1, 1 / 0", 3), "1 2 3 \n", ""},
    {"InfiniteStart", WALK("i = -1 / 0, 0", 2), "-inf -inf \n", ""},
    {"InfiniteStep", WALK("i = 1, 1 / 0, 1 / 0", 3), "1 inf inf \n", ""},

    // A body that assigns the index
    {"BodySkipsAhead", "local out = ''\nfor i = 1, 10 do out = out .. i .. ' ' i = i + 2 end\nprint(out)",
     "1 4 7 10 \n", ""},
    {"BodyMakesTheIndexFractional",
     "local out = ''\nfor i = 1, 3 do out = out .. i .. ' ' i = i + 0.5 end\nprint(out)", "1 2.5 \n", ""},
    {"BodyJumpsPast32Bits",
     "local out = ''\nfor i = 1, 2000000000002 do out = out .. i .. ' ' if i == 1 then i = 2000000000000 end "
     "end\nprint(out)",
     "1 2000000000001 2000000000002 \n", ""},
    {"BodyRestartsOnTheLastRound",
     "local out, n = '', 0\nfor i = 1, 3 do out = out .. i .. ' ' n = n + 1 if n == 7 then break end "
     "if i == 3 then i = 0 end end\nprint(out)",
     "1 2 3 1 2 3 1 \n", ""},
    {"BodyReturnsToTheLastCountedIndex",
     "local out = ''\nfor i = 1, 5 do out = out .. i .. ' ' if i == 2 then i = 2.5 end if i == 3.5 then i = "
     "2 end "
     "end\nprint(out)",
     "1 2 3.5 3 4 5 \n", ""},
    {"BodyAssignsTheSameValue", "local out = ''\nfor i = 1, 3 do out = out .. i .. ' ' i = i end\nprint(out)",
     "1 2 3 \n", ""},
    {"BodyAssignsANumeralString",
     "local out = ''\nfor i = 1, 3 do out = out .. i .. ' ' i = '5'\nend\nprint(out)", "",
     "error: `for' index must be a number\n  <test: line 2>\n"},

    // Left by break and entered again, with other bounds
    {"ReenteredAfterBreak",
     "local out = ''\nfor round = 1, 2 do for i = 1, 5 do if i == 3 then break end out = out .. i end end\n"
     "print(out)",
     "1212\n", ""},
    {"ReenteredWithOtherStarts",
     "function f(a) local out = '' for i = a, a + 2 do out = out .. i .. ' ' end return out end\n"
     "print(f(0.5) .. f(1) .. f(0.5) .. f(2147483647))",
     "0.5 1.5 2.5 1 2 3 0.5 1.5 2.5 2147483647 2147483648 2147483649 \n", ""},
};

class NumericForTest : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(NumericForTest, MakesTheIndicesOfDoubleSums)
{
    const ProgramCase& c = GetParam();
    ScriptRunner runner;
    ScriptResult result = runner.Run(c.source);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Sprock, NumericForTest, ::testing::ValuesIn(kNumericForCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });
} // namespace
