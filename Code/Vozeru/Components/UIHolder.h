// The GUI part of a segment: owner and listener of one widget. Its widget's events reach the
// agent that made it as "SystemUIChange", "SystemUIResize" and the "SystemUIMouse..." messages,
// each with the object id, delivered at once and only to a handler of one parameter. While
// another agent holds the input focus every event but the resize is dropped.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/UICallback.h"
#include "Core/RWVisual/UIObject.h"

class ContainerAgent;
class UIObject;

class UIHolder : public GCObject, public UICallback
{
public:
    UIHolder() = default;
    // Destroys the widget first, whatever else still refers to it.
    ~UIHolder() override;
    UIHolder(const UIHolder&) = delete;
    UIHolder& operator=(const UIHolder&) = delete;

    void OnChange(UIObject* object) override;
    void OnResize(UIObject* object) override;
    void OnMouseLDown(UIObject* object) override;
    void OnMouseLUp(UIObject* object) override;
    void OnMouseRDown(UIObject* object) override;
    void OnMouseRUp(UIObject* object) override;
    void OnMouseMove(UIObject* object) override;

    GCPtr<UIObject> myWidget;
    GCPtr<ContainerAgent> myAgent;
    double myId = 0.0;

private:
    void Send(const char* name, bool focusRuleApplies);
};
