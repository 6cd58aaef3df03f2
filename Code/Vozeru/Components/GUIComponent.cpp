/*
 * Implements the script functions that make widgets and act on them. A Create function checks the
 * argument count, reads the arguments and passes a small widget-making function to the shared
 * Create, which gives the widget a holder, files the holder in the named segment and returns its
 * id to the script. Later calls name the object by that id, and Holder finds it again. The default
 * parent is shared state: SetParent changes it, Create reads it for each new widget, and
 * BindAgentParts clears it.
 */
#include "Vozeru/Components/GUIComponent.h"

#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIWidgets.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Components/ContentPaths.h"
#include "Vozeru/Components/GUIArguments.h"
#include "Vozeru/Components/GUIFunctions.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

#include <functional>

using namespace GUIArguments;

namespace
{
using Accessor = SegmentAccessor<GUIComponent>;

// A relative image name is looked for beside the agent's class file.
std::string ImageBesideClass(const GCPtr<ContainerAgent>& agent, const std::string& name)
{
    // "C:/a.png" and "./a.png" are left alone, and so is "../a.png", which also contains "./". A
    // name such as "UI/a.png" gets the class directory in front. The two are joined without a
    // separator, so the directory has to end in one.
    if (name.find(':') != std::string::npos || name.find("./") != std::string::npos ||
        name.find(".\\") != std::string::npos)
        return name;
    return agent->GetClass()->GetDefinition().myDirectory + name;
}

// The common road of every Create function once its arguments are read: the widget under the
// default parent, owned by a new holder in the agent's segment of that name. The agent is the
// one given, or else looked for once the widget is made. A failure on the way lets go of the
// holder, and with it the widget.
int Create(lua_State* L, const std::string& segmentName, const std::function<UIObject*(UIObject*)>& make,
           GCPtr<ContainerAgent> agent = GCPtr<ContainerAgent>())
{
    // The holder exists before the widget does, so the widget has an owner as soon as it is made
    // and an error in a later step does not leave it behind.
    GCPtr<UIHolder> holder(new UIHolder);
    // The function is called right here, before Create returns. That is why callers may let it
    // capture their local variables by reference.
    UIObject* widget = make(GUIComponent::GetDefaultParent());
    holder->myWidget = GCPtr<UIObject>(widget);
    widget->SetCallback(holder.Get());
    if (!agent.IsValid())
        agent = CallingAgent();
    holder->myAgent = agent;
    const int id = Accessor::AddPart(agent, segmentName, GCPtr<GCObject>(holder), true);
    // The id is known only once the segment has taken the holder. The holder keeps the same number
    // that the script receives.
    holder->myId = id;
    agent->SetHooksPending();
    lua_pushnumber(L, id);
    return 1;
}

// The text widgets' common arguments: segment name, text, l, t, r, b, font name.
struct TextArguments
{
    std::string segment;
    std::string text;
    UIRect area;
    std::string font;
};

TextArguments ReadTextArguments(lua_State* L)
{
    // Exactly seven: the segment, the text, four edges and the font.
    static const int kCounts[] = {7};
    CheckArgCountOneOf(kCounts, 1);
    TextArguments read;
    read.segment = StringAt(L, 1);
    read.text = StringAt(L, 2);
    read.area = RectangleAt(L, 3);
    read.font = ReadableFont(StringAt(L, 7));
    return read;
}

// Serves the widgets whose constructor takes parent, area, text and font in this order. A widget
// that needs more, as UIText does, has its own function.
template <class Widget>
int CreateTextWidget(lua_State* L)
{
    const TextArguments read = ReadTextArguments(L);
    return Create(
        L, read.segment,
        [&](UIObject* parent) { return new Widget(parent, read.area, read.text, read.font); },
        CallingAgent());
}

int CreateObject(lua_State* L)
{
    static const int kCounts[] = {5, 6};
    const int count = CheckArgCountOneOf(kCounts, 2);
    const std::string segment = StringAt(L, 1);
    const UIRect area = RectangleAt(L, 2);
    // The condition is the whole "count < 6 || FlagAt(L, 6)". Five arguments therefore turn hit
    // testing on without reading a sixth, and only a sixth argument of false turns it off.
    const std::uint32_t flags = count < 6 || FlagAt(L, 6) ? UIObject::kFlagHitTest : 0;
    // The plain object is made before the agent is looked for.
    return Create(L, segment, [&](UIObject* parent) { return new UIObject(parent, area, flags); });
}

int CreatePicture(lua_State* L)
{
    // Six arguments give segment, image and area; ten add the texture rectangle; eleven add the
    // flag that the rectangle is in pixels.
    static const int kCounts[] = {6, 10, 11};
    const int count = CheckArgCountOneOf(kCounts, 3);
    const std::string segment = StringAt(L, 1);
    const std::string image = ImageNameAt(L, 2, "GUI.CreatePicture");
    const UIRect area = RectangleAt(L, 3);
    // Without a rectangle of its own the picture shows the full texture. The count is tested first
    // here and for the flag below, so an argument that was not passed is never read.
    const UIRect textureRect = count >= 10 ? RectangleAt(L, 7) : ourFullTextureRect;
    const bool inPixels = count == 11 && FlagAt(L, 11);
    // The agent is needed before the widget here, because a relative image name depends on the
    // directory of its class.
    const GCPtr<ContainerAgent> agent = CallingAgent();
    // The directory is put in front before the check, so that the name checked is the very one the
    // widget gets.
    const std::string resolved = ReadableImage(ImageBesideClass(agent, image));
    return Create(
        L, segment,
        [&](UIObject* parent) { return new UIPicture(parent, area, resolved, textureRect, inPixels); },
        agent);
}

int CreateText(lua_State* L)
{
    // Kept apart from CreateTextWidget because UIText takes the additional kAutoSize flag.
    const TextArguments read = ReadTextArguments(L);
    return Create(
        L, read.segment,
        [&](UIObject* parent)
        { return new UIText(parent, read.area, read.text, read.font, UIText::kAutoSize); },
        CallingAgent());
}

int CreateButton(lua_State* L)
{
    static const int kCounts[] = {6};
    CheckArgCountOneOf(kCounts, 1);
    const std::string segment = StringAt(L, 1);
    const std::string caption = StringAt(L, 2);
    const UIRect area = RectangleAt(L, 3);
    return Create(
        L, segment, [&](UIObject* parent) { return new UIButton(parent, area, caption); }, CallingAgent());
}

int CreateButtonEx(lua_State* L)
{
    static const int kCounts[] = {8};
    CheckArgCountOneOf(kCounts, 1);
    const std::string segment = StringAt(L, 1);
    const UIRect area = RectangleAt(L, 2);
    // The three names are checked as the script gave them; the class directory that CreatePicture
    // puts in front is not used here. All are checked before the button is made, so one refused
    // image means no button.
    const std::string up = ReadableImage(ImageNameAt(L, 6, "GUI.CreateButtonEx"));
    const std::string down = ReadableImage(ImageNameAt(L, 7, "GUI.CreateButtonEx"));
    const std::string disabled = ReadableImage(ImageNameAt(L, 8, "GUI.CreateButtonEx"));
    return Create(
        L, segment, [&](UIObject* parent) { return new UIButtonEx(parent, area, up, down, disabled); },
        CallingAgent());
}

int CreateBorder(lua_State* L)
{
    // Ten: the segment, four edges of the area, four of the frame and the fill flag.
    static const int kCounts[] = {10};
    CheckArgCountOneOf(kCounts, 1);
    const std::string segment = StringAt(L, 1);
    const UIRect area = RectangleAt(L, 2);
    const UIRect frame = RectangleAt(L, 6);
    const bool fill = FlagAt(L, 10);
    return Create(
        L, segment, [&](UIObject* parent) { return new UIBorder(parent, area, frame, fill); },
        CallingAgent());
}

int CreateList(lua_State* L)
{
    static const int kCounts[] = {6};
    CheckArgCountOneOf(kCounts, 1);
    const std::string segment = StringAt(L, 1);
    const UIRect area = RectangleAt(L, 2);
    // The font is loaded during this check, so a bad font file stops the call before a list
    // exists.
    const std::string font = ReadableFont(StringAt(L, 6));
    return Create(
        L, segment, [&](UIObject* parent) { return new UIList(parent, area, font, false); }, CallingAgent());
}

int CreateSlider(lua_State* L)
{
    static const int kCounts[] = {5};
    CheckArgCountOneOf(kCounts, 1);
    const std::string segment = StringAt(L, 1);
    const UIRect area = RectangleAt(L, 2);
    return Create(
        L, segment, [&](UIObject* parent) { return new UISlider(parent, area); }, CallingAgent());
}

int Resize(lua_State* L)
{
    static const int kCounts[] = {5};
    CheckArgCountOneOf(kCounts, 1);
    // The id is resolved before the rectangle is read, so when both are wrong the script is told
    // about the id.
    const GCPtr<UIHolder> holder = Holder();
    const UIRect area = RectangleAt(L, 2);
    // A pointer of its own keeps hold of the widget's reference during the resize, whatever
    // happens to the holder's field meanwhile.
    const GCPtr<UIObject> widget = holder->myWidget;
    widget->SetArea(area);
    return 0;
}

int ToFront(lua_State* L)
{
    static const int kCounts[] = {1};
    CheckArgCountOneOf(kCounts, 1);
    Holder()->myWidget->ToFront();
    return 0;
}

int Show(lua_State* L)
{
    CheckArgCount(2);
    // As in Resize, a wrong id is reported ahead of a missing flag.
    const GCPtr<UIHolder> holder = Holder();
    const bool visible = FlagAt(L, 2);
    holder->myWidget->Show(visible);
    return 0;
}

int Enable(lua_State* L)
{
    CheckArgCount(2);
    const GCPtr<UIHolder> holder = Holder();
    const bool enabled = FlagAt(L, 2);
    holder->myWidget->Enable(enabled);
    return 0;
}

int SetFocus(lua_State* L)
{
    CheckArgCount(1);
    const GCPtr<UIHolder> holder = Holder();
    UIDesktop::GetActive()->SetFocus(holder->myWidget.Get());
    return 0;
}

int SetParent(lua_State* L)
{
    static const int kCounts[] = {0, 1};
    // No argument and the number 0 both mean "back to the desktop". The count is tested first, so
    // NumberAt is not asked for an argument that was not passed; any other number is taken as an
    // object id.
    if (CheckArgCountOneOf(kCounts, 2) == 0 || NumberAt(L, 1) == 0.0)
    {
        GUIComponent::SetDefaultParent(GCPtr<UIObject>());
        return 0;
    }
    const GCPtr<UIHolder> holder = Holder();
    // Affects only widgets made from now on; existing ones stay where they are.
    GUIComponent::SetDefaultParent(holder->myWidget);
    CallingAgent()->SetHooksPending();
    return 0;
}

int Refresh(lua_State* L)
{
    static const int kCounts[] = {0};
    CheckArgCountOneOf(kCounts, 1);
    UIDesktop* desktop = UIDesktop::GetActive();
    // Rendering comes first, as presenting shows what was drawn. Both run inside the script call,
    // so a long script can show its progress before it returns.
    desktop->Render();
    desktop->Present();
    return 0;
}

int Area(lua_State* L)
{
    // The script receives two results, the width first and then the height.
    const UIRect& area = UIDesktop::GetActive()->GetArea();
    lua_pushnumber(L, area.width);
    lua_pushnumber(L, area.height);
    return 2;
}

int DoModal(lua_State*)
{
    return 0;
}
} // namespace

GUIComponent::GUIComponent()
{
    // Stores the reserved id in the accessor, where GetPartId reads it. Holder looks objects up
    // under that id, so the component must be constructed before a script uses one.
    PartContainer<Segment>::ReserveId(Accessor::ourSegmentPartId);
}

const std::string& GUIComponent::GetComponentName()
{
    // A static string, so the returned reference stays valid after the call.
    static const std::string ourName = "GUI";
    return ourName;
}

const std::string& GUIComponent::GetName()
{
    return GetComponentName();
}

int GUIComponent::GetPartId()
{
    return Accessor::ourSegmentPartId;
}

UIObject* GUIComponent::GetDefaultParent()
{
    // The pointer yields null once the parent widget has been deleted, so new widgets then go
    // under the desktop without anyone having to reset the parent.
    if (UIObject* parent = ourDefaultParent.Get())
        return parent;
    return UIDesktop::GetActive();
}

bool GUIComponent::BindAgentParts()
{
    // Forgets a parent chosen earlier, so that new widgets go under the desktop until SetParent is
    // called again.
    ourDefaultParent.Reset();
    return true;
}

void GUIComponent::Register()
{
    // The strings are the names that scripts call, so changing one breaks the scripts that use it,
    // while the C++ functions can be renamed freely.
    RegisterFunction("CreateObject", CreateObject);
    RegisterFunction("CreatePicture", CreatePicture);
    RegisterFunction("CreateText", CreateText);
    // These three differ only in the widget class and so share one template.
    RegisterFunction("CreateTextBox", CreateTextWidget<UITextBox>);
    RegisterFunction("CreateTextEdit", CreateTextWidget<UITextEdit>);
    RegisterFunction("CreateCombo", CreateTextWidget<UICombo>);
    RegisterFunction("CreateButton", CreateButton);
    RegisterFunction("CreateButtonEx", CreateButtonEx);
    RegisterFunction("CreateBorder", CreateBorder);
    RegisterFunction("CreateList", CreateList);
    RegisterFunction("CreateSlider", CreateSlider);
    RegisterFunction("Resize", Resize);
    RegisterFunction("ToFront", ToFront);
    RegisterFunction("Show", Show);
    RegisterFunction("Enable", Enable);
    RegisterFunction("SetFocus", SetFocus);
    RegisterFunction("SetParent", SetParent);
    RegisterFunction("Refresh", Refresh);
    RegisterFunction("Area", Area);
    RegisterFunction("DoModal", DoModal);
    RegisterValueFunctions(*this);
}
