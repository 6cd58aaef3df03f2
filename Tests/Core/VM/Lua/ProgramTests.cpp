// Sprock programs with the output they print and the errors they report.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

namespace
{

// Each row gives the name, the source, the expected output and the expected error text, in that
// order. An empty last column means the program must finish without a report. Two rows have a null
// source because their programs are built by SourceOf. The TableForOrder rows pin the exact
// traversal order of the hash, and RandomFormula pins the sequence that follows seed 1, so a
// change to hashing, table growth or the generator shows here even when lookups still work.
const ProgramCase kPrograms[] = {
    // The false value and the rules for nil conditions
    {"NilInIfRaises", "local v\nif v then print(1) end", "",
     "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"NilInWhileRaises", "local v\nwhile v do end", "",
     "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"NilInAndRaises", "local v\nx = v and 1", "", "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"NilInNotRaises", "local v\nx = not v", "", "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"NilInOrRaises", "local v\nx = v or 1", "", "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"NilInAssertRaises", "local v\nassert(v)", "", "error: condition evaluated to nil\n"},
    {"AssertFalseFails", "assert(false, \"x\")", "", "error: assertion failed!  x\n"},
    {"AssertZeroPasses", "assert(0) assert(\"\") print(\"ok\")", "ok\n", ""},
    {"FalseIsFalse", "if false then print(1) else print(2) end", "2\n", ""},
    {"ZeroAndEmptyAreTrue", "if 0 then print(\"zero\") end if \"\" then print(\"empty\") end",
     "zero\nempty\n", ""},
    {"NotResults", "print(not false, not 1, not 0, not \"\")", "1\tfalse\tfalse\tfalse\n", ""},
    {"ComparisonsGiveOneOrFalse", "print(1 < 2, 2 < 1, 1 <= 1, \"a\" < \"b\", 2 > 1, 1 >= 2, 1 == 1, 1 ~= 1)",
     "1\tfalse\t1\t1\t1\tfalse\t1\tfalse\n", ""},
    {"FalseEquality", "print(false == false, false == nil, false ~= nil, nil == nil, false == 0)",
     "1\tfalse\t1\t1\tfalse\n", ""},
    {"FalseAsKey",
     "local t = {}\nt[false] = 1\nprint(t[false])\nfor k, v in t do print(k, v) end\nprint(next(t))",
     "1\nfalse\t1\nfalse\t1\n", ""},
    {"NilKeyRaises", "local t = {}\nt[nil] = 1", "", "error: table index is nil\n  <test: line 2>\n"},
    {"FalseAndSkipsCall", "x = false and f()\nprint(x)", "false\n", ""},
    {"NilAndRaisesAtRunTime", "x = nil and f()", "", "error: condition evaluated to nil\n  <test: line 1>\n"},
    {"NilOrTakesSecond", "x = nil or 2\nprint(x)", "2\n", ""},
    {"FalseOrTakesSecond", "x = false or 3\nprint(x, 4 or 5, false or false)", "3\t4\tfalse\n", ""},
    {"FalseValueAndType", "local x = false\nprint(x, type(x), tostring(x))", "false\tfalse\tfalse\n", ""},
    {"LiteralNilConditionAlone", "if nil then print(1) end\nwhile nil do end\nprint(2)", "2\n", ""},
    {"LiteralNilConditionAfterLocal", "local a\nif nil then print(1) end", "",
     "error: condition evaluated to nil\n  <test: line 2>\n"},
    {"EqualNilIsAComparison",
     "x = false\nif x == nil then print(\"nil\") else print(\"not nil\") end\nx = nil\nif x == nil then "
     "print(\"nil\") end\nif x ~= nil then print(\"set\") else print(\"unset\") end",
     "not nil\nnil\nunset\n", ""},
    {"NotNilInIfRaises", "if not x then end", "", "error: condition evaluated to nil\n  <test: line 1>\n"},
    {"ComparisonValue", "y = (1 < 2)\nprint(y)\ny = (2 < 1)\nprint(y)", "1\nfalse\n", ""},
    {"FalseNoNumberNoString", "print(tonumber(false), false .. \"\")", "",
     "error: attempt to concat a false value\n  <test: line 1>\n"},
    {"ArithmeticOnFalse", "local f = false\nprint(f + 1)", "",
     "error: attempt to perform arithmetic on local `f' (a false value)\n  <test: line 2>\n"},
    {"LocalFalseIsSyntaxError", "local false = 1", "",
     "error: <name> expected;\n  last token read: `false' at line 1 in test\n"},
    {"FalseFieldIsSyntaxError", "t = {}\nt.false = 1", "",
     "error: <name> expected;\n  last token read: `false' at line 2 in test\n"},
    {"FalseStatementIsSyntaxError", "false = 1", "",
     "error: <statement> expected;\n  last token read: `false' at line 1 in test\n"},

    // Upvalues
    {"UpvalueIsFrozen", "local x = 5\nfunction f() return %x end\nx = 6\nprint(f(), x)", "5\t6\n", ""},
    {"UpvalueOfGlobal", "y = 1\nfunction f() return %y end\ny = 2\nprint(f())", "1\n", ""},
    {"UpvalueTableContents", "local t = {n = 0}\nfunction inc() %t.n = %t.n + 1 end\ninc() inc()\nprint(t.n)",
     "2\n", ""},
    {"UpvalueInMainRaises", "y = 1\nprint(%y)", "",
     "error: cannot access upvalue in main;\n  last token read: `y' at line 2 in test\n"},
    {"UpvalueOfMainLocalInMainRaises", "local x = 1\nprint(%x)", "",
     "error: upvalue must be global or local to immediately outer scope;\n  last token read: `x' at line 2 "
     "in test\n"},
    {"OuterLocalRaises", "function f()\n local a = 1\n return function() return a end\nend", "",
     "error: cannot access a variable in outer scope;\n  last token read: `a' at line 3 in test\n"},
    {"UpvalueTwoLevelsRaises",
     "function f()\n local a = 1\n return function() return function() return %a end end\nend", "",
     "error: upvalue must be global or local to immediately outer scope;\n  last token read: `a' at line 3 "
     "in test\n"},

    // Loops
    {"NumericFor",
     "for i = 1, 3 do print(i) end\nfor i = 3, 1, -1 do print(i) end\nfor i = 1, 0 do print(i) end",
     "1\n2\n3\n3\n2\n1\n", ""},
    {"NumericForStepHalf", "for i = 1, 2, 0.5 do print(i) end", "1\n1.5\n2\n", ""},
    {"ForLimitMustBeNumber", "for i = 1, \"x\" do end", "",
     "error: `for' limit must be a number\n  <test: line 1>\n"},
    {"ForStepMustBeNumber", "for i = 1, 2, {} do end", "",
     "error: `for' step must be a number\n  <test: line 1>\n"},
    {"TableFor", "for k, v in {10, 20, 30} do print(k, v) end", "1\t10\n2\t20\n3\t30\n", ""},
    {"TableForNeedsTable", "for k, v in 1 do end", "",
     "error: `for' table must be a table\n  <test: line 1>\n"},
    {"TableForOrderFollowsNodes", "t = {}\nt.x = 1 t.y = 2 t.z = 3\nfor k, v in t do print(k, v) end",
     "y\t2\nx\t1\nz\t3\n", ""},
    // String keys keep the order of the original platform's hash: short keys among numbers,
    // keys made by concatenation and looked up before they are stored, keys long enough that
    // only their first bytes are hashed (all nine share a hash), keys removed and added again.
    {"TableForOrderOfShortKeys",
     "local t = {}\nt.alpha = 1 t.beta = 2 t.gamma = 3 t.delta = 4 t.epsilon = 5 t[1] = 6 t[2] = 7 t.zeta = "
     "8\n"
     "local s = \"\"\nfor k, v in t do s = s .. k .. \"=\" .. v .. \" \" end\nprint(s)",
     "1=6 2=7 epsilon=5 delta=4 beta=2 alpha=1 gamma=3 zeta=8 \n", ""},
    {"TableForOrderOfMadeKeys",
     "local t = {}\nfor i = 1, 12 do\n  local k = String.strrep(\"x\", 40) .. i\n"
     "  if t[k] ~= nil then print(\"found\") end\n  t[k] = i\nend\n"
     "local s = \"\"\nfor k, v in t do s = s .. String.strsub(k, 40) .. \" \" end\nprint(s)",
     "x9 x12 x11 x5 x6 x7 x8 x1 x2 x3 x4 x10 \n", ""},
    {"TableForOrderOfLongKeys",
     "local t = {}\nlocal a = String.strrep(\"ab\", 50)\nfor i = 1, 9 do t[a .. \"-\" .. i .. \"-\" .. a] = "
     "i end\n"
     "t[String.strrep(\"q\", 70)] = 0\nlocal s = \"\"\nfor k, v in t do s = s .. v .. \" \" end\nprint(s)",
     "7 9 1 8 3 2 4 5 6 0 \n", ""},
    {"TableForOrderAfterRemovals",
     "local u = {}\nfor i = 1, 20 do u[\"k\" .. i] = i end\nu.k3 = nil u.k7 = nil u.k30 = 30 u.k31 = 31\n"
     "local s = \"\"\nfor k, v in u do s = s .. k .. \"=\" .. v .. \" \" end\nprint(s)",
     "k6=6 k9=9 k8=8 k31=31 k30=30 k11=11 k10=10 k1=1 k20=20 k2=2 k5=5 k4=4 k19=19 k18=18 k17=17 k16=16 "
     "k12=12 "
     "k13=13 k14=14 k15=15 \n",
     ""},
    {"Break",
     "for i = 1, 10 do if i == 3 then break end print(i) end\nlocal n = 0\nwhile 1 do n = n + 1 if n > 4 "
     "then break end end\nprint(n)",
     "1\n2\n5\n", ""},
    {"RepeatUntil", "local i = 0\nrepeat i = i + 1 until i >= 3\nprint(i)", "3\n", ""},
    {"BreakOutsideLoop", "break", "",
     "error: no loop to break;\n  last token read: `break' at line 1 in test\n"},

    // Functions, arguments, results
    {"Varargs", "function f(a, ...) print(a, arg.n, arg[1], arg[2]) end\nf(1, 2, 3)\nf(1)",
     "1\t2\t2\t3\n1\t0\tnil\tnil\n", ""},
    {"MultipleResults",
     "function r() return 1, 2, 3 end\na, b, c, d = r()\nprint(a, b, c, d)\nprint(r(), 10)\nt = "
     "{r()}\nprint(getn(t))",
     "1\t2\t3\tnil\n1\t10\n1\n", ""},
    {"AllResultsPassOn", "function r() return 1, 2, 3 end\nprint(r())", "1\t2\t3\n", ""},
    {"AssignmentOrder", "x, x = 1, 2\nprint(x)\ni = 3\ni, a = 4, i\nprint(i, a)", "1\n4\t3\n", ""},
    {"MethodCall", "local o = {v = 7}\nfunction o:get(k) return self.v + k end\nprint(o:get(1))", "8\n", ""},
    {"Recursion",
     "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nprint(fib(20))",
     "6765\n", ""},
    {"CallWithTable", "print(call(function(a, b) return a + b end, {2, 3}))", "5\n", ""},
    {"CallCatchesWithX", "print(call(error, {\"e\"}, \"x\", function() end))", "nil\n", ""},
    {"DostringResults", "print(dostring(\"return 1, 2\"))\nprint(dostring(\"x = \"))",
     "1\t2\nnil\tsyntax error\n",
     "error: <expression> expected;\n  last token read: `<eof>' at line 1 in string \"x = \"\n"},
    {"DostringRefusesChunks", "dostring(\"\\27Lua\")", "",
     "error: `dostring' cannot run pre-compiled code\n"},
    {"StackOverflow", "function f() return 1 + f() end\nf()", "", "error: stack overflow\n"},

    // Tag methods
    {"TagMethodAdd",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"add\", function(x, y, e) return e "
     "end)\nprint(a + 1, 1 + a)",
     "add\tadd\n", ""},
    {"TagMethodIndex",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"index\", function(t, k) return k "
     ".. \"!\" end)\na.y = 1\nprint(a.foo, a.y)",
     "foo!\t1\n", ""},
    {"TagMethodGettable",
     "local t = newtag()\nlocal a = settag({x = 1}, t)\nsettagmethod(t, \"gettable\", "
     "function(t, k) return \"g\" .. k end)\nprint(a.x)",
     "gx\n", ""},
    {"SettableIsNeverCalled",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"settable\", function() "
     "print(\"called\") end)\na.x = 1\nprint(rawget(a, \"x\"))",
     "1\n", ""},
    {"LtReturningNilRaises",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"lt\", function() return "
     "nil end)\nprint(a < a)",
     "", "error: condition evaluated to nil\n  <test: line 4>\n"},
    {"LtReturningFalse",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"lt\", function() return false "
     "end)\nprint(a < a, a > a)",
     "false\tfalse\n", ""},
    {"TagMethodFunction",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"function\", function(self, "
     "x) return x * 2 end)\nprint(a(21))",
     "42\n", ""},
    {"TagMethodConcatAndUnm",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"concat\", function() "
     "return \"cat\" end)\nsettagmethod(t, \"unm\", function(x, y, e) return e end)\nprint(a "
     ".. \"x\", \"x\" .. a, -a)",
     "cat\tcat\tunm\n", ""},
    {"GetglobalOfNil",
     "settagmethod(tag(nil), \"getglobal\", function(n, v) return n .. \"?\" end)\nprint(undefinedvar)",
     "undefinedvar?\n", ""},
    {"SetglobalOfOldValue",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"setglobal\", function(n, "
     "old, new) print(\"set\", n, new) end)\ng = a\ng = 5\nprint(g == a)",
     "set\tg\t5\n1\n", ""},
    {"FalseTagMethods", "settagmethod(tag(false), \"add\", function() return \"fa\" end)\nprint(false + 1)",
     "fa\n", ""},
    {"DefaultTableTagRefused", "settagmethod(tag({}), \"gettable\", print)", "",
     "error: cannot change `gettable' tag method for type `table' with default tag\n"},
    {"GcEventForTables", "settagmethod(tag({}), \"gc\", print)", "",
     "error: deprecated use: cannot set the `gc' tag method from Lua\n"},
    {"DeprecatedEvent", "settagmethod(tag(nil), \"le\", print)", "", "error: event `le' is deprecated\n"},
    {"PowNeedsMathematics", "print(2 ^ 10, 2 ^ 0.5 > 1.41)", "1024\t1\n", ""},

    // Strings
    {"Escapes", "print(\"a\\tb\\\\c\\\"d\\65\\066\\n\", '\\z', \"\\\\n\")", "a\tb\\c\"dAB\n\tz\t\\n\n", ""},
    {"EscapedNewline", "print(\"a\\\nb\")", "a\nb\n", ""},
    {"EscapeTooLarge", "x = \"ab\\300\"", "",
     "error: escape sequence too large;\n  last token read: `\"ab' at line 1 in test\n"},
    {"LongString", "print([[a[[b]]c]])\nx = [[\nline]]\nprint(String.strlen(x))", "a[[b]]c\n5\n", ""},
    {"UnfinishedString", "x = 'abc", "",
     "error: unfinished string;\n  last token read: `'abc' at line 1 in test\n"},
    {"BackslashAtEnd", "x = \"\\", "",
     "error: unfinished string;\n  last token read: `\"' at line 1 in test\n"},
    {"UnfinishedLongString", "x = [[abc", "",
     "error: unfinished long string;\n  last token read: `[[abc' at line 1 in test\n"},
    {"Concatenation", "print(1 .. 2, \"a\" .. \"b\" .. 3, 1.5 .. \"\")", "12\tab3\t1.5\n", ""},
    {"ConcatenationOfManyNumbers",
     "local x = 0.25\nprint(1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 .. x .. \"\" .. 1/3 .. 1e16)",
     "123456789100.250.33333333333333331e+16\n", ""},
    {"ConcatTagMethodSeesWhatWasConverted",
     "local t = newtag()\nlocal a = settag({}, t)\nsettagmethod(t, \"concat\", function(x, y) return type(x) "
     ".. "
     "type(y) end)\nprint(1 .. a, a .. 1, 1 .. 2 .. a, a .. \"\")",
     "stringtable\ttablenumber\t1stringtable\ttablestring\n", ""},
    {"NumberFormat", "print(1/3, 1e15, 1e16, 0.1, -0, 100)",
     "0.3333333333333333\t1000000000000000\t1e+16\t0.1\t0\t100\n", ""},
    {"NumberFormatWholeNumbers",
     "print(0 * -1, -7, 4503599627370497, -4503599627370497, -1e15, 9999999999999998, 1e16 + 2, 2.5)",
     "-0\t-7\t4503599627370497\t-4503599627370497\t-1000000000000000\t9999999999999998\t"
     "1e+16\t2.5\n",
     ""},
    {"StringCoercion",
     "print(\"10\" + 1, \" 2 \" * \"3\", tonumber(\"0x10\"), tonumber(\"1e2\"), tonumber(\"\"))",
     "11\t6\tnil\t100\tnil\n", ""},
    {"StringCompare", "print(\"a\" < \"b\", \"ab\" < \"a\", \"a\\0b\" > \"a\")", "1\tfalse\t1\n", ""},

    // Errors and their lines
    {"CallNilGlobal", "\n\nf()", "", "error: attempt to call global `f' (a nil value)\n  <test: line 3>\n"},
    {"StoreIntoNil", "local a\na.x = 1", "",
     "error: Table assignment attempted to a non-table type\n  <test: line 2>\n"},
    {"StoreIntoString", "s = \"x\"\ns[1] = 2", "",
     "error: Table assignment attempted to a non-table type\n  <test: line 2>\n"},
    {"IndexLocalNil", "local a\nprint(a.x)", "",
     "error: attempt to index local `a' (a nil value)\n  <test: line 2>\n"},
    {"IndexFieldNil", "t = {}\nprint(t.a.b)", "",
     "error: attempt to index field `a' (a nil value)\n  <test: line 2>\n"},
    {"CallMissingMethod", "t = {}\nt:m()", "",
     "error: attempt to call field `m' (a nil value)\n  <test: line 2>\n"},
    {"ArithmeticOnString", "local s = \"x\"\nprint(s + 1)", "",
     "error: attempt to perform arithmetic on local `s' (a string value)\n  <test: line 2>\n"},
    {"ArithmeticOnTable", "print(1 + {})", "",
     "error: attempt to perform arithmetic on a table value\n  <test: line 1>\n"},
    {"ConcatNil", "print(nil .. 1)", "", "error: attempt to concat a nil value\n  <test: line 1>\n"},
    {"CompareMixed", "print(1 < {})", "", "error: attempt to compare number with table\n  <test: line 1>\n"},
    {"CompareTables", "print({} < {})", "", "error: attempt to compare two table values\n  <test: line 1>\n"},
    {"CallNumber", "x = 1\nx()", "",
     "error: attempt to call global `x' (a number value)\n  <test: line 2>\n"},
    {"ErrorFunction", "error(\"boom\")", "", "error: boom\n"},
    {"ExpressionExpected", "x = = 1", "",
     "error: <expression> expected;\n  last token read: `=' at line 1 in test\n"},
    {"CommaExpected", "for i = 1 do end", "",
     "error: `,' expected;\n  last token read: `do' at line 1 in test\n"},
    {"EndExpected", "if x then", "",
     "error: `end' expected;\n  last token read: `<eof>' at line 1 in test\n"},
    {"EndExpectedToClose", "if x then\n\nx = 1", "",
     "error: `end' expected (to close `if' at line 1);\n  last token read: `<eof>' at line 3 in test\n"},
    {"AmbiguousNumber", "x = 1..2", "",
     "error: ambiguous syntax (decimal point x string concatenation);\n  last token read: `1..' at line 1 in "
     "test\n"},
    {"MalformedNumber", "x = 3e", "",
     "error: malformed number;\n  last token read: `3e' at line 1 in test\n"},
    {"ControlCharacter", "x = 1\n\x1b", "",
     "error: invalid control char;\n  last token read: `0x1B' at line 2 in test\n"},
    {"FormFeedIsControl", "x = 1\f", "",
     "error: invalid control char;\n  last token read: `0x0C' at line 1 in test\n"},
    {"NameAloneNeedsAssignment", "x", "",
     "error: `=' expected;\n  last token read: `<eof>' at line 1 in test\n"},
    {"CallOnTheLeft", "x, f() = 1", "", "error: syntax error;\n  last token read: `=' at line 1 in test\n"},
    {"HashLineSkipped", "#!/usr/bin/sprock\nprint(1)", "1\n", ""},
    {"TooManyAssignTargets", nullptr, "",
     "error: too many variables in a multiple assignment (limit=254);\n  last "
     "token read: `=' at line 1 in test\n"},
    {"DeepNestingRefused", nullptr, "",
     "error: too many syntax levels (limit=200);\n  last token read: `(' at line 1 in test\n"},

    // Libraries
    {"StringLibrary",
     "print(String.strsub(\"hello\", 2, -2), String.strupper(\"ab\"), String.strrep(\"ab\", 3), "
     "String.strbyte(\"A\"), String.strchar(72, 105))",
     "ell\tAB\tababab\t65\tHi\n", ""},
    {"StringFind",
     "print(String.strfind(\"hello\", \"l+\"))\nprint(String.strfind(\"a.b\", \".\", 1, 1))\nprint("
     "String.strfind(\"hello\", \"()ll()\"))\nprint(String.strfind(\"x\", \"y\"))",
     "3\t4\n2\t2\n3\t4\t\t\nnil\n", ""},
    {"StringGsub",
     "print(String.gsub(\"hello world\", \"(o)\", \"[%1]\"))\nprint(String.gsub(\"abc\", \"(%w)\", "
     "function(c) return c .. c end))",
     "hell[o] w[o]rld\t2\naabbcc\t3\n", ""},
    {"StringFormat", "print(String.format(\"%5.2f|%s|%d|%x|%q\", 3.14159, \"x\", 42, 255, \"a\\\"b\"))",
     " 3.14|x|42|ff|\"a\\\"b\"\n", ""},
    {"StrlenOfFalse", "String.strlen(false)", "",
     "error: bad argument #1 to `strlen' (string expected, got false)\n"},
    {"Mathematics",
     "print(Number.sin(90), Number.deg(Number.PI), Number.floor(2.7), Number.max(1, 5, 3), "
     "Number.mod(7, 3), Number.sqrt(16))",
     "1\t180\t2\t5\t1\t4\n", ""},
    {"MathematicsOfConvertedStrings",
     "print(Number.floor(\"2.5\"), Number.max(1, \"7\", 3), Number.min(\"4\", 2), Number.floor(-0.5), "
     "Number.abs(\" -3 \"))",
     "2\t7\t2\t-1\t3\n", ""},
    {"RoundingAtTheEdges",
     "local values = {2.5, -2.5, -0.5, 0.5, 4503599627370495.5, -4503599627370495.5, 1e300, -1e300, 1/0, "
     "-1/0}\n"
     "for i = 1, getn(values) do\n"
     " print(String.format(\"%.17g %.17g\", Number.floor(values[i]), Number.ceil(values[i])))\n"
     "end\n"
     "local n = Number.floor(0/0)\nlocal c = Number.ceil(0/0)\nprint(n ~= n, c ~= c)",
     "2 3\n-3 -2\n-1 -0\n0 1\n4503599627370495 4503599627370496\n-4503599627370496 -4503599627370495\n"
     "1.0000000000000001e+300 1.0000000000000001e+300\n-1.0000000000000001e+300 -1.0000000000000001e+300\n"
     "inf inf\n-inf -inf\n1\t1\n",
     ""},
    {"FloorOfNothing", "local x = Number.floor()", "",
     "error: bad argument #1 to `floor' (number expected, got no value)\n"},
    {"MaxOfATable", "print(Number.max(1, 2, {}))", "",
     "error: bad argument #3 to `max' (number expected, got table)\n"},
    {"FloorOfAWordInALoop", "local s = 0\nfor i = 1, 3 do\n s = s + Number.floor(i == 3 and \"x\" or i)\nend",
     "", "error: bad argument #1 to `floor' (number expected, got string)\n"},
    {"RandomIntervalEmpty", "Number.random(0)", "",
     "error: bad argument #1 to `random' (interval is empty)\n"},
    {"RandomFormula",
     "Number.randomseed(1)\nprint(Number.random(100), Number.random(100), Number.random(10, 20))",
     "1\t57\t12\n", ""},
    {"Sort",
     "t = {5, 2, 8, 1}\nsort(t)\nprint(t[1], t[2], t[3], t[4])\nsort(t, function(a, b) return a > b "
     "end)\nprint("
     "t[1], t[4])",
     "1\t2\t5\t8\n8\t1\n", ""},
    {"SortComparisonNil", "t = {3, 1, 2}\nsort(t, function(a, b) return nil end)", "",
     "error: condition evaluated to nil\n"},
    {"ForeachStopsOnFalse", "print(foreach({1, 2}, function(k, v) return false end))", "false\n", ""},
    {"InsertRemove",
     "t = {}\ntinsert(t, \"a\")\ntinsert(t, 1, \"b\")\nprint(t[1], t[2], getn(t))\nprint(tremove(t), "
     "getn(t))",
     "b\ta\t2\na\t1\n", ""},
    {"Deprecated", "nextvar({})", "", "error: function `nextvar' is deprecated\n"},
    {"TonumberBase",
     "print(tonumber(\"ff\", 16), tonumber(\"z\", 36), tonumber(\"8\", 8))\ntonumber(\"1\", 99)",
     "255\t35\tnil\n", "error: bad argument #2 to `tonumber' (base out of range)\n"},
};

// Adds nothing to the gtest base; it exists so that TEST_P and the instantiation below share a
// suite name and a parameter type.
class ProgramTest : public ::testing::TestWithParam<ProgramCase>
{
};

// Gives the program text of a case. Rows with a literal source return it as it stands; the two
// rows with a null source get a text made by loops, selected by the row's name. Renaming one of
// those rows therefore means changing the comparison below too, or the case would run an empty
// program.
std::string SourceOf(const ProgramCase& c)
{
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    if (c.source)
        return c.source;
    // Held as a std::string so that the comparisons below compare characters; two `const char*`
    // values would compare addresses.
    std::string name = c.name;
    std::string source;
    if (name == "TooManyAssignTargets")
    {
        // Makes a0 to a254, which is 255 targets, one more than the limit of 254 that the expected
        // message names. The first name goes in without a comma, so the text starts `a0, a1, a2`.
        for (int i = 0; i < 255; i++)
            source += (i ? ", a" : "a") + std::to_string(i);
        // The expected message names `=' as the last token read: the parser has taken the 255th
        // name and looks at what follows it when it gives up. Without this tail the token would be
        // `<eof>' and the case would fail.
        source += " = 1";
    }
    else if (name == "DeepNestingRefused")
    {
        // 300 levels lie well beyond the limit of 200, so the parser stops while it is still
        // reading opening parentheses, which is why the expected token is `('. The closing ones
        // balance the text, so nesting depth is the one thing wrong with the program. The count
        // need not be exact: a value just above the limit would tie the case to how many levels
        // the statement and the expression around the parentheses use.
        source = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    }
    // A null source under any other name reaches this point with the text still empty. A new
    // generated case needs a branch above as well as its row in the table.
    return source;
}

// Runs one program and compares both what it printed and what it reported, then runs a second
// chunk in the same state. Output and errors are kept apart, so a row can state how far a program
// got before it failed: TonumberBase expects its first line of results and then the error from the
// second call.
TEST_P(ProgramTest, PrintsAndReports)
{
    const ProgramCase& c = GetParam();
    // A new runner for each case keeps globals and tag methods from leaking between rows. This
    // matters for rows such as FalseTagMethods and GetglobalOfNil, which set methods on the tags
    // of false and nil and would change how later programs behave if the state were shared.
    ScriptRunner runner;
    ScriptResult result = runner.Run(SourceOf(c));
    // In these texts print puts a tab between values and a newline after the last. A true
    // comparison prints as 1 and a false one as `false`, so `print(1 < 2, 2 < 1)` expects `1`, a
    // tab and `false`. For a program that must fail at once the expected output is empty, which
    // also proves that nothing ran past the error: in NilInIfRaises the print inside the `if` must
    // not be reached.
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
    // The status is checked just for rows that expect no error text. The reverse cannot be
    // assumed: in DostringResults the inner chunk has a syntax error and reports it, yet the outer
    // program goes on and prints `nil` and `syntax error`. Reported text therefore does not tell
    // by itself whether the program as a whole failed.
    if (c.errors[0] == '\0')
    {
        EXPECT_EQ(result.status, 0);
    }
    // Whatever happened, the state runs the next chunk.
    ScriptResult after = runner.Run("print(\"after\")");
    // Reuses the runner of the case on purpose. An error leaves the program in the middle of a
    // call, a loop or a parse, and StackOverflow leaves it at full depth; the state has to be
    // unwound far enough to compile and run another chunk. Comparing the exact text also shows
    // that output of the first program does not turn up in the second result.
    EXPECT_EQ(after.output, "after\n");
}

// Uses the row name as the last part of the test name, for example
// `Sprock/ProgramTest.PrintsAndReports/NilInIfRaises`, which a filter can select. gtest requires
// these names to be unique and made of letters, digits and underscores, so a row name may not
// contain spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Sprock, ProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// More targets than this exceed the stack of one function before they reach their own limit.
TEST(ProgramLimits, TwoHundredFiftyTargetsCompile)
{
    // Builds `a0, a1, ... a249 = 1` with the same loop form as TooManyAssignTargets, but with 250
    // targets, which is under the limit of 254. Together the two tests bracket the limit: this
    // count has to compile and run, and 255 has to be refused with a message.
    std::string source;
    for (int i = 0; i < 250; i++)
        source += (i ? ", a" : "a") + std::to_string(i);
    // One value is given for 250 targets, so a0 receives 1 and the others are filled with nil.
    // Printing the first and the last name checks both ends of the assignment: a value stored in
    // the wrong target would show up as something other than `1` and `nil`.
    source += " = 1\nprint(a0, a249)";
    ScriptRunner runner;
    ScriptResult result = runner.Run(source);
    // Compared before the output, so that if the source is refused the failure shows the
    // compiler's message first.
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "1\tnil\n");
}

// Checks at run time what the ListingFlush tests check in the code: a constructor longer than one
// batch stores its items in groups of 62. 200 items make three full batches, 186 items, and a last
// one of 14. If a later batch were stored from the wrong start, it would overwrite earlier items
// or leave a gap.
TEST(ProgramLimits, ConstructorOfManyItemsKeepsAll)
{
    std::string source = "t = {";
    // Leaves a comma after the last item as well. The language accepts it and it adds no item, so
    // the count stays 200.
    for (int i = 1; i <= 200; i++)
        source += std::to_string(i) + ",";
    // The indices sit at the seams of the batches: 62 ends the first, 63 starts the second, 124
    // ends the second and 200 ends the short last one. Since each item equals its own index, the
    // expected line can be read straight off the source, and an item shifted by one place prints a
    // different number. getn confirms the length.
    source += "}\nprint(getn(t), t[1], t[62], t[63], t[124], t[200])";
    ScriptRunner runner;
    // Errors are not compared separately here: a program that failed would not print the line, so
    // the comparison of the output would fail too.
    EXPECT_EQ(runner.Run(source).output, "200\t1\t62\t63\t124\t200\n");
}
} // namespace
