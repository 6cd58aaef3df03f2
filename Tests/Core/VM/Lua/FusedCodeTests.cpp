// The interpreter runs common instruction sequences as one step. Each case leaves the fast
// path of a sequence (strings that coerce, tag methods, nil, values of the wrong type), and
// must print and report what the instructions one by one do: the same text, the same names
// and the same lines. A line hook runs the code one instruction at a time, so each case
// also runs under one and must agree.
#include "ScriptRunner.h"

#include "Core/VM/Lua/luadebug.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// A table whose tag answers "add", "index" and "gettable" for what it lacks.
#define TAGGED_TABLE                                                                                         \
    "local tg = newtag()\n"                                                                                  \
    "local v = settag({}, tg)\n"                                                                             \
    "settagmethod(tg, 'add', function(a, b) return 42 end)\n"                                                \
    "settagmethod(tg, 'index', function(t, k) return k .. '!' end)\n"

const ProgramCase kCases[] = {
    // Local plus a constant, into the stack or into a local
    {"LocalPlusConstant", "local a = 1.5\nprint(a + 1, a - 2)", "2.5\t-0.5\n", ""},
    {"StringLocalPlusConstantCoerces", "local s = '10'\nprint(s + 1)", "11\n", ""},
    {"TableLocalPlusConstantRaises", "local t = {}\nlocal x = t + 1", "",
     "error: attempt to perform arithmetic on local `t' (a table value)\n  <test: line 2>\n"},
    {"IncrementOfStringLocal", "local i = '4'\ni = i + 1\nprint(i, type(i))", "5\tnumber\n", ""},
    {"IncrementOfNilLocalRaises", "local i\ni = i + 1", "",
     "error: attempt to perform arithmetic on local `i' (a nil value)\n  <test: line 2>\n"},
    {"IncrementIntoAnotherLocal", "local i, j = 3, 0\nj = i + 2\nprint(i, j)", "3\t5\n", ""},
    {"SumIntoLocalOfString", "local y\ny = tostring(5) + 1\nprint(y)", "6\n", ""},
    {"SumIntoLocalOfTableRaises", "local y\ny = {} + 1", "",
     "error: attempt to perform arithmetic on a table value\n  <test: line 2>\n"},
    {"TaggedLocalPlusConstant", TAGGED_TABLE "print(v + 1)\nlocal w = v\nw = w + 1\nprint(w)", "42\n42\n",
     ""},

    // A value plus a local
    {"ValuePlusLocal", "local a, b = 3, 4\nprint(a * 2 + b)", "10\n", ""},
    {"ValuePlusStringLocal", "local a, b = 3, '4'\nprint(a * 2 + b)", "10\n", ""},
    {"ValuePlusTableLocalRaises", "local a, b = 3, {}\nprint(a * 2 +\nb)", "",
     "error: attempt to perform arithmetic on local `b' (a table value)\n  <test: line 3>\n"},
    {"ValuePlusTaggedLocal", TAGGED_TABLE "print(2 * 2 + v)", "42\n", ""},

    // A value and a constant
    {"ValueTimesConstant", "local a = 3\nprint((a .. '') * 2, (a .. '') - 1, (a .. '') / 2)", "6\t2\t1.5\n",
     ""},
    {"FieldTimesConstantRaises", "local t = {}\nprint(t.x * 2)", "",
     "error: attempt to perform arithmetic on field `x' (a nil value)\n  <test: line 2>\n"},
    {"TaggedTimesConstant", TAGGED_TABLE "settagmethod(tg, 'mul', function(a, b) return b end)\nprint(v * 3)",
     "3\n", ""},

    // Fields and methods of a local
    {"FieldOfLocal", "local t = {x = 5}\nprint(t.x, t.y)", "5\tnil\n", ""},
    {"FieldOfNumberLocalRaises", "local s = 5\nprint(s.x)", "",
     "error: attempt to index local `s' (a number value)\n  <test: line 2>\n"},
    {"FieldOfTaggedLocal", TAGGED_TABLE "print(v.abc)", "abc!\n", ""},
    {"MethodOfLocal", "local o = {n = 2}\nfunction o:twice() return self.n * 2 end\nprint(o:twice())", "4\n",
     ""},
    {"MissingMethodRaises", "local t = {}\nt:go()", "",
     "error: attempt to call field `go' (a nil value)\n  <test: line 2>\n"},
    {"MethodOfNumberLocalRaises", "local n = 1\nn:go()", "",
     "error: attempt to index local `n' (a number value)\n  <test: line 2>\n"},
    {"MethodFromIndexMethod",
     TAGGED_TABLE "settagmethod(tg, 'index', function(t, k) return function(self, x) return x end end)\n"
                  "print(v:anything(7))",
     "7\n", ""},

    // A sum into a local, reading the left local in place of its pushed copy
    {"SumIntoLocal", "local s, t = 1, 2\ns = s + t\nt = s + t * 2 - 1\nprint(s, t)", "3\t6\n", ""},
    {"SumOfStringLocalIntoLocal",
     "local s = '1'\ns = s + 2 * 1\nlocal u = '1'\nu = u + 2 * 1 - 1\nprint(s, u)", "3\t2\n", ""},
    {"SumOfTableLocalIntoLocalRaises", "local s = {}\ns = s + 1 * 1 - 1", "",
     "error: attempt to perform arithmetic on local `s' (a table value)\n  <test: line 2>\n"},
    {"SumIntoLocalOfTaggedLocal",
     TAGGED_TABLE "local w = v\nw = w + 2 * 1\nlocal x = v\nx = x + 2 * 1 - 1\nprint(w, x)", "42\t41\n", ""},
    {"SumIntoLocalOfNaN", "local s = 0 / 0\ns = s + 1 * 1 - 1\nprint(s ~= s)", "1\n", ""},
    // The tag method changes s after it was pushed: the sum takes the pushed value.
    {"SumIntoLocalChangedAfterItsPush",
     "local tg = newtag()\nlocal v = settag({}, tg)\n"
     "settagmethod(tg, 'mul', function(a, b) Debug.setlocal(2, 3, 100) return 10 end)\n"
     "local s = 1\ns = s + v * 1\nlocal before = s\ns = 1\ns = s + v * 1 - 1\nprint(before, s)",
     "11\t10\n", ""},

    // A store of locals t[k] = v, or of a local and a constant t[k] = 1
    {"StoreOfLocals", "local t, k, v = {}, 1, 'a'\nt[k] = v\nt[k] = 7\nk = 'x'\nt[k] = v\nprint(t[1], t.x)",
     "7\ta\n", ""},
    {"StoreGrowsTable",
     "local t, s = {}, 0\nfor i = 1, 100 do t[i] = i end\nfor i = 1, 100 do s = s + t[i] end\n"
     "print(s)",
     "5050\n", ""},
    {"StoreOfNilIntoElementThenAgain",
     "local t, k, v = {}, 2\nfor i = 1, 100 do t[i] = i end\nt[k] = v\nlocal n, s = 0, 0\n"
     "for key, value in t do n = n + 1 s = s + value end\nv = 5\nt[k] = v\nk = 101\nt[k] = v\n"
     "local m = 0\nfor key, value in t do m = m + 1 end\nprint(n, s, m, t[2], t[101])",
     "99\t5048\t101\t5\t5\n", ""},
    {"StoreIntoNumberLocalRaises", "local t, k = 5, 1\nt[k] = 2", "",
     "error: Table assignment attempted to a non-table type\n  <test: line 2>\n"},
    {"StoreOfNilKeyRaises", "local t, k = {}\nt[k] = 2", "", "error: table index is nil\n  <test: line 2>\n"},
    {"StoreIntoTaggedTableIsRaw",
     TAGGED_TABLE "settagmethod(tg, 'settable', function() print('never') end)\nlocal k = 3\nv[k] = 1\n"
                  "print(rawget(v, 3))",
     "1\n", ""},
    {"StoreIntoHeldTableMovesCounts",
     "held = {}\nlocal t, k, inner = held, 1, {}\nt[k] = inner\nt[k] = 2\nt[k] = "
     "inner\nprint(type(held[1]))\n"
     "inner.self = held",
     "table\n", "error: Assignment causes a circular table reference\n  <test: line 7>\n"},
    {"StoreKeepsStringAndNumberKeysApart",
     "local t, a, b = {}, 1, '1'\nt[a] = 'n'\nt[b] = 's'\nprint(t[1], t['1'])", "n\ts\n", ""},

    // An element read through two locals, t[k]
    {"ElementOfLocal", "local t, k, m = {5, 6}, 2, 3\nprint(t[k], t[m])", "6\tnil\n", ""},
    {"ElementOfNumberLocalRaises", "local t, k = 5, 1\nprint(t[k])", "",
     "error: attempt to index local `t' (a number value)\n  <test: line 2>\n"},
    {"ElementOfTaggedLocal", TAGGED_TABLE "local k = 'q'\nprint(v[k])", "q!\n", ""},
    {"ElementWithNilKeyRaises", "local t, k = {}\nprint(t[k])", "",
     "error: table index is nil\n  <test: line 2>\n"},

    // A field of a global, g.k
    {"FieldOfGlobal", "g = {x = 5}\nprint(g.x, g.y)", "5\tnil\n", ""},
    {"FieldOfNumberGlobalRaises", "g = 5\nprint(g.x)", "",
     "error: attempt to index global `g' (a number value)\n  <test: line 2>\n"},
    {"FieldOfTaggedGlobal", TAGGED_TABLE "gv = v\nprint(gv.abc)", "abc!\n", ""},
    {"FieldOfGlobalFromGetglobalMethod",
     "settagmethod(tag(nil), 'getglobal', function(n) return {x = n .. '?'} end)\nprint(missing.x)",
     "missing?\n", ""},

    // A global plus a constant into the same global, g = g + n
    {"IncrementOfGlobal", "n = 1.5\nn = n + 1\nm = 0\nm = n + 1\nprint(n, m)", "2.5\t3.5\n", ""},
    {"IncrementOfStringGlobal", "s = '4'\ns = s + 1\nprint(s, type(s))", "5\tnumber\n", ""},
    {"IncrementOfTableGlobalRaises", "t = {}\nt = t + 1", "",
     "error: attempt to perform arithmetic on global `t' (a table value)\n  <test: line 2>\n"},
    {"IncrementOfNilGlobalRaises", "u = u + 1", "",
     "error: attempt to perform arithmetic on global `u' (a nil value)\n  <test: line 1>\n"},
    {"IncrementOfGlobalUnderMethods",
     "settagmethod(tag(nil), 'getglobal', function(n) return 5 end)\n"
     "settagmethod(tag(nil), 'setglobal', function(n, old, new) print(n, old, new) end)\nw = w + 1",
     "w\tnil\t6\n", ""},

    // A store into a field of a global, g.k = v
    {"StoreIntoFieldOfGlobal",
     "g = {name = 'a', n = 1, v = 0}\nlocal x = 'local'\ng.name = 'b'\ng.n = 2\ng.v = x\nprint(g.name, g.n, "
     "g.v)",
     "b\t2\tlocal\n", ""},
    {"StoreOfNewFieldOfGlobal", "g = {}\ng.name = 'b'\ng.n = 2\nprint(g.name, g.n)", "b\t2\n", ""},
    {"StoreIntoNumberGlobalRaises", "g = 5\ng.x = 1", "",
     "error: Table assignment attempted to a non-table type\n  <test: line 2>\n"},
    {"StoreIntoFieldOfGlobalIsRaw",
     TAGGED_TABLE "settagmethod(tg, 'settable', function() print('never') end)\nrawset(v, 'k', 0)\ngv = v\n"
                  "gv.k = 1\nprint(rawget(v, 'k'))",
     "1\n", ""},
    {"StoreOfTableIntoFieldOfGlobalMovesCounts",
     "held = {k = 0}\nlocal inner = {}\nheld.k = inner\nheld.k = 2\nheld.k = inner\nprint(type(held.k))\n"
     "inner.self = held",
     "table\n", "error: Assignment causes a circular table reference\n  <test: line 7>\n"},
    // Comparisons of a local or of an element t[k] with a constant, as jumps and as values;
    // a NaN is unordered, and a <= b is not (b < a)
    {"LocalComparedWithConstant",
     "local out = ''\nlocal xs = {1, 2, 3, 0 / 0}\nfor n = 1, 4 do local x = xs[n]\n"
     "if x ~= 2 then out = out .. 'a' end if x == 2 then out = out .. 'b' end\n"
     "if x < 2 then out = out .. 'c' end if x <= 2 then out = out .. 'd' end\n"
     "if x > 2 then out = out .. 'e' end if x >= 2 then out = out .. 'f' end\n"
     "if x < -1 then out = out .. 'g' end out = out .. ' ' end\nprint(out)\n"
     "local y = 0 / 0\nprint(y == 2, y ~= 2, y < 2, y <= 2, y > 2, y >= 2)",
     "acd bdf aef adf \nfalse\t1\tfalse\t1\tfalse\t1\n", ""},
    {"ElementComparedWithConstant",
     "local out = ''\nlocal t = {1, 2, 3, 0 / 0}\nfor k = 1, 4 do\n"
     "if t[k] ~= 2 then out = out .. 'a' end if t[k] == 2 then out = out .. 'b' end\n"
     "if t[k] < 2 then out = out .. 'c' end if t[k] <= 2 then out = out .. 'd' end\n"
     "if t[k] > 2 then out = out .. 'e' end if t[k] >= 2 then out = out .. 'f' end\n"
     "out = out .. ' ' end\nlocal k = 1\nprint(out, t[k] < 2, t[k] == 1)",
     "acd bdf aef adf \t1\t1\n", ""},
    {"LocalsComparedWithEachOther",
     "local out, two = '', 2\nlocal xs = {1, 2, 3, 0 / 0}\nfor n = 1, 4 do local x = xs[n]\n"
     "if x ~= two then out = out .. 'a' end if x == two then out = out .. 'b' end\n"
     "if x < two then out = out .. 'c' end if x <= two then out = out .. 'd' end\n"
     "if x > two then out = out .. 'e' end if x >= two then out = out .. 'f' end\n"
     "out = out .. ' ' end\nlocal nan = 0 / 0\nprint(out, two == nan, two ~= nan, two < nan, two <= nan, "
     "two > nan, two >= nan)",
     "acd bdf aef adf \tfalse\t1\tfalse\t1\tfalse\t1\n", ""},
    {"ValueComparedWithLocal",
     "local out, two = '', 2\nlocal xs = {1, 2, 3, 0 / 0}\nfor n = 1, 4 do local x = xs[n]\n"
     "if x * 1 ~= two then out = out .. 'a' end if x * 1 == two then out = out .. 'b' end\n"
     "if x * 1 < two then out = out .. 'c' end if x * 1 <= two then out = out .. 'd' end\n"
     "if x * 1 > two then out = out .. 'e' end if x * 1 >= two then out = out .. 'f' end\n"
     "out = out .. ' ' end\nprint(out, 3 * 1 < two, xs[1] <= two)",
     "acd bdf aef adf \tfalse\t1\n", ""},
    {"NonNumberLocalsCompared",
     "local a, b, n = 'a', 'b', 1\nprint(a < b, a .. '' < b, a == b, a ~= b .. '', n == a, n .. '' ~= a)\n"
     "if n < a then end",
     "1\t1\tfalse\t1\tfalse\t1\n", "error: attempt to compare number with string\n  <test: line 3>\n"},
    {"TaggedLocalsCompared",
     TAGGED_TABLE "settagmethod(tg, 'lt', function(a, b) return 1 end)\nlocal w = v\n"
                  "print(v < w, v >= w, v == w, 1 * 1 < v, v > 1 * 1)",
     "1\tfalse\t1\t1\t1\n", ""},
    {"ComparisonJumpsBack",
     "local i, t = 0, {}\nrepeat i = i + 1 t[i] = i until i >= 5\nlocal k = 0\n"
     "repeat k = k + 1 until t[k] == 4\nprint(i, k)",
     "5\t4\n", ""},
    {"NonNumbersComparedWithConstant",
     "local s, t, k = '2', {'2', {}}, 1\nprint(s == 2, s ~= 2, t[k] == 2, t[k + 1] ~= 2)\nif t[k] < 2 then "
     "end",
     "false\t1\tfalse\t1\n", "error: attempt to compare string with number\n  <test: line 3>\n"},
    {"StringLocalOrderedAgainstConstantRaises", "local s = '2'\nprint(s > 2)", "",
     "error: attempt to compare string with number\n  <test: line 2>\n"},
    {"TaggedComparedWithConstant",
     TAGGED_TABLE "settagmethod(tg, 'lt', function(a, b) return 1 end)\nlocal k = 'z'\n"
                  "print(v < 2, v >= 2, v == 2)\nsettagmethod(tg, 'index', function(t, k) return 7 end)\n"
                  "print(v[k] == 7, v[k] > 2)",
     "1\tfalse\tfalse\n1\t1\n", ""},

    // A value times or over a constant, plus a local, into a local (with a constant added)
    {"ScaledSumsIntoLocals",
     "local s, t = 1, 2\nfor i = 1, 3 do\ns = s + i * 2 - 1\nt = t + i / 2 + 3\nend\nprint(s, t)", "10\t14\n",
     ""},
    {"ScaledSumOfStringIntoLocal", "local s = '1'\ns = s + ('3' .. '') * 2 - 1\nprint(s, type(s))",
     "6\tnumber\n", ""},
    {"ScaledSumOfTableRaises", "local s = 1\nlocal t = {}\ns = s + t * 2\n- 1", "",
     "error: attempt to perform arithmetic on local `t' (a table value)\n  <test: line 3>\n"},

    // A value with a local's field: arithmetic and comparisons
    {"ValueWithFieldOfLocal",
     "local a, b = {x = 5, y = 2}, {x = 1.5}\nlocal d = a.x - b.x\nprint(d, a.y + b.x, a.y * b.x, a.x < b.x, "
     "a.x >= b.x, a.y ~= b.x, a.x == b.x * 2)\nif a.x > b.x then print('far') end",
     "3.5\t3.5\t3\tfalse\t1\t1\tfalse\nfar\n", ""},
    {"ValueWithStringFieldCoerces",
     "local t = {x = '4', s = 'b'}\nprint(2 * t.x, 10 - t.x, 1 + t.x, ('3' .. '') - t.x, 'a' < t.s, 'c' <= "
     "t.s)",
     "8\t6\t5\t-1\t1\tfalse\n", ""},
    {"ValueWithMissingFieldRaises", "local t = {}\nprint(1 -\nt.y)", "",
     "error: attempt to perform arithmetic on field `y' (a nil value)\n  <test: line 3>\n"},
    {"ValueComparedWithMissingFieldRaises", "local t = {}\nif 1 < t.z then end", "",
     "error: attempt to compare number with nil\n  <test: line 2>\n"},
    {"ValueWithFieldOfNumberLocalRaises", "local n = 2\nprint(3 * n.x)", "",
     "error: attempt to index local `n' (a number value)\n  <test: line 2>\n"},
    {"TableWithFieldRaises", "local t = {x = 1}\nprint({} + t.x)", "",
     "error: attempt to perform arithmetic on a table value\n  <test: line 2>\n"},
    {"ValueWithFieldOfTaggedLocal",
     TAGGED_TABLE
     "settagmethod(tg, 'index', function(t, k) return 3 end)\nprint(1 + v.n, 5 - v.n, 2 * v.n, 2 < "
     "v.n, v.n + 1)",
     "4\t2\t6\t1\t4\n", ""},

    // A value minus or times a local
    {"ValueMinusAndTimesLocal",
     "local a, b = 6, '2'\nprint(a * 2 - a, a * 2 * a, (a .. '') - b, a * b, -a * a)", "6\t72\t4\t12\t-36\n",
     ""},
    {"ValueMinusTableLocalRaises", "local a, b = 3, {}\nprint(a * 2 -\nb)", "",
     "error: attempt to perform arithmetic on local `b' (a table value)\n  <test: line 3>\n"},
    {"ValueTimesTaggedLocal",
     TAGGED_TABLE "settagmethod(tg, 'mul', function(a, b) return 'm' end)\nprint(2 * v)", "m\n", ""},

    // Arithmetic of two locals
    {"ArithmeticOfTwoLocals",
     "local a, b, s = 6, 4, '3'\nlocal d = a - b\nprint(a * b, d, a / b, a + b, a * s, s - a, s / s)\nlocal "
     "x = a\n"
     "x = a + b\nprint(x)",
     "24\t2\t1.5\t10\t18\t-3\t1\n10\n", ""},
    {"ArithmeticOfNilLocalRaises", "local a, b = 2\nprint(a *\nb)", "",
     "error: attempt to perform arithmetic on local `b' (a nil value)\n  <test: line 3>\n"},
    {"ArithmeticOfTaggedLocal", TAGGED_TABLE "local n = 2\nprint(v + n, n + v)", "42\t42\n", ""},

    // A local tested against nil, on every kind of value, in loops and conditions
    {"LocalTestedAgainstNil",
     "local f, z, t, n = nil, false, {}, 0\nprint(f == nil, f ~= nil, z == nil, z ~= nil, t ~= nil, n == "
     "nil)\n"
     "local node = {next = {next = {}}}\nlocal count = 0\nwhile node ~= nil do\ncount = count + 1\n"
     "node = node.next\nend\nif count == nil then print('no') elseif n ~= nil then print(count) end",
     "1\tfalse\tfalse\t1\t1\tfalse\n3\n", ""},

    // A field of a local into a local
    {"FieldOfLocalIntoLocal",
     "local t, x = {x = 5, y = 'a'}\nx = t.x\nlocal y = t.y\nlocal z = t.z\nt = t.x\nprint(x, y, z, t)",
     "5\ta\tnil\t5\n", ""},
    {"FieldOfStringLocalIntoLocalRaises", "local s, x = 'abc'\nx =\ns.len", "",
     "error: attempt to index local `s' (a string value)\n  <test: line 3>\n"},
    {"FieldOfTaggedLocalIntoLocal", TAGGED_TABLE "local w = v.abc\nprint(w)", "abc!\n", ""},

    // Instructions that the interpreter finds in the function's own code
    {"TailCallsPowersAndTableLoops",
     "function f(n) if n == 0 then return 'end' end return f(n - 1) end\nlocal t, s = {a = 1, b = 2}, 0\n"
     "for k, v in t do s = s + v end\nprint(f(3), s)\nlocal p = 2\nprint(p ^ 2)",
     "end\t3\n4\n", ""},
    {"PowerWithoutMethodRaises", "settagmethod(3, 'pow', nil)\nlocal p = 2\nprint(p ^\n2)", "",
     "error: undefined operation\n  <test: line 4>\n"},
    {"TableLoopOverNumberRaises", "local s = 5\nfor k, v in\ns do end", "",
     "error: `for' table must be a table\n  <test: line 3>\n"},
    {"ConstructorsClosuresAndCountedLoops",
     "local t = {1, 2; x = 3}\nlocal f = function(n) return n * 2 end\nlocal s = 0\nfor i = 1, 3 do s = s + "
     "f(t[2]) end\nlocal u = {n = 4}\nprint(t.x, s, 1 < 2, u.n)",
     "3\t12\t1\t4\n", ""},
    {"CountedLoopOverStringLimitRaises", "for i = 1,\n'a' do end", "",
     "error: `for' limit must be a number\n  <test: line 2>\n"},

    // A "getglobal" method set after the code has run, directly and by copying
    {"GlobalMethodSetAfterFirstRun",
     "y = {}\nfunction get() return y.n end\nprint(get())\nlocal t = newtag()\nsettag(y, t)\n"
     "settagmethod(t, 'getglobal', function(n, v) return {n = n} end)\nprint(get())\n"
     "settagmethod(t, 'getglobal', nil)\nprint(get())",
     "nil\ny\nnil\n", ""},
    {"GlobalMethodCopiedAfterFirstRun",
     "y = {}\nfunction get() return y.n end\nprint(get())\nlocal t, u = newtag(), newtag()\nsettag(y, t)\n"
     "settagmethod(u, 'getglobal', function(n, v) return {n = n} end)\nprint(get())\n"
     "copytagmethods(t, u)\nprint(get())",
     "nil\nnil\ny\n", ""},

    // Pairs of pushes
    {"LocalsAndConstants", "local a, b = 'x', 2\nprint(a, b, a .. 'y', b < 3)", "x\t2\txy\t1\n", ""},
    {"NilLocalComparedRaises", "local a\nif a < 2 then end", "",
     "error: attempt to compare nil with number\n  <test: line 2>\n"},
};

// The fixture keeps no state of its own: it only carries the row that GetParam returns. The
// interpreter is created in the test body, because one row needs two of them.
class FusedCodeTest : public ::testing::TestWithParam<ProgramCase>
{
};

// Runs one row twice, first with no hook and then under a line hook, and holds both runs to the
// same literal texts. Agreement between the two ways of running follows from that, and a failure
// tells which of them left the expected text.
TEST_P(FusedCodeTest, RunsAsTheInstructionsOneByOne)
{
    const ProgramCase& c = GetParam();
    for (bool hooked : {false, true})
    {
        // A new runner for each pass, because scripts leave globals and tag methods behind.
        // PowerWithoutMethodRaises, for example, removes the 'pow' method of numbers, and
        // IncrementOfGlobalUnderMethods sets methods on the tag of nil; a second pass in the same
        // state would start from those changes.
        ScriptRunner runner;
        // The hook does nothing when called; its being set is what makes the interpreter take the
        // instructions one by one. It has to be set before Run, or the script would start on the
        // fast path. The lambda captures nothing, which lets it convert to the plain function
        // pointer that the C interface takes.
        if (hooked)
            lua_setlinehook(runner.State(), [](lua_State*, lua_Debug*) {});
        ScriptResult result = runner.Run(c.source);
        // EXPECT rather than ASSERT, so that a wrong output still lets the errors be compared and
        // the hooked pass run. A failure with no added words comes from the pass without a hook.
        EXPECT_EQ(result.output, c.output) << (hooked ? "under a line hook" : "");
        EXPECT_EQ(result.errors, c.errors) << (hooked ? "under a line hook" : "");
        // Reached after failed comparisons too, since EXPECT does not leave the function. In the
        // first pass no hook was set here, and the call just stores null again.
        lua_setlinehook(runner.State(), nullptr);
    }
}

// The last argument names each test after its row instead of its index, so one case can be picked
// with a filter. Google Test therefore needs the names in kCases to be unique and made of letters,
// digits and underscores; a new row that repeats a name or puts a space in it is refused when the
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Sprock, FusedCodeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// Random programs of the shapes the sequences take: locals and fields of tables combined,
// compared and stored, over numbers, strings that do and do not coerce, nil, tables and a
// table whose tag answers arithmetic, indexing and order. Each must print and report the
// same under a line hook, which runs the code one instruction at a time.
class ProgramGenerator
{
public:
    // The seed fixes the whole run of draws, and each call of Program goes on from where the last
    // one stopped. To get program 17 of a seed again, the programs 0 to 16 have to be generated
    // first.
    explicit ProgramGenerator(unsigned seed) : myRandom(seed) {}

    // Builds a script in an order that its names depend on: the tagged table v comes first,
    // because Value may name it, then the helper shown, then the locals a, b, c, p and q that
    // Operand and Statement refer to, and last the random statements. A script may well raise an
    // error part way; what it printed up to there and the error are then what the two runs are
    // compared on.
    std::string Program()
    {
        // The index method answers 2 for a field that v lacks. No statement stores into v, so the
        // operand v.x gives 2 every time, through the method and not from the table.
        std::string text = "local tg = newtag()\nlocal v = settag({}, tg)\n"
                           "settagmethod(tg, 'index', function(t, k) return 2 end)\n";
        // Arithmetic with v gives 3 whatever the other number is, so v * 7 is 3 and not 21. As the
        // result is a plain number, the rest of the expression goes on: v * 7 + 1 is 4.
        for (const char* event : {"add", "sub", "mul", "div"})
            text += std::string("settagmethod(tg, '") + event + "', function(a, b) return 3 end)\n";
        // With an order method that always answers true, v < 2 holds and v >= 2 does not, since
        // the second is worked out as the negation of the first. Both branches of a generated
        // condition can thus be reached through the method.
        text += "settagmethod(tg, 'lt', function(a, b) return 1 end)\n";
        // A table prints its address, which differs from state to state.
        text += "function shown(x) if type(x) == 'table' then return 'table' end return x end\n";
        // C++ does not fix the order in which the operands of + are evaluated, so which draw ends
        // up in a, b or c may differ between compilers. The two runs of a program are not
        // affected, because they share one finished text.
        text += "local a, b, c = " + Value() + ", " + Value() + ", " + Value() + "\n";
        // A field drawn as nil is simply absent from its table, so p.x can be missing just as q.z
        // is. Locals p and q themselves are not assigned again by any statement, only their x
        // fields are.
        text += "local p, q = {x = " + Value() + ", y = " + Value() + "}, {x = " + Value() + "}\n";
        // Pick(6) gives 0 to 5, so a program has 2 to 7 statements.
        int statements = 2 + Pick(6);
        // Each statement ends its line, so the line in an error message tells which statement
        // raised it, as long as the line breaks inside expressions are counted as well.
        for (int k = 0; k < statements; k++)
            text += Statement() + "\n";
        return text;
    }

private:
    // Returns 0 to n - 1; the bounds of the distribution are both included, hence the - 1. n must
    // be at least 1, as a range from 0 to -1 is not valid. Callers write the length of their list
    // by hand, so a list that grows or shrinks needs its number changed with it.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(myRandom); }

    std::string Value()
    {
        // '4' coerces to a number and 'ab' does not. The 0 lets a program divide by zero and carry
        // an infinity or a NaN into later comparisons. Each "{}" makes a table of its own, while
        // "v" is the same tagged table each time, so two variables drawn as v compare equal and
        // two drawn as {} do not.
        static const char* const kValues[] = {"1", "2.5", "-3", "0", "'4'", "'ab'", "nil", "{}", "v", "7"};
        return kValues[Pick(10)];
    }

    std::string Operand()
    {
        // q.z is never stored, so it reads as nil. The bare p is a table without tag methods, so
        // arithmetic on it raises an error. The numbers 2 and 0.5 give the sequences that take a
        // constant.
        static const char* const kOperands[] = {"a",   "b",   "c", "p.x", "p.y", "q.x",
                                                "q.z", "v.x", "2", "0.5", "p"};
        return kOperands[Pick(11)];
    }

    // Returns a random tree of binary operators at most depth levels deep, so Expression(1) has
    // one or two operands and Expression(2) one to four. Only a node made at depth 2 or more is
    // put in parentheses. Inner nodes are not, so the script's own precedence decides how the text
    // groups: "a + b" joined to c by * becomes (a + b * c), which multiplies first.
    std::string Expression(int depth)
    {
        // Depth 0 ends the recursion without a draw. Above that, one draw in three stops early,
        // which mixes short operands with longer sums.
        if (depth == 0 || Pick(3) == 0)
            return Operand();
        // The last operator breaks the line before its minus sign. The script reads on across the
        // break, and the right operand stands one line lower, so a sequence that reports the line
        // of the wrong instruction shows up in the error text.
        static const char* const kOperators[] = {" + ", " - ", " * ", " / ", "\n- "};
        // Drawn in a statement of its own, so the left side takes its random numbers before the
        // operator and the right side do.
        std::string left = Expression(depth - 1);
        return (depth < 2 ? "" : "(") + left + kOperators[Pick(5)] + Expression(depth - 1) +
               (depth < 2 ? "" : ")");
    }

    // Makes one of four kinds of statement with equal chance: an assignment, a comparison used as
    // a jump, a counted loop, or a print of two expressions. Assignments and loops change what
    // later statements read, so a wrong value that is not printed at once can still surface
    // further on.
    std::string Statement()
    {
        // "local d" declares a new local each time, and a second one hides the first. Operand has
        // no d, so this target tests filling a new local, not reading it back.
        static const char* const kTargets[] = {"a", "b", "c", "p.x", "q.x", "local d"};
        static const char* const kComparisons[] = {" < ", " <= ", " > ", " >= ", " == ", " ~= "};
        switch (Pick(4))
        {
        case 0:
            return std::string(kTargets[Pick(6)]) + " = " + Expression(2);
        // The condition sits in an if so that it is compiled as a jump, and the 1 or 0 printed
        // shows which branch ran. Arithmetic binds tighter than a comparison, so the two sides
        // need no parentheses.
        case 1:
            return "if " + Expression(1) + kComparisons[Pick(6)] + Expression(1) +
                   " then print(1) else print(0) end";
        // The same sum runs three times and feeds its own result back. From a = 1 the operand 2
        // leaves 7; the operand a doubles it each round, giving 2, 4 and 8. If a starts as the
        // string '4', the first round adds to a string and the later ones to a number, through the
        // same instructions.
        case 2:
            return "for i = 1, 3 do a = a + " + Operand() + " end";
        // Stands for a draw of 3. Both values pass through shown, because the two runs use
        // separate states and a table's printed address would differ between them.
        default:
            return "print(shown(" + Expression(2) + "), shown(" + Expression(1) + "))";
        }
    }

    // The single source of randomness. Every draw goes through Pick and advances it, so one more
    // or one fewer draw anywhere changes all the text generated after it.
    std::mt19937 myRandom;
};

// There is no expected text here: the run without a hook supplies it and the hooked run must
// match. An error is as good a result as any output, provided both runs report the same one.
TEST(FusedCodeGenerated, RandomProgramsRunAsTheInstructionsOneByOne)
{
    // Three fixed seeds of 300 programs each make 900 programs and 1800 runs. Being fixed, they
    // give the same programs again each time the same build runs.
    for (unsigned seed : {1u, 2u, 3u})
    {
        // Made once per seed, outside the inner loop. Made inside it, the generator would restart
        // and yield the same first program 300 times.
        ProgramGenerator generator(seed);
        for (int n = 0; n < 300; n++)
        {
            std::string source = generator.Program();
            ScriptRunner fused;
            ScriptResult expected = fused.Run(source);
            // A second runner, so that the tag, its methods and the global shown are set up afresh
            // and nothing from the first run reaches this one.
            ScriptRunner traced;
            lua_setlinehook(traced.State(), [](lua_State*, lua_Debug*) {});
            ScriptResult result = traced.Run(source);
            // Cleared before the comparisons, since a failing ASSERT returns from the test at
            // once.
            lua_setlinehook(traced.State(), nullptr);
            // Stops at the first difference, as later programs would seldom add to it. The message
            // carries the seed, the index and the full script, which is enough to run the program
            // on its own without the generator. When the output differs, the errors are not
            // compared.
            ASSERT_EQ(result.output, expected.output) << "seed " << seed << ", program " << n << ":\n"
                                                      << source;
            ASSERT_EQ(result.errors, expected.errors) << "seed " << seed << ", program " << n << ":\n"
                                                      << source;
        }
    }
}
} // namespace
