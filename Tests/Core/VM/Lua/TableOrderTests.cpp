// The order in which next and foreach visit a table's keys: the order of its node vector,
// which the places that stores and growth give each key decide. Tables filled in order, with
// holes, with names among the numbers, with colliding keys, and large ones (by a digest of
// the order). Every expected text was recorded with tables that kept every key in a node.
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

// Tables whose keys are numbers in their own places keep only their values; what a script
// sees of them is what it sees of any table: the keys that hash to place 0, the length, the
// table library, a collection, and refused cycles through their entries.
const ProgramCase kNumberKeys[] = {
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
    // Arrays filled in order past the places that new small tables share, by stores of every
    // kind (an expression, a local, new tables), then held, grown, holed and refilled.
    {"LargeFilledInOrder",
     "local t = {} for i = 1, 200 do t[i] = i * 2 end\n"
     "local u = {} local v = \"s\" for i = 1, 300 do u[i] = v end\n"
     "local w = {} for i = 1, 150 do w[i] = {i} end\n"
     "print(digest(t), digest(u), digest(w), getn(t), getn(u), getn(w), t[200], u[300], w[150][1])\n"
     "held = w collectgarbage() local s = 0 for i = 1, 150 do s = s + held[i][1] end\n"
     "w[151] = {151} w[200] = {200} print(s, digest(held), held[151][1], held[200][1])\n"
     "local x = {} for i = 1, 100 do x[i] = i end x[127] = 1 for i = 101, 140 do x[i] = i end x.a = 1\n"
     "print(digest(x), getn(x))\n"
     "local y = {} for i = 1, 100 do y[i] = i end for i = 1, 100, 2 do y[i] = nil end\n"
     "for i = 1, 130 do y[i] = i end print(digest(y))",
     "200:948735669\t300:731274317\t150:83741041\t200\t300\t150\t400\ts\t150\n11325\t152:"
     "475144722\t151\t200\n"
     "141:859556266\t140\n130:80734295\n",
     ""},
    // The free place taken last by a store in order: the free pointer moves past it, so that
    // the names that follow, in nodes, take free places.
    {"FreePlaceTakenLast",
     "local z = {} for i = 1, 127 do if i ~= 101 then z[i] = i end end z[101] = 101\n"
     "for i = 1, 40 do z[\"k\" .. i] = i end print(digest(z), z[101], z.k40)",
     "167:711558222\t101\t40\n", ""},
    // Reads of numbers that are no key of a filled array: not whole, negative, zero, past
    // the size, past 32 bits (2^32 + 1 truncates to 1 there), huge, not a number; then with a
    // key at place 0.
    {"UnusualNumbersReadFromAnArray",
     "local t = {} for i = 1, 100 do t[i] = i end local z = 0 z = -z\n"
     "print(t[2.5], t[1], t[100], t[101], t[127], t[128], t[0], t[z], t[-1], t[-0.5], t[0.5], t[4294967297], "
     "t[4294967298], t[-4294967295], t[2147483648], t[1e300], t[-1e300], t[0/0])\n"
     "t[128] = \"c\" print(t[128], t[0], t[z], t[0.5], t[256], t[-128], t[4294967297], t[127.5])",
     "nil\t1\t100\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\n"
     "c\tnil\tnil\tnil\tnil\tnil\tnil\tnil\n",
     ""},
    // The key of place 0 moves to its own place when the vector doubles and stays a key
    // there once its value is gone, so that next goes on from it.
    {"ZeroPlaceKeyMovesOnGrowth",
     "local t = {} for i = 1, 6 do t[i] = i end t[8] = 8 t[7] = 7 print(order(t)) t[8] = nil print(next(t, "
     "8)) "
     "t[8] = 1 print(order(t))",
     "1 2 3 4 5 6 7 8 \nnil\n1 2 3 4 5 6 7 8 \n", ""},
    // A doubling drops the keys whose values are gone, a few of them or many: next refuses
    // them afterwards.
    {"DeadKeysDroppedOnGrowth",
     "local t = {} for i = 1, 100 do t[i] = i end t[5] = nil t[77] = nil for i = 101, 128 do t[i] = i end\n"
     "print(call(next, {t, 5}, \"x\", function(m) print(\"refused: \" .. m) end)) print(digest(t))\n"
     "local u = {} for i = 1, 100 do u[i] = i end for i = 3, 100, 7 do u[i] = nil end\n"
     "for i = 101, 128 do u[i] = i end\n"
     "print(call(next, {u, 3}, \"x\", function(m) print(\"refused: \" .. m) end)) print(digest(u), getn(u))",
     "refused: invalid key for `next'\nnil\n126:146506382\nrefused: invalid key for `next'\nnil\n"
     "114:944600354\t128\n",
     ""},
    {"CycleThroughAnEntryIsRefused",
     "g = {} for i = 1, 5 do g[i] = {} end print(call(function() g[3][1] = g end, {}, \"x\", function(m) "
     "print(\"refused: \" .. m) end)) print(g[3][1], order(g[3]), order(g)) h = {} for i = 1, 4 do h[i] = i "
     "end h[2] = nil print(call(function() h[2] = h end, {}, \"x\", function(m) print(\"refused: \" .. m) "
     "end)) print(order(h), h[2])",
     "refused: Assignment causes a circular table reference\nnil\nnil\t\t1 2 3 4 5 \nrefused: Assignment "
     "causes a circular table reference\nnil\n1 3 4 \tnil\n",
     ""},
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
INSTANTIATE_TEST_SUITE_P(NumberKeys, TableOrderTest, ::testing::ValuesIn(kNumberKeys),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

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
