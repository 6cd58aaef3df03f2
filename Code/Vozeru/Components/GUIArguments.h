// What the GUI component's script functions share: argument readers by 1-based position
// (each raising "Invalid argument %d." for a value of another kind), the calling agent, and
// the lookup of an object id.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/UIRect.h"
#include "Vozeru/Components/UIHolder.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
class ContainerAgent;

namespace GUIArguments
{
// A string up to its first zero byte; a number is refused.
std::string StringAt(lua_State* L, int position);
// StringAt for an image name. An empty name names no image: the widget is drawn in its colour
// alone, which is traced once for each function (call, such as "GUI.CreatePicture").
std::string ImageNameAt(lua_State* L, int position, const char* call);
// A number; a numeric string is refused.
double NumberAt(lua_State* L, int position);
float FloatAt(lua_State* L, int position);
// Nil (or nothing) is refused; false is false and any other value true.
bool FlagAt(lua_State* L, int position);
// Four numbers left, top, right, bottom from the position on, as x, y, width, height.
UIRect RectangleAt(lua_State* L, int position);
// The table's numbers (truncated toward zero) or strings, list entries first in index order,
// then the others; values of other kinds are skipped. Anything but a table is refused.
std::vector<std::int32_t> IntegerList(lua_State* L, int position);

std::vector<std::string> StringList(lua_State* L, int position);

// The holder of the calling agent's object whose id is argument 1; raises "Segment part %d is
// of wrong type or part does not exist." for an id that names none.
GCPtr<UIHolder> Holder();
// The widget of that object as the kind, null when it is of another kind or gone.
template <class T>
T* WidgetAs()
{
    return dynamic_cast<T*>(Holder()->myWidget.Get());
}
} // namespace GUIArguments
