// The listener of an on-screen object's events; each receives the object that raised it.
#pragma once

class UIObject;

class UICallback
{
public:
    virtual void OnChange(UIObject* object) = 0;
    virtual void OnResize(UIObject* object) = 0;
    virtual void OnMouseLDown(UIObject* object) = 0;
    virtual void OnMouseLUp(UIObject* object) = 0;
    virtual void OnMouseRDown(UIObject* object) = 0;
    virtual void OnMouseRUp(UIObject* object) = 0;
    virtual void OnMouseMove(UIObject* object) = 0;

protected:
    ~UICallback() = default;
};
