// The "GUI" script component: an agent's script builds on-screen widgets with it and hears what
// the user does with them. Every widget is the part of one of the calling agent's segments (a
// UIHolder, which owns the widget and turns its events into "SystemUI..." messages); the
// number a Create function returns is that segment's id, and every other function takes it
// first. Widgets are made under the default parent: the desktop, or for the rest of the
// current script call the object that GUI.SetParent named.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class UIObject;

class GUIComponent : public ScriptHandlerBase
{
public:
    // Reserves the segment part id; built at start-up, before any agent exists. The governor
    // and every world have one, sharing the statics.
    GUIComponent();

    void Register() override;
    const std::string& GetName() override;
    // The end of a script call that set the default parent: it goes back to the desktop.
    bool BindAgentParts() override;

    static const std::string& GetComponentName();
    // The default parent's widget while it lives, else the active desktop (which throws
    // "No active desktop" when there is none).
    static UIObject* GetDefaultParent();
    static void SetDefaultParent(const GCPtr<UIObject>& parent) { ourDefaultParent = parent; }
    static int GetPartId();

    static inline GCPtr<UIObject> ourDefaultParent;
};
