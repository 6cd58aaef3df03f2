// The order in which next and foreach visit a table's keys: the order of its node vector,
// which the places that stores and growth give each key decide. Tables filled in order, with
// holes, with names among the numbers, with colliding keys, and large ones (by a digest of
// the order).
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// order(t) lists the keys as next visits them; digest(t) sums them weighted by their places.
const char kPrelude[] =
    "function order(t)\n    local s, k = \"\", next(t, nil)\n    while k ~= nil do\n        s = s .. "
    "tostring(k) .. \" \"\n        k = next(t, k)\n    end\n    return s\nend\nfunction digest(t)\n    local "
    "h, n, k = 0, 0, next(t, nil)\n    while k ~= nil do\n        n = n + 1\n        if type(k) == "
    "\"number\" then h = h * 31 + k else h = h * 31 + 7 end\n        h = h - 1000000007 * Number.floor(h / "
    "1000000007)\n        k = next(t, k)\n    end\n    return n .. \":\" .. h\nend\n";

const ProgramCase kOrders[] = {
    {"Ascending",
     "local r = \"\" for _, n in {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33} do local t = {} for i = 1, n do "
     "t[i] = i end r = r .. order(t) .. \"| \" end print(r)",
     "1 | 1 2 | 1 2 3 | 1 2 3 4 | 1 2 3 4 5 | 1 2 3 4 5 6 7 | 1 2 3 4 5 6 7 8 | 1 2 3 4 5 6 7 8 9 | 1 2 3 4 "
     "5 6 7 8 9 10 11 12 13 14 15 | 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 | 1 2 3 4 5 6 7 8 9 10 11 12 13 "
     "14 15 16 17 | 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 "
     "33 | \n",
     ""},
    {"Descending", "local t = {} for i = 20, 1, -1 do t[i] = i end print(order(t))",
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 \n", ""},
    {"FromZero", "local t = {} for i = 0, 16 do t[i] = i end print(order(t))",
     "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \n", ""},
    {"Strided", "local t = {} for i = 1, 50, 3 do t[i] = i end print(order(t))",
     "1 34 4 37 7 40 10 43 13 46 16 49 19 22 25 28 31 \n", ""},
    {"NamesAmongNumbers",
     "local t = {} for i = 1, 10 do t[i] = i end t.x = 1 t.y = 2 for i = 11, 20 do t[i] = i end "
     "print(order(t))",
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 y x \n", ""},
    {"NamesFirst", "local t = {alpha = 1, beta = 2, gamma = 3} for i = 1, 12 do t[i] = i end print(order(t))",
     "1 2 3 4 5 6 7 8 9 beta 11 alpha 12 gamma 10 \n", ""},
    {"Holes",
     "local t = {} for i = 1, 16 do t[i] = i end for i = 1, 16, 2 do t[i] = nil end for i = 17, 40 do t[i] = "
     "i end print(order(t))",
     "2 4 6 8 10 12 14 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 \n", ""},
    {"EmptiedAndRefilled",
     "local t = {} for i = 1, 32 do t[i] = i end for i = 1, 30 do t[i] = nil end for i = 100, 104 do t[i] = "
     "i end print(order(t))",
     "31 32 100 101 102 103 104 \n", ""},
    {"OddNumbers",
     "local t = {} t[-1] = 1 t[0.5] = 2 t[1e10] = 3 t[2147483648] = 4 t[-0.25] = 5 for i = 1, 12 do t[i] = i "
     "end print(order(t))",
     "0.5 1 2 3 4 5 6 7 8 9 10 11 12 -0.25 2147483648 10000000000 -1 \n", ""},
    {"CollidingNumbers", "local t = {} for i = 1, 7 do t[i * 8] = i t[i] = i end print(order(t))",
     "32 1 2 3 4 5 6 7 8 56 48 40 16 24 \n", ""},
    {"Constructor", "local t = {1, 2, 3, 4, 5, 6, 7} for i = 8, 20 do t[i] = i end t.n = 20 print(order(t))",
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 n \n", ""},
    {"FalseKey",
     "local t = {} for i = 1, 6 do t[i] = i end t[false] = 0 for i = 7, 9 do t[i] = i end print(order(t))",
     "false 1 2 3 4 5 6 7 8 9 \n", ""},
    {"Foreach",
     "local t = {} for i = 1, 20 do t[i] = i end t.k = 1 keys = \"\" foreach(t, function(k, v) keys = keys "
     ".. tostring(k) .. \" \" end) print(keys == order(t), keys)",
     "1\t1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 k \n", ""},
    {"LargeAscending", "local t = {} for i = 1, 5000 do t[i] = i end print(digest(t))", "5000:861843792\n",
     ""},
    {"LargeStrided",
     "local t = {} for i = 1, 4000 do t[i] = 0 end for p = 2, 60 do for m = p * p, 4000, p do t[m] = 1 end "
     "end for i = 4001, 9000 do t[i] = i end print(digest(t))",
     "9000:417794805\n", ""},
    {"LargeGrid",
     "local t = {} for y = 1, 60 do for x = 1, 60 do t[y * 1000 + x] = x end end print(digest(t))",
     "3600:178956157\n", ""},
    {"LargeNamed", "local t = {} for i = 1, 3000 do t[\"k\" .. i] = i t[i] = i end print(digest(t))",
     "6000:199122042\n", ""},
    {"LargeDescending", "local t = {} for i = 3000, 1, -1 do t[i] = i end print(digest(t))",
     "3000:525581310\n", ""},
    {"LargeShrunk",
     "local t = {} for i = 1, 4096 do t[i] = i end for i = 1, 4000 do t[i] = nil end for i = 1, 50 do "
     "t[\"s\" .. i] = i end print(digest(t))",
     "146:803219908\n", ""},
    // Dead keys: a walk that clears what it visits, refills, shrinks and names after holes.
    {"ClearedWhileWalked",
     "local t = {} for i = 1, 10 do t[i] = i end local k = next(t, nil) while k ~= nil do t[k] = nil k = "
     "next(t, k) end t[3] = 3 t.x = 1 t[20] = 20 print(order(t))",
     "3 20 x \n", ""},
    {"NextFromADeadKey",
     "local t = {10, 20, 30} t[2] = nil print(order(t), getn(t)) print(next(t, 1)) print(next(t, 3)) "
     "print(next(t, 2))",
     "1 3 \t3\n3\t30\nnil\n3\t30\n", ""},
    {"ShrunkWithHighKeys",
     "local t = {} for i = 1, 64 do t[i] = i end for i = 1, 59 do t[i] = nil end t[70] = 1 t.a = 2 "
     "print(order(t))",
     "a 60 61 62 63 64 70 \n", ""},
    {"ShrunkWithLowKeys",
     "local t = {} for i = 1, 64 do t[i] = i end for i = 6, 64 do t[i] = nil end t[70] = 1 t.a = 2 "
     "print(order(t))",
     "a 1 2 3 4 5 70 \n", ""},
    {"NamesAfterHoles",
     "local t = {} for i = 1, 8 do t[i] = i end t[2] = nil t[5] = nil t.a = 1 t[2] = 2 t.b = 3 "
     "print(order(t))",
     "a 1 2 3 4 6 7 8 b \n", ""},
    {"HolesRefilled",
     "local t = {} for i = 1, 12 do t[i] = i end for i = 1, 12, 3 do t[i] = nil end for i = 13, 15 do t[i] "
     "= i end t[1] = 1 print(order(t))",
     "1 2 3 5 6 8 9 11 12 13 14 15 \n", ""},
    {"NumbersBeyondTheSize",
     "local t = {} for i = 1, 3 do t[i] = i end t[7] = 7 t[4] = 4 t[11] = 11 print(order(t)) local u = {} "
     "for i = 1, 20 do u[i] = i end u[21] = 21 u[5.5] = 1 u[40] = 2 print(order(u))",
     "1 2 3 4 11 7 \n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 40 5.5 \n", ""},
    {"NegativeZero",
     "local t = {} local z = 0 z = -z t[z] = 1 t[1] = 2 t[2] = 3 print(order(t)) local u = {} u[0] = 1 u[z] "
     "= 5 u[1] = 2 print(order(u), u[0])",
     "-0 1 2 \n0 1 \t5\n", ""},
    {"GetnAndFalse",
     "local t = {n = 3} for i = 1, 5 do t[i] = i end print(order(t), getn(t)) local u = {} for i = 1, 6 do "
     "u[i] = i end u[7] = nil u[8] = 8 print(order(u), getn(u)) u[false] = 1 print(order(u))",
     "1 2 3 4 5 n \t3\n1 2 3 4 5 6 8 \t8\nfalse 1 2 3 4 5 6 8 \n", ""},
};

class TableOrderTest : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(TableOrderTest, NextVisitsTheNodeOrder)
{
    const ProgramCase& c = GetParam();
    ScriptRunner runner;
    ScriptResult result = runner.Run(std::string(kPrelude) + c.source);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Sprock, TableOrderTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });
} // namespace
