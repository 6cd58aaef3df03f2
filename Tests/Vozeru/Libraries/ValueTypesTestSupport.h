// What the value-type library tests share: a VM with the five libraries, a table-of-cases test
// (expression, result text or error text) and the engine value held by a script global.
#pragma once

#include "Core/VM/CoreAccess.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VMTestSupport.h"

#include <ostream>
#include <string>

struct ScriptCase
{
    const char* expression;
    // The result as VMTest::Eval gives it, or null when the expression raises error.
    const char* result;
    const char* error;
};

void PrintTo(const ScriptCase& c, std::ostream* out);

// A VM with the Vector, Quatn, Spot, Matrix and Attributes libraries and the script helpers
// below.
//   Numbers(...): the numbers as "%g" texts, blank-separated, with rounding noise below
//     0.00005 shown as 0 (so -0 and 1e-8 read "0").
//   Vec(v), Quat(q): the components (w first) as Numbers gives them.
//   Rows(m): the four rows as Numbers gives them, separated by ", ".
//   After0(f, m), After(f, m, a), After2(f, m, a, b): call f and return m, to show what an
//     in-place function did.
//   Sample(): a matrix with every part set: rows (0 1 0 0.5), (-1 0 0 0.25), (0 0 1 0.125),
//     (5 6 7 2).
//   Numbered(): rows (1 0 0 7), (0 2 0 8), (0 0 3 9), (4 5 6 1), exact in floats.
GCPtr<PublicVM> ValueTypesVM();

class ScriptCaseTest : public VMTest, public ::testing::WithParamInterface<ScriptCase>
{
protected:
    // Evaluates the case's expression in a new VM and checks its result or its error report.
    void Check();
    // Whether the VM's error report holds the message as a script error of its own.
    bool ReportedScriptError(const std::string& message) const;
};

// The engine value that a global of the VM holds; fails the test when it holds no T.
template <class T>
T GlobalValue(const GCPtr<VM>& vm, const std::string& name)
{
    TObject value = CoreRawGetString(VM::ourState, vm->GetGlobals(), name);
    const T* block = nullptr;
    if (ttype(&value) == LUA_TUSERDATA && CoreTagOf(value) == UserDataTypeHandler<T>::ourTag)
        block = static_cast<const T*>(CoreUserDataPointer(value));
    EXPECT_NE(block, nullptr) << name << " holds no " << ScriptTypeName<T>::Get();
    return block ? *block : T();
}
