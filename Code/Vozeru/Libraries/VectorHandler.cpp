/*
 * Gives scripts the Vector type: its constructor, arithmetic operators, measures and component
 * access. Register obtains the type's tag and ties the operators to it, then binds the named
 * functions. A call fetches its operands as references to the script's own values, computes in a
 * local Vector or number and pushes a new result, so the operands are left unchanged. Wrong
 * arguments end in script errors raised by the shared fetch helpers or by the operators
 * themselves.
 */
#include "Vozeru/Libraries/VectorHandler.h"

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
using Handler = UserDataTypeHandler<Vector>;

// "vec %f %f %f" holds at most 49 characters.
constexpr std::size_t kTextSize = 50;
constexpr float kDefaultTolerance = 0.01f;

std::string Text(const Vector& v)
{
    return CutText(kTextSize, "vec %f %f %f", v.x, v.y, v.z);
}

bool Export(const Vector& v, const std::string& name, std::map<std::string, double>& out)
{
    // A variable named v is entered as the three numbers v.x, v.y and v.z.
    return ExportComponents(name, {{".x", v.x}, {".y", v.y}, {".z", v.z}}, out);
}

// Serves the functions that take exactly one vector. The reference points at the script's value,
// so callers that modify the vector copy it first.
const Vector& OnlyArgument(lua_State* L)
{
    CheckArgCount(1);
    return ValueArgument<Vector>(L, 0);
}

int PushVector(lua_State* L, const Vector& v)
{
    Handler::Push(L, v);
    return 1;
}

bool Within(float difference, float tolerance)
{
    // Both bounds are inclusive. A NaN difference fails both comparisons, and a negative tolerance
    // accepts nothing.
    return -tolerance <= difference && difference <= tolerance;
}
} // namespace

const std::string& VectorHandler::GetName()
{
    static const std::string ourName = "Vector";
    return ourName;
}

void VectorHandler::Register()
{
    // The tag must exist before the operators are registered, since each is bound to it.
    int tag = Handler::Register(Text, Export);
    VM::RegisterTagMethod("add", tag, Add);
    VM::RegisterTagMethod("sub", tag, Subtract);
    VM::RegisterTagMethod("mul", tag, Multiply);
    VM::RegisterTagMethod("div", tag, Divide);
    RegisterCommonFunctions<Vector>(*this);
    RegisterFunction("New", New);
    RegisterFunction("GetLength", GetLength);
    RegisterFunction("GetLengthSquared", GetLengthSquared);
    RegisterFunction("Normalise", Normalise);
    RegisterFunction("Inverse", Inverse);
    RegisterFunction("Dot", Dot);
    RegisterFunction("Cross", Cross);
    RegisterFunction("Interpolate", Interpolate);
    RegisterFunction("Tolerates", Tolerates);
    RegisterFunction("GetX", GetX);
    RegisterFunction("GetY", GetY);
    RegisterFunction("GetZ", GetZ);
    RegisterFunction("GetXYZ", GetXYZ);
}

// The operators get their operands in source order, and the event name after them.
int VectorHandler::Add(lua_State* L)
{
    // The argument count is not checked in the operators, because the event name follows the two
    // operands.
    const Vector& a = ValueArgument<Vector>(L, 0);
    return PushVector(L, a + ValueArgument<Vector>(L, 1));
}

int VectorHandler::Subtract(lua_State* L)
{
    const Vector& a = ValueArgument<Vector>(L, 0);
    return PushVector(L, a - ValueArgument<Vector>(L, 1));
}

int VectorHandler::Multiply(lua_State* L)
{
    // A null left means that the first operand is a number. Anything else that is not a Vector
    // raises an error here, so later branches deal with just these two cases.
    const Vector* left = IsNumberArgument(L, 0) ? nullptr : &ValueArgument<Vector>(L, 0);

    if (IsNumberArgument(L, 1))
    {
        if (!left)
            ScriptError(kInvalidCombination);
        return PushVector(L, *left * static_cast<float>(lua_tonumber(L, 2)));
    }
    if (IsValueArgument<Vector>(L, 1))
    {
        const Vector& right = ValueArgument<Vector>(L, 1);
        // The number is the first operand here, hence stack position 1; in the branch above it is
        // the second.
        if (!left)
            return PushVector(L, right * static_cast<float>(lua_tonumber(L, 1)));
        Vector product;
        return PushVector(L, Vector::Multiply(product, *left, right));
    }
    if (lua_type(L, 2) != LUA_TUSERDATA)
        ScriptError(kInvalidArgument, 2);
    const Quatn* rotation = nullptr;
    const Matrix* transform = nullptr;
    // An unregistered Quatn is sent to its own fetch on purpose, which raises the error about the
    // missing type. Otherwise a value that is not a Quatn must be a Matrix, and the Matrix fetch
    // refuses the rest.
    if (!UserDataTypeHandler<Quatn>::IsRegistered() || IsValueArgument<Quatn>(L, 1))
        rotation = &ValueArgument<Quatn>(L, 1);
    else
        transform = &ValueArgument<Matrix>(L, 1);
    // A number times a Quatn or a Matrix belongs to those types' own operators.
    if (!left)
        ScriptError(kInvalidCombination);
    // A copy, because the operations below need a vector they can change while the script's
    // operand is const.
    Vector result = *left;
    if (rotation)
        return PushVector(L, result.Rotate(*rotation));
    return PushVector(L, result *= *transform);
}

int VectorHandler::Divide(lua_State* L)
{
    // Each operand is first judged alone, then the pair. A string on the left is invalid argument
    // 1, while 2 / v and v / v have acceptable operands and fail as a combination.
    bool leftIsVector = IsValueArgument<Vector>(L, 0);
    if (!leftIsVector && !IsNumberArgument(L, 0))
        ScriptError(kInvalidArgument, 1);
    if (!IsValueArgument<Vector>(L, 1) && !IsNumberArgument(L, 1))
        ScriptError(kInvalidArgument, 2);
    if (!leftIsVector || !IsNumberArgument(L, 1))
        ScriptError(kInvalidCombination);
    Vector result = ValueArgument<Vector>(L, 0);
    // Zero is not refused; with IEEE floats a component of 1 then becomes infinity and a component
    // of 0 becomes NaN.
    float divisor = static_cast<float>(lua_tonumber(L, 2));
    result.x /= divisor;
    result.y /= divisor;
    result.z /= divisor;
    return PushVector(L, result);
}

int VectorHandler::New(lua_State* L)
{
    // Nothing gives the zero vector, one Vector gives a copy and three numbers give the
    // components. Two arguments are refused.
    static const int kCounts[] = {0, 1, 3};
    int count = CheckArgCountOneOf(kCounts, 3);
    if (count == 0)
        return PushVector(L, Vector::ourZero);
    if (count == 1)
        return PushVector(L, ValueArgument<Vector>(L, 0));
    float x = static_cast<float>(NumberArgument(L, 0));
    float y = static_cast<float>(NumberArgument(L, 1));
    float z = static_cast<float>(NumberArgument(L, 2));
    return PushVector(L, Vector(x, y, z));
}

int VectorHandler::GetLength(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).Length());
}

int VectorHandler::GetLengthSquared(lua_State* L)
{
    const Vector& v = OnlyArgument(L);
    // Needs no square root: (1, 2, 2) gives 1 + 4 + 4 = 9.
    return PushNumber(L, v.x * v.x + v.y * v.y + v.z * v.z);
}

int VectorHandler::Normalise(lua_State* L)
{
    // Copied by value, since Normalise works in place and the script's vector must keep its
    // length.
    Vector result = OnlyArgument(L);
    result.Normalise();
    return PushVector(L, result);
}

int VectorHandler::Inverse(lua_State* L)
{
    const Vector& v = OnlyArgument(L);
    // The inverse is the opposite vector, not the reciprocal: (1, -2, 3) gives (-1, 2, -3).
    return PushVector(L, Vector(-v.x, -v.y, -v.z));
}

int VectorHandler::Dot(lua_State* L)
{
    CheckArgCount(2);
    const Vector& a = ValueArgument<Vector>(L, 0);
    const Vector& b = ValueArgument<Vector>(L, 1);
    // For (1, 2, 3) and (4, 5, 6) this is 4 + 10 + 18 = 32.
    return PushNumber(L, a.x * b.x + a.y * b.y + a.z * b.z);
}

int VectorHandler::Cross(lua_State* L)
{
    CheckArgCount(2);
    const Vector& a = ValueArgument<Vector>(L, 0);
    const Vector& b = ValueArgument<Vector>(L, 1);
    Vector result;
    // The order of the operands matters, as swapping them reverses the direction of a cross
    // product.
    return PushVector(L, result.Cross(a, b));
}

int VectorHandler::Interpolate(lua_State* L)
{
    CheckArgCount(3);
    const Vector& a = ValueArgument<Vector>(L, 0);
    const Vector& b = ValueArgument<Vector>(L, 1);
    float t = static_cast<float>(NumberArgument(L, 2));
    // Computes a + (b - a) * t in steps. With 2 and 10 in one component and t = 0.25, the value
    // goes 10, 8, 2, 4. t is not clamped, so 1.5 runs past b to 14.
    Vector result = b;
    result -= a;
    result *= t;
    result += a;
    return PushVector(L, result);
}

int VectorHandler::Tolerates(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    const Vector& a = ValueArgument<Vector>(L, 0);
    const Vector& b = ValueArgument<Vector>(L, 1);
    float tolerance = count == 3 ? static_cast<float>(NumberArgument(L, 2)) : kDefaultTolerance;
    Vector d = b - a;
    // Each axis is tested on its own, so this is a box and not a distance. With the default 0.01,
    // a difference of (0.009, 0.009, 0) passes although its length is about 0.0127.
    return PushTruth(L, Within(d.x, tolerance) && Within(d.y, tolerance) && Within(d.z, tolerance));
}

int VectorHandler::GetX(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).x);
}

int VectorHandler::GetY(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).y);
}

int VectorHandler::GetZ(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).z);
}

int VectorHandler::GetXYZ(lua_State* L)
{
    const Vector& v = OnlyArgument(L);
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    // The count must match the pushes above; the script receives x, y and z as three separate
    // results in that order.
    return 3;
}
