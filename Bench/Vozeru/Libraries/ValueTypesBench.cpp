// A script that carries 100,000 points through a matrix and then a quaternion, once with the
// Vector, Matrix and Quatn values and once with the same arithmetic written out on plain
// numbers. Items per second are points per second.
#include "Core/Geometry/Vector.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr int kPoints = 100000;

// The points, the transform and the rotation, and the transform's elements and the rotation's
// components as plain numbers.
const char* const kSetup = R"(
N = 100000
M = Matrix.New(Vector.New(1, 1, 1), Quatn.New(10, 20, 30), Vector.New(1, 2, 3))
Q = Quatn.New(Vector.New(0, 1, 0), 45)
P = {} X = {} Y = {} Z = {}
for i = 1, N do
    P[i] = Vector.New(i, 2, -i)
    X[i] = i Y[i] = 2 Z[i] = -i
end
E = {}
for r = 1, 4 do
    for c = 1, 3 do E[r * 10 + c] = Matrix.GetElement(M, r, c) end
end
QW = Quatn.GetW(Q) QX = Quatn.GetX(Q) QY = Quatn.GetY(Q) QZ = Quatn.GetZ(Q)
)";

const char* const kWithValues = R"(
local m, q, points, out = M, Q, P, {}
for i = 1, N do
    out[i] = points[i] * m * q
end
O = out
)";

// Row vector times the matrix, then v' = (2w^2 - 1) v + 2 (u.v) u + 2w (u x v).
const char* const kWithNumbers = R"(
local a11, a12, a13, a21, a22, a23 = E[11], E[12], E[13], E[21], E[22], E[23]
local a31, a32, a33, a41, a42, a43 = E[31], E[32], E[33], E[41], E[42], E[43]
local w, x, y, z = QW, QX, QY, QZ
local keep, twist = 2 * w * w - 1, 2 * w
local xs, ys, zs, ox, oy, oz = X, Y, Z, {}, {}, {}
for i = 1, N do
    local px, py, pz = xs[i], ys[i], zs[i]
    local tx = px * a11 + py * a21 + pz * a31 + a41
    local ty = px * a12 + py * a22 + pz * a32 + a42
    local tz = px * a13 + py * a23 + pz * a33 + a43
    local along = 2 * (x * tx + y * ty + z * tz)
    ox[i] = keep * tx + along * x + twist * (y * tz - z * ty)
    oy[i] = keep * ty + along * y + twist * (z * tx - x * tz)
    oz[i] = keep * tz + along * z + twist * (x * ty - y * tx)
end
OX = ox OY = oy OZ = oz
)";

GCPtr<PublicVM> PreparedVM()
{
    GCPtr<PublicVM> vm;
    PublicVM::Create(vm);
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new VectorHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new QuatnHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new MatrixHandler));
    vm->ExecuteString(kSetup);
    return vm;
}

double GlobalNumber(const GCPtr<PublicVM>& vm, const char* table, int index)
{
    TObject t = CoreRawGetString(VM::ourState, vm->GetGlobals(), table);
    TObject key;
    ttype(&key) = LUA_TNUMBER;
    nvalue(&key) = index;
    TObject value = CoreRawGet(VM::ourState, t, key);
    return ttype(&value) == LUA_TNUMBER ? nvalue(&value) : NAN;
}

// Both scripts must have carried the last point to the same place.
bool SameLastPoint(const GCPtr<PublicVM>& vm)
{
    TObject t = CoreRawGetString(VM::ourState, vm->GetGlobals(), "O");
    TObject key;
    ttype(&key) = LUA_TNUMBER;
    nvalue(&key) = kPoints;
    TObject value = CoreRawGet(VM::ourState, t, key);
    if (ttype(&value) != LUA_TUSERDATA || CoreTagOf(value) != UserDataTypeHandler<Vector>::ourTag)
        return false;
    const Vector& v = *static_cast<const Vector*>(CoreUserDataPointer(value));
    double tolerance = 1e-5 * kPoints;
    return std::fabs(v.x - GlobalNumber(vm, "OX", kPoints)) < tolerance &&
           std::fabs(v.y - GlobalNumber(vm, "OY", kPoints)) < tolerance &&
           std::fabs(v.z - GlobalNumber(vm, "OZ", kPoints)) < tolerance;
}

// Each run gets a fresh VM, so that the results of earlier runs are not collected in it.
void Run(benchmark::State& state, const char* script)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        GCPtr<PublicVM> vm = PreparedVM();
        state.ResumeTiming();
        if (!vm->ExecuteString(script))
            state.SkipWithError("the script failed");
        state.PauseTiming();
        if (vm->ExecuteString(script == kWithValues ? kWithNumbers : kWithValues) && !SameLastPoint(vm))
            state.SkipWithError("the two scripts disagree");
        vm.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_TransformVectorValues(benchmark::State& state)
{
    Run(state, kWithValues);
}

void BM_TransformPlainNumbers(benchmark::State& state)
{
    Run(state, kWithNumbers);
}
} // namespace

BENCHMARK(BM_TransformVectorValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformPlainNumbers)->Unit(benchmark::kMillisecond);
