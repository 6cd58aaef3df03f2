// A node of the on-screen tree: an area in its parent's coordinates, owned children in
// drawing order (the last drawn last and hit first), a listener, flags, a capture count,
// a visible flag and a help text. The desktop renders the tree and delivers input through
// the virtual operations.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/RWVisual/UICallback.h"
#include "Core/RWVisual/UIRect.h"

#include <cstdint>
#include <string>
#include <vector>

class UIContext;

class UIObject : public GCObject, public UICallback
{
public:
    // Flag bits the desktop reads; the others are free for derived classes.
    static constexpr std::uint32_t kFlagHitTest = 1;
    static constexpr std::uint32_t kFlagTakesFocus = 2;

    // A null parent means the active desktop (throws "No active desktop" when none).
    UIObject(UIObject* parent, const UIRect& area, std::uint32_t flags);
    // The desktop's own part: no parent, flags 1.
    explicit UIObject(const UIRect& area);
    ~UIObject() override;
    UIObject(const UIObject&) = delete;
    UIObject& operator=(const UIObject&) = delete;

    virtual void Render(UIContext* context);
    virtual void Draw(UIContext* context);
    virtual void SetArea(const UIRect& area);
    virtual void OnMouseMove();
    virtual void OnMouseLDown();
    virtual void OnMouseLUp();
    virtual void OnMouseRDown();
    virtual void OnMouseRUp();
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnChar(std::uint32_t) {}
    virtual void OnKeyDown(std::uint32_t) {}
    virtual void Show(bool visible) { myVisible = visible; }
    virtual void Enable(bool) {}

    // As a listener of other objects: every event is ignored unless overridden.
    void OnChange(UIObject*) override {}
    void OnResize(UIObject*) override {}
    void OnMouseLDown(UIObject*) override {}
    void OnMouseLUp(UIObject*) override {}
    void OnMouseRDown(UIObject*) override {}
    void OnMouseRUp(UIObject*) override {}
    void OnMouseMove(UIObject*) override {}

    void AddChild(UIObject* child);
    void RemoveChild(UIObject* child);
    void DeleteChildren();
    void ToFront();
    // The topmost object of this subtree at the point (in the parent's coordinates) whose
    // flags masked equal the value, or null.
    UIObject* HitTest(float x, float y, std::uint32_t mask, std::uint32_t value);
    UIRect GetScreenArea() const;
    void GetMousePosition(float& x, float& y) const;

    const UIRect& GetArea() const { return myArea; }
    UIObject* GetParent() const { return myParent; }
    const std::vector<UIObject*>& GetChildren() const { return myChildren; }
    bool IsVisible() const { return myVisible; }
    int GetCaptureCount() const { return myCaptureCount; }
    void SetCallback(UICallback* callback) { myCallback = callback; }
    UICallback* GetCallback() const { return myCallback; }
    void SetFlags(std::uint32_t flags) { myFlags = flags; }
    std::uint32_t GetFlags() const { return myFlags; }
    void NotifyChange();
    void SetHelpText(const std::string& text) { myHelpText = text; }
    std::string GetHelpText() const;

protected:
    UIRect myArea;
    UIObject* myParent = nullptr;
    std::vector<UIObject*> myChildren;
    UICallback* myCallback = nullptr;
    std::uint32_t myFlags = 0;
    std::int32_t myCaptureCount = 0;
    bool myVisible = true;
    std::string myHelpText;

private:
    void ReleaseCapture();
};
