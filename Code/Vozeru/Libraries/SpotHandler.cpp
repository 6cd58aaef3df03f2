/*
 * Offers the engine's Spot to scripts as a value with a text form, and builds, reads, changes and
 * combines such values. Results travel through PushSpot or PushPart, while the three setters share
 * SetPart, which writes into the script's own value and returns nothing. GetRelativeSpot and
 * RotateTowards leave their arguments as they are and push a new Spot.
 */
#include "Vozeru/Libraries/SpotHandler.h"

#include "Core/Geometry/Spot.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

namespace
{
using Handler = UserDataTypeHandler<Spot>;

// The text form holds at most 139 characters.
constexpr std::size_t kTextSize = 140;

// The rotation is printed with w first. With ten numbers as short as 0.000000 the text takes 125
// characters, which leaves 14 for signs and longer numbers before the limit is reached.
std::string Text(const Spot& s)
{
    return CutText(kTextSize, "spot pos = (%f, %f, %f), rot=(%f, %f, %f, %f),scale =(%f, %f, %f)",
                   s.position.x, s.position.y, s.position.z, s.rotation.w, s.rotation.x, s.rotation.y,
                   s.rotation.z, s.scale.x, s.scale.y, s.scale.z);
}

const Spot& OnlyArgument(lua_State* L)
{
    CheckArgCount(1);
    return ValueArgument<Spot>(L, 0);
}

// Returns 1, the number of results Lua is to take from the stack, so callers can return this call
// directly.
int PushSpot(lua_State* L, const Spot& s)
{
    Handler::Push(L, s);
    return 1;
}

// T follows from the field passed in, so each part is pushed by the handler of its own type.
template <class T>
int PushPart(lua_State* L, const T& part)
{
    UserDataTypeHandler<T>::Push(L, part);
    return 1;
}

// Both arguments are checked before the spot is written.
template <class T>
int SetPart(lua_State* L, T Spot::*part)
{
    CheckArgCount(2);
    Spot& s = ValueArgument<Spot>(L, 0);
    // The member pointer fixes both the field written and the type the second argument must have.
    s.*part = ValueArgument<T>(L, 1);
    return 0;
}
} // namespace

const std::string& SpotHandler::GetName()
{
    static const std::string ourName = "Spot";
    return ourName;
}

void SpotHandler::Register()
{
    Handler::Register(Text);
    RegisterCommonFunctions<Spot>(*this);
    RegisterFunction("New", New);
    RegisterFunction("GetPosition", GetPosition);
    RegisterFunction("GetRotation", GetRotation);
    RegisterFunction("GetScale", GetScale);
    RegisterFunction("SetPosition", SetPosition);
    RegisterFunction("SetRotation", SetRotation);
    RegisterFunction("SetScale", SetScale);
    RegisterFunction("GetRelativeSpot", GetRelativeSpot);
    RegisterFunction("RotateTowards", RotateTowards);
    RegisterFunction("Test", Test);
}

// No argument gives a default Spot, one Spot gives a new value equal to it, and three give
// position, rotation and scale; 2 or more than 3 are refused.
int SpotHandler::New(lua_State* L)
{
    int count = ScriptArgCount();
    if (count == 0)
        return PushSpot(L, Spot());
    if (count == 1)
        return PushSpot(L, ValueArgument<Spot>(L, 0));
    if (count != 3)
        ScriptError(kInvalidArgument, 1);
    const Vector& position = ValueArgument<Vector>(L, 0);
    const Quatn& rotation = ValueArgument<Quatn>(L, 1);
    const Vector& scale = ValueArgument<Vector>(L, 2);
    // The constructor takes the scale first, unlike the script's order of position, rotation,
    // scale.
    return PushSpot(L, Spot(scale, position, rotation));
}

int SpotHandler::GetPosition(lua_State* L)
{
    return PushPart(L, OnlyArgument(L).position);
}

int SpotHandler::GetRotation(lua_State* L)
{
    return PushPart(L, OnlyArgument(L).rotation);
}

int SpotHandler::GetScale(lua_State* L)
{
    return PushPart(L, OnlyArgument(L).scale);
}

int SpotHandler::SetPosition(lua_State* L)
{
    return SetPart(L, &Spot::position);
}

int SpotHandler::SetRotation(lua_State* L)
{
    return SetPart(L, &Spot::rotation);
}

int SpotHandler::SetScale(lua_State* L)
{
    return SetPart(L, &Spot::scale);
}

int SpotHandler::GetRelativeSpot(lua_State* L)
{
    CheckArgCount(2);
    // The order matters: the first argument is the parent, the second the placement inside it.
    const Spot& parent = ValueArgument<Spot>(L, 0);
    const Spot& local = ValueArgument<Spot>(L, 1);
    return PushSpot(L, parent.GetRelative(local));
}

// The fraction is used as it is, not as degrees: 0 keeps the rotation, 1 reaches the target.
int SpotHandler::RotateTowards(lua_State* L)
{
    static const int kCounts[] = {1, 2, 3};
    CheckArgCountOneOf(kCounts, 3);
    // Works on a copy, so the script's value keeps its rotation; position and scale pass into the
    // result unchanged.
    Spot result = ValueArgument<Spot>(L, 0);
    const Quatn& target = ValueArgument<Quatn>(L, 1);
    float fraction = static_cast<float>(NumberArgument(L, 2));
    result.rotation = Quatn::Interpolate(result.rotation, target, fraction);
    return PushSpot(L, result);
}

int SpotHandler::Test(lua_State* L)
{
    // Called only for its checks on the argument count and type.
    OnlyArgument(L);
    return 0;
}
