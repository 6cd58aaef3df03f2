// Argument readers and result pushers of the Visual and Camera libraries. Positions are 1-based,
// as the scripts count them; every refusal is the script error "Invalid argument %d." (or the VM's
// "Data type not registered with VM." for a value type that was never registered).
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"

#include <string>

class ContainerAgent;
struct lua_State;

namespace WorldArguments
{
using ::CallingAgent;
using ::ClassFolder;

// A script string (numbers are refused).
std::string StringValue(lua_State* L, int position);
// A script number (strings are refused).
double NumberValue(lua_State* L, int position);
float FloatValue(lua_State* L, int position);
// A number truncated toward zero, held within the range of int.
int IntegerValue(lua_State* L, int position);
// Present and not nil: false is false, every other value true.
bool FlagValue(lua_State* L, int position);
Vector VectorValue(lua_State* L, int position);
Quatn QuatnValue(lua_State* L, int position);
Matrix MatrixValue(lua_State* L, int position);

// The number 1 for true; false as the value false.
void PushFlag(lua_State* L, bool value);
} // namespace WorldArguments
