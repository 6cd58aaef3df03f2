/*
 * Gives scripts quaternion values with operators, constructors and queries. Results are pushed as
 * new values, except that Set writes into its first argument. Plain numbers pass through Radians
 * before use, even when they serve as a factor, divisor, fraction or tolerance; the four
 * components given to New are the exception. GetEuler converts back to degrees on the way out.
 */
#include "Vozeru/Libraries/QuatnHandler.h"

#include "Core/Geometry/MathsConstants.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
using Handler = UserDataTypeHandler<Quatn>;

// The text form is formatted into a buffer of this size.
constexpr std::size_t kTextSize = 1024;
// In degrees, like every number the library takes.
constexpr double kDefaultTolerance = 0.01;

std::string Text(const Quatn& q)
{
    return CutText(kTextSize, "quatn %f %f %f %f", q.w, q.x, q.y, q.z);
}

bool Export(const Quatn& q, const std::string& name, std::map<std::string, double>& out)
{
    return ExportComponents(name, {{".w", q.w}, {".x", q.x}, {".y", q.y}, {".z", q.z}}, out);
}

const Quatn& OnlyArgument(lua_State* L)
{
    CheckArgCount(1);
    return ValueArgument<Quatn>(L, 0);
}

int PushQuatn(lua_State* L, const Quatn& q)
{
    Handler::Push(L, q);
    return 1;
}

// The factor arrives already converted by Multiply, so no further conversion belongs here.
Quatn Scaled(const Quatn& q, float factor)
{
    return Quatn(q.w * factor, q.x * factor, q.y * factor, q.z * factor);
}

// Equals the inverse only for a quaternion of length 1, because nothing is divided by the squared
// length. Divide and Inverse both build on it.
Quatn Conjugate(const Quatn& q)
{
    return Quatn(q.w, -q.x, -q.y, -q.z);
}

// The bounds are inclusive. A NaN difference fails both comparisons and so counts as outside, and
// a negative tolerance accepts nothing.
bool Within(float difference, float tolerance)
{
    return -tolerance <= difference && difference <= tolerance;
}

// The Quatn operand of * or /, or null for a number; anything else raises for its position.
const Quatn* QuatnOrNumber(lua_State* L, int index)
{
    if (IsNumberArgument(L, index))
        return nullptr;
    if (!IsValueArgument<Quatn>(L, index))
        ScriptError(kInvalidArgument, index + 1);
    return &ValueArgument<Quatn>(L, index);
}
} // namespace

const std::string& QuatnHandler::GetName()
{
    static const std::string ourName = "Quatn";
    return ourName;
}

void QuatnHandler::Register()
{
    // Supplies the tag that the four operators are attached to, so it has to come first.
    int tag = Handler::Register(Text, Export);
    VM::RegisterTagMethod("add", tag, Add);
    VM::RegisterTagMethod("sub", tag, Subtract);
    VM::RegisterTagMethod("mul", tag, Multiply);
    VM::RegisterTagMethod("div", tag, Divide);
    RegisterCommonFunctions<Quatn>(*this);
    RegisterFunction("New", New);
    RegisterFunction("Set", Set);
    RegisterFunction("Normalise", Normalise);
    RegisterFunction("Norm", Norm);
    RegisterFunction("NormSquared", NormSquared);
    RegisterFunction("Negate", Negate);
    RegisterFunction("Inverse", Inverse);
    RegisterFunction("Interpolate", Interpolate);
    RegisterFunction("Tolerates", Tolerates);
    RegisterFunction("GetW", GetW);
    RegisterFunction("GetX", GetX);
    RegisterFunction("GetY", GetY);
    RegisterFunction("GetZ", GetZ);
    RegisterFunction("GetEuler", GetEuler);
}

// The operators get their operands in source order, and the event name after them.
int QuatnHandler::Add(lua_State* L)
{
    const Quatn& a = ValueArgument<Quatn>(L, 0);
    const Quatn& b = ValueArgument<Quatn>(L, 1);
    // The sum is not normalised: a unit quaternion added to itself has length 2.
    return PushQuatn(L, Quatn(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z));
}

int QuatnHandler::Subtract(lua_State* L)
{
    const Quatn& a = ValueArgument<Quatn>(L, 0);
    const Quatn& b = ValueArgument<Quatn>(L, 1);
    return PushQuatn(L, Quatn(a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z));
}

int QuatnHandler::Multiply(lua_State* L)
{
    const Quatn* left = QuatnOrNumber(L, 0);
    const Quatn* right = QuatnOrNumber(L, 1);
    if (left && right)
        return PushQuatn(L, *left * *right);
    // The number sits in Lua slot 2 when the Quatn is on the left and in slot 1 otherwise. It is
    // converted like an angle, so q * 90 multiplies the components by about 1.5708.
    if (left)
        return PushQuatn(L, Scaled(*left, Radians(lua_tonumber(L, 2))));
    if (right)
        return PushQuatn(L, Scaled(*right, Radians(lua_tonumber(L, 1))));
    // Reached when both operands are numbers, which leaves no Quatn to scale.
    ScriptError(kInvalidCombination);
}

int QuatnHandler::Divide(lua_State* L)
{
    const Quatn* left = QuatnOrNumber(L, 0);
    const Quatn* right = QuatnOrNumber(L, 1);
    // Multiplies by the conjugate, which for a unit right operand takes its rotation back out.
    if (left && right)
        return PushQuatn(L, *left * Conjugate(*right));
    // A number on either side divides the Quatn's components by it.
    const Quatn* q = left ? left : right;
    if (!q)
        ScriptError(kInvalidCombination);
    // The order of the operands makes no difference here: 180 / q and q / 180 both divide the
    // components by about 3.14159. A divisor of zero is not refused and yields infinities or NaN.
    float divisor = Radians(lua_tonumber(L, left ? 2 : 1));
    return PushQuatn(L, Quatn(q->w / divisor, q->x / divisor, q->y / divisor, q->z / divisor));
}

int QuatnHandler::New(lua_State* L)
{
    // The count alone picks the form: a copy, an axis with an angle, three Euler angles, or four
    // components in the order w, x, y, z. Without arguments the default Quatn is pushed.
    static const int kCounts[] = {0, 1, 2, 3, 4};
    int count = CheckArgCountOneOf(kCounts, 5);
    Quatn result;
    switch (count)
    {
    case 1:
        result = ValueArgument<Quatn>(L, 0);
        break;
    case 2:
    {
        const Vector& axis = ValueArgument<Vector>(L, 0);
        result.FromAxisAngle(axis, Radians(NumberArgument(L, 1)));
        break;
    }
    case 3:
    {
        // Read in separate statements because C++ leaves the evaluation order of call arguments
        // open; this way the first wrong argument is the one reported.
        float ex = Radians(NumberArgument(L, 0));
        float ey = Radians(NumberArgument(L, 1));
        float ez = Radians(NumberArgument(L, 2));
        result.SetEuler(ex, ey, ez);
        break;
    }
    case 4:
    {
        // Components are taken as given, neither converted from degrees nor normalised here.
        float w = static_cast<float>(NumberArgument(L, 0));
        float x = static_cast<float>(NumberArgument(L, 1));
        float y = static_cast<float>(NumberArgument(L, 2));
        float z = static_cast<float>(NumberArgument(L, 3));
        result = Quatn(w, x, y, z);
        break;
    }
    default:
        break;
    }
    return PushQuatn(L, result);
}

int QuatnHandler::Set(lua_State* L)
{
    CheckArgCount(2);
    Quatn& q = ValueArgument<Quatn>(L, 0);
    const Vector& angles = ValueArgument<Vector>(L, 1);
    q.SetEuler(Radians(angles.x), Radians(angles.y), Radians(angles.z));
    return 0;
}

int QuatnHandler::Normalise(lua_State* L)
{
    // Works on a copy, so the script's argument stays as it was.
    Quatn result = OnlyArgument(L);
    return PushQuatn(L, result.Normalise());
}

int QuatnHandler::Norm(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).Length());
}

int QuatnHandler::NormSquared(lua_State* L)
{
    const Quatn& q = OnlyArgument(L);
    // For the components (1, 2, 2, 4) this gives 25.
    return PushNumber(L, q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
}

int QuatnHandler::Negate(lua_State* L)
{
    const Quatn& q = OnlyArgument(L);
    // Flips all four signs, which describes the same rotation; Inverse flips only x, y and z and
    // reverses it.
    return PushQuatn(L, Quatn(-q.w, -q.x, -q.y, -q.z));
}

int QuatnHandler::Inverse(lua_State* L)
{
    return PushQuatn(L, Conjugate(OnlyArgument(L)));
}

int QuatnHandler::Interpolate(lua_State* L)
{
    CheckArgCount(3);
    const Quatn& a = ValueArgument<Quatn>(L, 0);
    const Quatn& b = ValueArgument<Quatn>(L, 1);
    // The fraction is converted like an angle too, so a script passes about 57.3 to get 1 and
    // about 28.65 for the midpoint.
    float fraction = Radians(NumberArgument(L, 2));
    return PushQuatn(L, Quatn::Interpolate(a, b, fraction));
}

int QuatnHandler::Tolerates(lua_State* L)
{
    static const int kCounts[] = {2, 3};
    int count = CheckArgCountOneOf(kCounts, 2);
    const Quatn& a = ValueArgument<Quatn>(L, 0);
    const Quatn& b = ValueArgument<Quatn>(L, 1);
    // The default of 0.01 becomes about 0.000175 and bounds the difference of each component, not
    // the angle between the rotations. A quaternion and its negation therefore usually do not
    // match, although they turn alike.
    float tolerance = Radians(count == 3 ? NumberArgument(L, 2) : kDefaultTolerance);
    return PushTruth(L, Within(a.w - b.w, tolerance) && Within(a.x - b.x, tolerance) &&
                            Within(a.y - b.y, tolerance) && Within(a.z - b.z, tolerance));
}

int QuatnHandler::GetW(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).w);
}

int QuatnHandler::GetX(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).x);
}

int QuatnHandler::GetY(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).y);
}

int QuatnHandler::GetZ(lua_State* L)
{
    return PushNumber(L, OnlyArgument(L).z);
}

int QuatnHandler::GetEuler(lua_State* L)
{
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
    OnlyArgument(L).GetEuler(ex, ey, ez);
    // Dividing undoes the conversion to radians, so about 1.5708 comes out as 90. The script
    // receives three separate results, in the order x, y, z.
    lua_pushnumber(L, ex / kDegreesToRadians);
    lua_pushnumber(L, ey / kDegreesToRadians);
    lua_pushnumber(L, ez / kDegreesToRadians);
    return 3;
}
