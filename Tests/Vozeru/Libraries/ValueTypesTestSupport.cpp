/*
 * Builds the script VM that the value-type tests run in and checks one expression against its
 * table row. Check makes a new VM, evaluates the row's expression and then compares either the
 * result or the error report, depending on whether the row has a result text. The helper script is
 * run in the VM once the five library handlers are added, so expressions can use both.
 */
#include "ValueTypesTestSupport.h"

#include "Vozeru/Libraries/AttributeCollectionHandler.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/SpotHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"

namespace
{
// %g keeps six significant digits, so a float of 0.70710678 reads 0.707107 and small float errors
// don't reach the expected texts.
const char* const kValueTypesHelpers = R"(
function Clean(x) if x < 0.00005 and x > -0.00005 then return 0 end return x end
function Numbers(...)
    local text = ''
    for i = 1, arg.n do
        if i > 1 then text = text .. ' ' end
        text = text .. String.format('%g', Clean(arg[i]))
    end
    return text
end
function Vec(v) return Numbers(Vector.GetXYZ(v)) end
function Quat(q) return Numbers(Quatn.GetW(q), Quatn.GetX(q), Quatn.GetY(q), Quatn.GetZ(q)) end
function Rows(m)
    local text = ''
    for r = 1, 4 do
        if r > 1 then text = text .. ', ' end
        local g = Matrix.GetElement
        text = text .. Numbers(g(m, r, 1), g(m, r, 2), g(m, r, 3), g(m, r, 4))
    end
    return text
end
function After0(f, value) f(value) return value end
function After(f, value, a) f(value, a) return value end
function After2(f, value, a, b) f(value, a, b) return value end
function Sample()
    local m = Matrix.New(Vector.New(1, 1, 1), Quatn.New(0, 0, 90), Vector.New(5, 6, 7))
    Matrix.SetPerspective(m, Vector.New(0.5, 0.25, 0.125))
    Matrix.SetScale(m, 2)
    return m
end
function Numbered()
    local m = Matrix.New(Vector.New(1, 2, 3), Quatn.New(), Vector.New(4, 5, 6))
    Matrix.SetPerspective(m, Vector.New(7, 8, 9))
    return m
end
)";
} // namespace

// GoogleTest finds this overload through the namespace of ScriptCase and shows the expression for
// a failing row; without it the row would print as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.expression;
}

GCPtr<PublicVM> ValueTypesVM()
{
    GCPtr<PublicVM> vm;
    PublicVM::Create(vm);
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new VectorHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new QuatnHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new SpotHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new MatrixHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
    EXPECT_TRUE(vm->ExecuteString(kValueTypesHelpers));
    return vm;
}

void ScriptCaseTest::Check()
{
    const ScriptCase& c = GetParam();
    GCPtr<PublicVM> vm = ValueTypesVM();
    std::string result = Eval(vm, c.expression);
    if (c.result)
    {
        EXPECT_EQ(result, c.result) << myTraces.Errors();
        return;
    }
    // A row without a result must carry an error text, since a null pointer can't be turned into
    // the std::string that ReportedScriptError takes.
    EXPECT_EQ(result, "<error>");
    EXPECT_TRUE(ReportedScriptError(c.error)) << myTraces.Errors();
}

bool ScriptCaseTest::ReportedScriptError(const std::string& message) const
{
    // The prefix and the closing newline tie the message to a whole line, so "Invalid argument 1."
    // isn't found in a longer message that starts the same way.
    return myTraces.Errors().find("Sprock script error\n" + message + "\n") != std::string::npos;
}
