/*
 * Keeps the widget tree and passes drawing, hit tests and mouse events through it. A node joins
 * its parent's list on construction and leaves it on destruction, after deleting its own children.
 * Drawing walks that list from first to last with the child's area pushed, while hit tests walk it
 * backwards, so what is seen on top is also found first. Button presses take the desktop's mouse
 * capture and count it, and releases give it back through ReleaseCapture once the count runs out.
 */
#include "Core/RWVisual/UIObject.h"

#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"

#include <algorithm>

namespace
{
UIObject* DesktopPart(UIObject* parent)
{
    return parent ? parent : static_cast<UIObject*>(UIDesktop::GetActive());
}

// Pushes the child's area for the length of one pass, popping also when the pass throws.
class AreaScope
{
public:
    AreaScope(UIContext* context, const UIRect& area) : myContext(context)
    {
        UIClipStack::PushArea(context, area);
    }
    ~AreaScope() { UIClipStack::PopArea(myContext); }
    AreaScope(const AreaScope&) = delete;
    AreaScope& operator=(const AreaScope&) = delete;

private:
    UIContext* myContext;
};
} // namespace

UIObject::UIObject(UIObject* parent, const UIRect& area, std::uint32_t flags)
    : myArea(area), myParent(DesktopPart(parent)), myFlags(flags)
{
    // The derived part of this object is not built yet, so AddChild may store the pointer but must
    // not call virtual methods on it.
    myParent->AddChild(this);
}

UIObject::UIObject(const UIRect& area) : myArea(area), myFlags(kFlagHitTest) {}

UIObject::~UIObject()
{
    // The desktop refers to these objects by plain pointer, so its references to this one are
    // cleared before the memory goes.
    if (UIDesktop::HasActive())
    {
        UIDesktop* desktop = UIDesktop::GetActive();
        if (desktop->GetCapture() == this)
            desktop->SetCapture(nullptr);
        if (desktop->GetHover() == this)
            desktop->SetHover(nullptr);
        if (desktop->GetFocus() == this)
            desktop->SetFocus(nullptr);
    }
    DeleteChildren();
    if (myParent)
        myParent->RemoveChild(this);
    if (UIDesktop::HasActive())
        UIDesktop::GetActive()->EndModal(this);
}

void UIObject::Render(UIContext* context)
{
    // Walking a copy keeps the loop valid when a child adds, removes or reorders siblings during
    // the pass; the pass follows the list as it stood at the start.
    const std::vector<UIObject*> children = myChildren;
    for (UIObject* child : children)
    {
        AreaScope scope(context, child->myArea);
        if (child->myVisible)
            child->Render(context);
    }
}

void UIObject::Draw(UIContext* context)
{
    const std::vector<UIObject*> children = myChildren;
    for (UIObject* child : children)
    {
        AreaScope scope(context, child->myArea);
        if (child->myVisible)
            child->Draw(context);
    }
}

void UIObject::SetArea(const UIRect& area)
{
    // Children are placed relative to this area, so they move along without any change to their
    // own.
    myArea = area;
    if (myCallback)
        myCallback->OnResize(this);
}

void UIObject::OnMouseMove()
{
    if (myCallback)
        myCallback->OnMouseMove(this);
}

void UIObject::OnMouseLDown()
{
    UIDesktop* desktop = UIDesktop::GetActive();
    if (myFlags & kFlagTakesFocus)
        desktop->SetFocus(this);
    desktop->SetCapture(this);
    myCaptureCount++;
    if (myCallback)
        myCallback->OnMouseLDown(this);
}

void UIObject::OnMouseLUp()
{
    if (myCallback)
        myCallback->OnMouseLUp(this);
    ReleaseCapture();
}

void UIObject::OnMouseRDown()
{
    UIDesktop::GetActive()->SetCapture(this);
    myCaptureCount++;
    if (myCallback)
        myCallback->OnMouseRDown(this);
}

void UIObject::OnMouseRUp()
{
    if (myCallback)
        myCallback->OnMouseRUp(this);
    ReleaseCapture();
}

// The count lets two buttons share one capture: left down gives 1, right down 2, left up 1 with
// the capture kept, right up 0 and it is dropped.
void UIObject::ReleaseCapture()
{
    if (!UIDesktop::HasActive())
        return;
    UIDesktop* desktop = UIDesktop::GetActive();
    if (desktop->GetCapture() != this)
        return;
    if (--myCaptureCount <= 0)
    {
        myCaptureCount = 0;
        desktop->SetCapture(nullptr);
    }
}

void UIObject::AddChild(UIObject* child)
{
    // The child's myParent is not touched here; its constructor has already set it.
    myChildren.push_back(child);
}

void UIObject::RemoveChild(UIObject* child)
{
    const auto found = std::find(myChildren.begin(), myChildren.end(), child);
    if (found != myChildren.end())
        myChildren.erase(found);
}

void UIObject::DeleteChildren()
{
    // A child's destructor calls RemoveChild on this object and so shrinks the list, which is why
    // the front is read afresh on each turn instead of using an iterator.
    while (!myChildren.empty())
    {
        UIObject* child = myChildren.front();
        delete child;
        // A child whose destructor did not leave the list must not be deleted twice.
        if (!myChildren.empty() && myChildren.front() == child)
            myChildren.erase(myChildren.begin());
    }
}

void UIObject::ToFront()
{
    if (!myParent)
        return;
    myParent->RemoveChild(this);
    myParent->AddChild(this);
}

// All four edges count as inside. For an area at (10, 20) the point (15, 30) goes to the children
// as (5, 10). Children are asked before this object's own flags, so a container that does not
// match can still yield a matching child, but a child is not found outside its parent's area or
// under a hidden parent.
UIObject* UIObject::HitTest(float x, float y, std::uint32_t mask, std::uint32_t value)
{
    if (!myVisible)
        return nullptr;
    if (x < myArea.x || x > myArea.x + myArea.width || y < myArea.y || y > myArea.y + myArea.height)
        return nullptr;
    const float localX = x - myArea.x;
    const float localY = y - myArea.y;
    for (auto child = myChildren.rbegin(); child != myChildren.rend(); ++child)
        if (UIObject* hit = (*child)->HitTest(localX, localY, mask, value))
            return hit;
    return (myFlags & mask) == value ? this : nullptr;
}

UIRect UIObject::GetScreenArea() const
{
    if (!myParent)
        return myArea;
    const UIRect parent = myParent->GetScreenArea();
    // Offsets add up along the parents: a child at (5, 5) in a parent at (10, 20) lands at (15,
    // 25). The size is not clipped to the parent.
    return {myArea.x + parent.x, myArea.y + parent.y, myArea.width, myArea.height};
}

void UIObject::GetMousePosition(float& x, float& y) const
{
    const UIRect screen = GetScreenArea();
    x = static_cast<float>(GetUICursorX()) - screen.x;
    y = static_cast<float>(GetUICursorY()) - screen.y;
}

void UIObject::NotifyChange()
{
    if (myCallback)
        myCallback->OnChange(this);
}

std::string UIObject::GetHelpText() const
{
    // An object without its own text shows that of its nearest ancestor that has one.
    if (!myHelpText.empty())
        return myHelpText;
    return myParent ? myParent->GetHelpText() : std::string();
}
