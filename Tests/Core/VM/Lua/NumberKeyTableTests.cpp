// Tables whose keys are numbers in their own places keep only their values; what a script
// sees of them must be what it sees of any table: the keys that hash to place 0, the length,
// the table library, a collection, counts and refused cycles through their entries. Every
// expected text was recorded with tables that kept every key in a node.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char kPrelude[] =
    "function order(t)\n    local s, k = \"\", next(t, nil)\n    while k ~= nil do\n        s = s .. "
    "tostring(k) .. \" \"\n        k = next(t, k)\n    end\n    return s\nend\n";

const ProgramCase kCases[] = {
    {"KeyAtPlaceZero",
     "local t = {} t[1] = 1 t[2] = 2 t[4] = 4 print(getn(t), t[4], t[0], order(t)) t[0] = 9 print(getn(t), "
     "t[4], t[0], order(t)) local u = {} u[1] = 1 u[8] = 8 u[2] = 2 print(order(u), u[8], getn(u)) u[3] = 3 "
     "print(order(u), u[8], getn(u))",
     "4\t4\tnil\t4 1 2 \n4\t4\t9\t0 1 2 4 \n8 1 2 \t8\t8\n8 1 2 3 \t8\t8\n", ""},
    {"NumbersThatHashToPlaceZero",
     "local z = 0 z = -z local v = {} v[0.5] = 1 v[1] = 2 print(v[0.5], v[z], v[0], order(v)) v[2] = 3 v[3] "
     "= "
     "4 v[5] = 5 print(order(v)) local w = {} w[1e10] = 1 w[2147483648] = 2 w[1] = 1 print(order(w), "
     "w[1e10], "
     "w[2147483648])",
     "1\tnil\tnil\t0.5 1 \n0.5 1 2 3 5 \n10000000000 1 2147483648 \t1\t2\n", ""},
    {"ArrayOfTablesSurvivesCollection",
     "local a = {} for i = 1, 2000 do a[i] = {i} end collectgarbage() local s = 0 for i = 1, 2000 do s = s + "
     "a[i][1] end print(s) a.name = \"x\" a[2001] = {2001} collectgarbage() s = 0 for i = 1, 2001 do s = s + "
     "a[i][1] end print(s, a.name)",
     "2001000\n2003001\tx\n", ""},
    {"TableLibrary",
     "local l = {} for i = 1, 10 do tinsert(l, i * i) end tremove(l, 1) tinsert(l, 1, 0) sort(l, function(x, "
     "y) return x > y end) print(order(l), l[1], l[10], getn(l)) foreachi(l, function(i, v) if i > 8 then "
     "print(i, v) end end) local r = {} for i = 1, 5 do rawset(r, i, i) end print(rawget(r, 3), order(r))",
     "1 2 3 4 5 6 7 8 9 10 n \t100\t0\t10\n9\t4\n10\t0\n3\t1 2 3 4 5 \n", ""},
    {"CycleThroughAnEntryIsRefused",
     "g = {} for i = 1, 5 do g[i] = {} end print(call(function() g[3][1] = g end, {}, \"x\", function(m) "
     "print(\"refused: \" .. m) end)) print(g[3][1], order(g[3]), order(g)) h = {} for i = 1, 4 do h[i] = i "
     "end h[2] = nil print(call(function() h[2] = h end, {}, \"x\", function(m) print(\"refused: \" .. m) "
     "end)) print(order(h), h[2])",
     "refused: Assignment causes a circular table reference\nnil\nnil\t\t1 2 3 4 5 \nrefused: Assignment "
     "causes a circular table reference\nnil\n1 3 4 \tnil\n",
     ""},
};

class NumberKeyTableTest : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(NumberKeyTableTest, BehavesAsAnyTable)
{
    const ProgramCase& c = GetParam();
    ScriptRunner runner;
    ScriptResult result = runner.Run(std::string(kPrelude) + c.source);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Sprock, NumberKeyTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });
} // namespace

namespace
{
// 131,072 places for 100,000 numbers: 16 bytes a place (2,048 KB) with its key bits, not the
// 32 of a node.
TEST(NumberKeyTableMemory, AnArrayOfNumbersTakesSixteenBytesAPlace)
{
    ScriptRunner runner;
    ScriptResult result =
        runner.Run("local before = gcinfo() local t = {} for i = 1, 100000 do t[i] = i end "
                   "local used = gcinfo() - before print(used > 2000 and used <= 2100, used)");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output.substr(0, 2), "1\t") << result.output;
}
} // namespace
