// An agent's camera part: it owns the agent's camera view and, as the view's listener, turns the
// view's mouse and resize notifications into "SystemUI..." messages to the agent, unless another
// live agent holds the input focus.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/UICallback.h"

class ContainerAgent;
class UICamera;

class CameraPart : public GCObject, public UICallback
{
public:
    explicit CameraPart(const GCPtr<ContainerAgent>& agent);
    // Deletes the view (taking it out of the desktop), unless the desktop deleted it already.
    ~CameraPart() override;

    // Takes over the view and becomes its listener.
    void SetCamera(UICamera* camera);
    // The view, or null once the desktop has deleted it.
    UICamera* GetCamera() const { return myCamera.Get(); }

    void OnChange(UIObject*) override {}
    void OnResize(UIObject*) override;
    void OnMouseLDown(UIObject*) override;
    void OnMouseLUp(UIObject*) override;
    void OnMouseRDown(UIObject*) override;
    void OnMouseRUp(UIObject*) override;
    void OnMouseMove(UIObject*) override;

    GCPtr<ContainerAgent> myAgent;

private:
    // Holding the view through its reference block tells the part when the desktop deleted it.
    GCPtr<UICamera> myCamera;
};
