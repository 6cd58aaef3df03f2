/*
 * Lua functions that read and change the widgets of the calling agent's segments. Most check the
 * argument count first, then find the widget as the type or property they need, read the remaining
 * arguments and act. A widget of another kind makes the value, text, colour, list and button
 * functions do nothing or return an empty result, while the picture functions throw. Measuring a
 * text, opening a picture file and reading the tooltip take no widget id. RegisterValueFunctions
 * binds them all to the component and keeps no state of its own.
 */
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIWidgets.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Core/VM/ScriptPaths.h"
#include "Platform/Host/Process.h"
#include "Vozeru/Components/ContentPaths.h"
#include "Vozeru/Components/GUIArguments.h"
#include "Vozeru/Components/GUIFunctions.h"
#include "Vozeru/Libraries/LibraryArguments.h"

#include <cctype>
#include <filesystem>

using namespace GUIArguments;

namespace
{
// For functions that take exactly one number of arguments. The widget id counts too, so a setter
// with one value asks for 2.
void CheckCount(int count)
{
    const int counts[] = {count};
    CheckArgCountOneOf(counts, 1);
}

// The three picture functions insist on a picture.
UIPicture& PictureOf(const GCPtr<UIHolder>& holder)
{
    // The cast gives null both for an empty widget pointer and for a widget of another kind, so
    // both end in the same exception. The reference returned belongs to the holder's widget:
    // callers keep their GCPtr to the holder until they are done with it.
    UIPicture* picture = dynamic_cast<UIPicture*>(holder->myWidget.Get());
    if (!picture)
        ThrowException("Bad GCPtr dereference");
    return *picture;
}

// A file address for the desktop's opener: the absolute path with every byte outside the
// unreserved set escaped.
std::string FileAddress(const std::string& fileName)
{
    std::string path = fileName;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A relative name is resolved against the current directory, and "." and ".." are folded
    // without looking at the disk. Backslashes were turned before this, because on some platforms
    // they are ordinary characters of a file name and not separators.
    path = std::filesystem::absolute(path).lexically_normal().string();
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (unsigned char c : path)
    {
        // The byte must be unsigned here: std::isalnum is undefined for negative values, and the
        // shift below needs 0 to 255.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            address += static_cast<char>(c);
        else
        {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 15];
        }
    }
    return address;
}

// Gives 0 when the widget is not a slider, which a script can't tell from a slider that stands at
// 0.
int GetValue(lua_State* L)
{
    CheckCount(1);
    const UISlider* slider = WidgetAs<UISlider>();
    lua_pushnumber(L, slider ? slider->GetValue() : 0.0);
    return 1;
}

// The value is read before the slider is tested, so the argument goes through FloatAt whatever
// kind of widget the id names. The other setters here keep the same order.
int SetValue(lua_State* L)
{
    CheckCount(2);
    UISlider* slider = WidgetAs<UISlider>();
    const float value = FloatAt(L, 2);
    if (slider)
        slider->SetValue(value);
    return 0;
}

// Works through TextProperty, so it serves whatever widget carries that property; others give an
// empty string. The length is passed along, so a zero byte does not cut the text short.
int GetText(lua_State* L)
{
    CheckCount(1);
    const TextProperty* text = WidgetAs<TextProperty>();
    const std::string value = text ? text->GetText() : std::string();
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int SetText(lua_State* L)
{
    CheckCount(2);
    TextProperty* text = WidgetAs<TextProperty>();
    const std::string value = StringAt(L, 2);
    if (text)
        text->SetText(value);
    return 0;
}

// The stops come as one list argument, which replaces nothing unless the widget has the tab stops
// property.
int SetTabStops(lua_State* L)
{
    CheckCount(2);
    TabStopsProperty* stops = WidgetAs<TabStopsProperty>();
    const std::vector<std::int32_t> values = IntegerList(L, 2);
    if (stops)
        stops->SetTabStops(values);
    return 0;
}

int SetTextScale(lua_State* L)
{
    CheckCount(2);
    UIText* text = WidgetAs<UIText>();
    const float scale = FloatAt(L, 2);
    // Only a plain text: a text box keeps its scale.
    if (text)
        text->SetScale(scale);
    return 0;
}

// Help text is set on the widget itself without a cast, so it works for every kind.
// GetTooltipString reads it back when the user hovers over that widget.
int SetHelpText(lua_State* L)
{
    CheckCount(2);
    const GCPtr<UIHolder> holder = Holder();
    const std::string text = StringAt(L, 2);
    holder->myWidget->SetHelpText(text);
    return 0;
}

int SetColour(lua_State* L)
{
    CheckCount(5);
    ColourProperty* colour = WidgetAs<ColourProperty>();
    const float red = FloatAt(L, 2);
    const float green = FloatAt(L, 3);
    const float blue = FloatAt(L, 4);
    const float alpha = FloatAt(L, 5);
    if (colour)
        colour->SetColour(red, green, blue, alpha);
    return 0;
}

// Needs no widget: argument 1 is the text and argument 2 the font, which passes through
// ReadableFont first. Returns two numbers, width and then height.
int MeasureText(lua_State* L)
{
    CheckCount(2);
    const std::string text = StringAt(L, 1);
    const std::string font = ReadableFont(StringAt(L, 2));
    float width = 0.0f;
    float height = 0.0f;
    ::MeasureText(text, font, width, height);
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 2;
}

int SetListText(lua_State* L)
{
    CheckCount(2);
    ListTextProperty* list = WidgetAs<ListTextProperty>();
    const std::vector<std::string> lines = StringList(L, 2);
    if (list)
        list->SetListText(lines);
    return 0;
}

// A list with a selected line; null otherwise (a combo is no list here).
const UIList* SelectedList()
{
    const UIList* list = WidgetAs<UIList>();
    return list && list->GetSelection() >= 0 ? list : nullptr;
}

// Returns nil, not an empty string, when nothing is selected, so a script can tell that from a
// selected line that is blank.
int GetListSelectedText(lua_State* L)
{
    CheckCount(1);
    const UIList* list = SelectedList();
    if (!list)
    {
        lua_pushnil(L);
        return 1;
    }
    const std::string text = list->GetText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int GetListSelection(lua_State* L)
{
    CheckCount(1);
    const UIList* list = SelectedList();
    // The selection counts from 0 and is negative when there is none, while scripts count lines
    // from 1: the first line, 0, is returned as 1.
    if (list)
        lua_pushnumber(L, list->GetSelection() + 1);
    else
        lua_pushnil(L);
    return 1;
}

// Nine arguments: the id, four numbers for the up rectangle (2 to 5) and four for the down one (6
// to 9). Both are read before either is set.
int SetButtonRects(lua_State* L)
{
    CheckCount(9);
    UIButton* button = WidgetAs<UIButton>();
    const UIRect up = RectangleAt(L, 2);
    const UIRect down = RectangleAt(L, 6);
    if (button)
    {
        button->SetUpRect(up);
        button->SetDownRect(down);
    }
    return 0;
}

int SetButtonPushed(lua_State* L)
{
    CheckCount(2);
    UIButtonEx* button = WidgetAs<UIButtonEx>();
    const bool pushed = FlagAt(L, 2);
    if (button)
        button->SetPushed(pushed);
    return 0;
}

int Retexture(lua_State* L)
{
    static const int kCounts[] = {2, 6, 7};
    const int count = CheckArgCountOneOf(kCounts, 3);
    const GCPtr<UIHolder> holder = Holder();
    const std::string image = ReadableImage(ImageNameAt(L, 2, "GUI.Retexture"));
    // The rectangle fills arguments 3 to 6, so it exists only from a count of 6 on; with 2
    // arguments the full texture is shown.
    const UIRect textureRect = count >= 6 ? RectangleAt(L, 3) : ourFullTextureRect;
    // The count is tested first, so argument 7 is read only when it was passed. Without it the
    // rectangle is not in pixels.
    const bool inPixels = count == 7 && FlagAt(L, 7);
    PictureOf(holder).SetImage(image, textureRect, inPixels);
    return 0;
}

int SetImageFromString(lua_State* L)
{
    CheckCount(2);
    const GCPtr<UIHolder> holder = Holder();
    const std::string text = StringAt(L, 2);
    // Kept outside the try: a widget that is no picture raises its own exception, and only a
    // failure of the image text is turned into a script error.
    UIPicture& picture = PictureOf(holder);
    // A text that shows no image is the script's error, reported at its line.
    try
    {
        picture.SetImageFromString(text);
    }
    catch (const Exception& failure)
    {
        ScriptError("%s", failure.what());
    }
    return 0;
}

int GetPixel(lua_State* L)
{
    CheckCount(3);
    const GCPtr<UIHolder> holder = Holder();
    // Fractions are cut off, not rounded: 3.9 asks for pixel 3.
    const int x = TruncateToInt(NumberAt(L, 2));
    const int y = TruncateToInt(NumberAt(L, 3));
    const Colour colour = PictureOf(holder).GetPixel(x, y);
    for (float component : {colour.r, colour.g, colour.b, colour.a})
        lua_pushnumber(L, component);
    return 4;
}

// The desktop's own opener is asked, with a file address, instead of a shell command.
int EditPicture(lua_State* L)
{
    CheckArgCount(1);
    // Another program opens it: only what scripts may read themselves.
    Host::OpenAddress(FileAddress(RequireReadablePath(StringAt(L, 1))));
    return 0;
}

// Takes no id: it asks the active desktop which widget is hovered over, and gives an empty string
// when there is none.
int GetTooltipString(lua_State* L)
{
    const UIObject* hover = UIDesktop::GetActive()->GetHover();
    const std::string text = hover ? hover->GetHelpText() : std::string();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
} // namespace

void RegisterValueFunctions(ScriptHandlerBase& component)
{
    component.RegisterFunction("GetValue", GetValue);
    component.RegisterFunction("SetValue", SetValue);
    component.RegisterFunction("GetText", GetText);
    component.RegisterFunction("SetText", SetText);
    component.RegisterFunction("SetTabStops", SetTabStops);
    component.RegisterFunction("SetTextScale", SetTextScale);
    component.RegisterFunction("SetHelpText", SetHelpText);
    component.RegisterFunction("SetColour", SetColour);
    // The global MeasureText is visible here as well; the parameter type of RegisterFunction
    // selects the one that takes a lua_State.
    component.RegisterFunction("MeasureText", MeasureText);
    component.RegisterFunction("SetListText", SetListText);
    component.RegisterFunction("GetListSelectedText", GetListSelectedText);
    component.RegisterFunction("GetListSelection", GetListSelection);
    component.RegisterFunction("SetButtonRects", SetButtonRects);
    component.RegisterFunction("SetButtonPushed", SetButtonPushed);
    component.RegisterFunction("Retexture", Retexture);
    component.RegisterFunction("SetImageFromString", SetImageFromString);
    component.RegisterFunction("GetPixel", GetPixel);
    component.RegisterFunction("EditPicture", EditPicture);
    component.RegisterFunction("GetTooltipString", GetTooltipString);
}
